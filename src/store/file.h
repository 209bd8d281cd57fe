// File: one open file of the table (table, memo, index or journal), read and
// written at explicit offsets. Every failure throws the runtime error with the
// file's name and the operating-system code; a read that comes up short is
// reported as damage, never handed back as partial data.
//
// Locks are open-file-description locks: they belong to this opening, so two
// openings of one file in the same process exclude each other like two
// processes do, and closing one opening never drops the other's lock.
//
// Every system call the store makes on its files and folders goes through
// one FileLayer: the operating system's, or one a test puts in its place (to
// record writes and syncs and to simulate a power cut between them).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "core/error.h"

namespace tavrix::store {

// The component name every storage error carries in SUBSYSTEM.
inline constexpr const char* kSubSystem = "DBSERVER";

// A storage error: which operation on which file failed and why.
[[noreturn]] void fail(GenCode gen, const std::string& operation,
                       const std::string& description, const std::string& file,
                       int osCode = 0);

enum class LockKind { Shared, Exclusive };
enum class OpenMode { ReadWrite, CreateNew, CreateOrOpen };

struct FileStat {
  std::uint64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  unsigned mode = 0;  // permission bits
  unsigned owner = 0;
  unsigned group = 0;
  std::int64_t modifiedNs = 0;  // last change of the contents, in ns since the epoch
};

// Identifies one boot of the machine: what was written but not synced
// during a boot is on the disk after it only if the machine did not go down.
using BootId = std::array<unsigned char, 16>;

// The system calls, each returning 0 (or a count) on success and -errno on
// failure, never throwing.
class FileLayer {
 public:
  virtual ~FileLayer() = default;
  virtual int open(const std::string& path, OpenMode mode) = 0;  // a descriptor
  virtual void close(int fd) = 0;
  virtual long pread(int fd, void* data, std::size_t size, std::uint64_t offset) = 0;
  virtual long pwrite(int fd, const void* data, std::size_t size, std::uint64_t offset) = 0;
  virtual int fstat(int fd, FileStat& st) = 0;
  virtual int stat(const std::string& path, FileStat& st) = 0;
  virtual int truncate(int fd, std::uint64_t size) = 0;
  virtual int sync(int fd) = 0;
  // -EAGAIN when `wait` is false and another opening holds a conflicting lock.
  virtual int lock(int fd, std::uint64_t offset, LockKind kind, bool wait) = 0;
  virtual int unlock(int fd, std::uint64_t offset) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int unlink(const std::string& path) = 0;
  virtual int syncFolder(const std::string& folder) = 0;
  virtual int setOwnerAndMode(int fd, const FileStat& like) = 0;
  virtual BootId bootId() = 0;
};

// The layer in use; the operating system's unless a test set another.
FileLayer& fileLayer();
// nullptr restores the operating system's.
void setFileLayer(FileLayer* layer);

class File {
 public:
  File() = default;
  File(const std::string& path, OpenMode mode);
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // Reads exactly `size` bytes at `offset`; a short read is Corruption.
  void readAt(std::uint64_t offset, void* data, std::size_t size) const;
  // Reads up to `size` bytes; returns how many were there.
  std::size_t readSome(std::uint64_t offset, void* data, std::size_t size) const;
  void writeAt(std::uint64_t offset, const void* data, std::size_t size);
  void writeAt(std::uint64_t offset, std::string_view bytes) {
    writeAt(offset, bytes.data(), bytes.size());
  }
  std::uint64_t size() const;
  FileStat stat() const;
  void truncate(std::uint64_t size);
  void sync();
  // Gives this file the owner, group and permission bits of `like` (as far
  // as this process may).
  void takeOwnerAndMode(const FileStat& like);

  // Byte-range locks; `wait` blocks until granted, otherwise returns false
  // when another opening holds a conflicting lock.
  bool lock(std::uint64_t offset, LockKind kind, bool wait);
  void unlock(std::uint64_t offset);

 private:
  void close() noexcept;
  int fd_ = -1;
  std::string path_;
};

// Folder operations, through the same layer; failures throw.
bool pathExists(const std::string& path);
void renamePath(const std::string& from, const std::string& to);
void removePath(const std::string& path);  // a missing path is no error
void syncFolderOf(const std::string& path);  // makes creations and renames in path's folder durable

}  // namespace tavrix::store

/*
 * Carries out File and the folder helpers by routing every system call through the FileLayer in
 * gLayer, which is the OsLayer over POSIX calls unless setFileLayer put another in place. Layer
 * methods report failure as -errno and never throw. The File methods and the folder helpers turn
 * each negative result into a thrown storage error through fail, with the path and the OS code.
 * Reads and writes loop over pread and pwrite until the whole span is done, and retry on EINTR. A
 * File keeps no layer of its own, so each call uses whichever layer is current at that moment.
 */
#include "store/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tavrix::store {

void fail(GenCode gen, const std::string& operation, const std::string& description, const std::string& file,
          int osCode) {
  throw makeError(kSubSystem, gen, operation, description, file, static_cast<std::uint32_t>(osCode));
}

namespace {

// Turns the POSIX convention of returning -1 and setting errno into a single negative code. A
// non-negative result, such as a descriptor from open, passes through unchanged.
int orErrno(int r) { return r < 0 ? -errno : r; }

FileStat fromStat(const struct stat& s) {
  FileStat st;
  st.size = static_cast<std::uint64_t>(s.st_size);
  st.device = static_cast<std::uint64_t>(s.st_dev);
  st.inode = static_cast<std::uint64_t>(s.st_ino);
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so
  // setOwnerAndMode can hand the value straight to fchmod.
  st.mode = static_cast<unsigned>(s.st_mode & 07777);
  st.owner = s.st_uid;
  st.group = s.st_gid;
  // For example, 2 s and 5 ns give 2000000005.
  st.modifiedNs = static_cast<std::int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
  return st;
}

class OsLayer final : public FileLayer {
 public:
  int open(const std::string& path, OpenMode mode) override {
    // Every mode opens read-write. With O_EXCL, CreateNew fails with EEXIST when the path exists.
    // The 0644 mode applies only when the file is created, and the umask still narrows it.
    int flags = O_RDWR | O_CLOEXEC;
    if (mode == OpenMode::CreateNew) flags |= O_CREAT | O_EXCL;
    if (mode == OpenMode::CreateOrOpen) flags |= O_CREAT;
    return orErrno(::open(path.c_str(), flags, 0644));
  }
  void close(int fd) override { ::close(fd); }
  long pread(int fd, void* data, std::size_t size, std::uint64_t offset) override {
    const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
    return n < 0 ? -errno : n;
  }
  long pwrite(int fd, const void* data, std::size_t size, std::uint64_t offset) override {
    const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    return n < 0 ? -errno : n;
  }
  int fstat(int fd, FileStat& st) override {
    struct stat s;
    if (::fstat(fd, &s) != 0) return -errno;
    st = fromStat(s);
    return 0;
  }
  int stat(const std::string& path, FileStat& st) override {
    struct stat s;
    if (::stat(path.c_str(), &s) != 0) return -errno;
    st = fromStat(s);
    return 0;
  }
  int truncate(int fd, std::uint64_t size) override { return orErrno(::ftruncate(fd, static_cast<off_t>(size))); }
  int sync(int fd) override { return orErrno(::fdatasync(fd)); }
  int lock(int fd, std::uint64_t offset, LockKind kind, bool wait) override {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = kind == LockKind::Shared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    // Each lock covers one byte at `offset`, so locks at different offsets are independent of each
    // other.
    fl.l_len = 1;
    // A lock held elsewhere is waited for asleep in the kernel. Asking
    // again in a loop, yielding the processor in between, cost more than
    // it saved: on a busy machine the yields hand the processor to the web
    // server and to the other workers, while the holder waits to run.
    for (;;) {
      if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return 0;
      if (errno == EINTR) continue;
      // A conflict may be reported as EACCES or as EAGAIN, so both become -EAGAIN and callers
      // check for one code only.
      return errno == EACCES ? -EAGAIN : -errno;
    }
  }
  int unlock(int fd, std::uint64_t offset) override {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = 1;
    // Unlocking never has to wait, so the non-waiting command is enough.
    return orErrno(::fcntl(fd, F_OFD_SETLK, &fl));
  }
  int rename(const std::string& from, const std::string& to) override {
    return orErrno(::rename(from.c_str(), to.c_str()));
  }
  int unlink(const std::string& path) override { return orErrno(::unlink(path.c_str())); }
  int syncFolder(const std::string& folder) override {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -errno;
    // The fsync result is taken before the descriptor is closed, so only the sync outcome is
    // reported.
    const int r = orErrno(::fsync(fd));
    ::close(fd);
    return r;
  }
  int setOwnerAndMode(int fd, const FileStat& like) override {
    // Only a privileged process may give a file away; for any other the
    // owner is already its own.
    if (::fchown(fd, like.owner, like.group) != 0 && errno != EPERM) return -errno;
    return orErrno(::fchmod(fd, static_cast<mode_t>(like.mode)));
  }
  // The kernel's boot identifier; a machine without /proc gives all zero,
  // which reads as the same boot every time.
  BootId bootId() override {
    BootId id{};
    const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return id;
    char text[64];
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    std::size_t k = 0;
    // Reads hex digit pairs and skips dashes, filling at most 16 bytes. `i + 1 < n` ignores a lone
    // trailing digit. If the read failed, n is negative, the loop never runs, and the id stays all
    // zero.
    for (ssize_t i = 0; i + 1 < n && k < id.size();) {
      auto hex = [](char c) { return c >= 'a' ? c - 'a' + 10 : c - '0'; };
      if (text[i] == '-') {
        ++i;
        continue;
      }
      id[k++] = static_cast<unsigned char>(hex(text[i]) * 16 + hex(text[i + 1]));
      i += 2;
    }
    return id;
  }
};

OsLayer gOsLayer;
// The pointer does not own the layer, so a layer set through setFileLayer must outlive its use.
FileLayer* gLayer = &gOsLayer;

std::string message(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

}  // namespace

FileLayer& fileLayer() { return *gLayer; }
void setFileLayer(FileLayer* layer) { gLayer = layer ? layer : &gOsLayer; }

File::File(const std::string& path, OpenMode mode) : path_(path) {
  const int fd = gLayer->open(path, mode);
  // A failed plain open is reported as Open; a failure in either create mode is reported as
  // Create.
  if (fd < 0)
    fail(mode == OpenMode::ReadWrite ? GenCode::Open : GenCode::Create, "open", message("cannot open file", -fd), path,
         -fd);
  fd_ = fd;
}

File::~File() { close(); }

// The moved-from File is left with -1, so its destructor closes nothing.
File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The old descriptor is closed before the other's is taken. The self-check keeps a self-move
    // from closing the descriptor it is about to keep.
    close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

void File::close() noexcept {
  if (fd_ >= 0) gLayer->close(fd_);
  fd_ = -1;
}

std::size_t File::readSome(std::uint64_t offset, void* data, std::size_t size) const {
  auto* p = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const long n = gLayer->pread(fd_, p + done, size - done, offset + done);
    if (n == -EINTR) continue;
    if (n < 0) fail(GenCode::Read, "read", message("read failed", static_cast<int>(-n)), path_, static_cast<int>(-n));
    // A zero-byte read means end of file, so the loop stops and the caller gets the shorter count.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void File::readAt(std::uint64_t offset, void* data, std::size_t size) const {
  // The message calls size(), which stats the file again to report where it actually ends.
  if (readSome(offset, data, size) != size)
    fail(GenCode::Corruption, "read",
         "file ends at byte " + std::to_string(File::size()) + ", expected " + std::to_string(size) +
             " bytes at offset " + std::to_string(offset),
         path_);
}

void File::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    // A partial write continues from the byte where it stopped, at the matching offset.
    const long n = gLayer->pwrite(fd_, p + done, size - done, offset + done);
    if (n == -EINTR) continue;
    if (n < 0) fail(GenCode::Write, "write", message("write failed", static_cast<int>(-n)), path_, static_cast<int>(-n));
    done += static_cast<std::size_t>(n);
  }
}

FileStat File::stat() const {
  FileStat st;
  if (const int r = gLayer->fstat(fd_, st); r < 0) fail(GenCode::Read, "stat", message("cannot stat", -r), path_, -r);
  return st;
}

std::uint64_t File::size() const { return stat().size; }

void File::truncate(std::uint64_t size) {
  if (const int r = gLayer->truncate(fd_, size); r < 0)
    fail(GenCode::Write, "truncate", message("cannot truncate", -r), path_, -r);
}

void File::sync() {
  if (const int r = gLayer->sync(fd_); r < 0) fail(GenCode::Write, "sync", message("cannot sync", -r), path_, -r);
}

void File::takeOwnerAndMode(const FileStat& like) {
  if (const int r = gLayer->setOwnerAndMode(fd_, like); r < 0)
    fail(GenCode::Write, "set owner", message("cannot set owner and mode", -r), path_, -r);
}

bool File::lock(std::uint64_t offset, LockKind kind, bool wait) {
  const int r = gLayer->lock(fd_, offset, kind, wait);
  if (r == 0) return true;
  // Only a non-waiting request that meets a conflict returns false; every other failure throws.
  // fail never returns, so no return statement follows it.
  if (!wait && r == -EAGAIN) return false;
  fail(GenCode::Lock, "lock", message("cannot lock", -r), path_, -r);
}

void File::unlock(std::uint64_t offset) {
  if (const int r = gLayer->unlock(fd_, offset); r < 0)
    fail(GenCode::Lock, "unlock", message("cannot unlock", -r), path_, -r);
}

bool pathExists(const std::string& path) {
  FileStat st;
  return gLayer->stat(path, st) == 0;
}

void renamePath(const std::string& from, const std::string& to) {
  if (const int r = gLayer->rename(from, to); r < 0)
    fail(GenCode::Write, "rename", message(("cannot rename to " + to).c_str(), -r), from, -r);
}

void removePath(const std::string& path) {
  // -ENOENT is accepted, so removing a path that is already gone succeeds.
  if (const int r = gLayer->unlink(path); r < 0 && r != -ENOENT)
    fail(GenCode::Write, "remove", message("cannot remove", -r), path, -r);
}

void syncFolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  // "a/b/c.dbf" gives "a/b", "/x" gives "/", and a bare "x" gives ".".
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (const int r = gLayer->syncFolder(folder); r < 0)
    fail(GenCode::Write, "sync folder", message("cannot sync folder", -r), folder, -r);
}

}  // namespace tavrix::store

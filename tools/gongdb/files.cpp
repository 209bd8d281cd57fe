/*
 * Writes, copies and syncs files so that what replaces or joins the table's files keeps the
 * ownership and mode the board depends on. replaceFile writes a sibling .part file, syncs it and
 * renames it over the target; copyFileSynced streams one file into a new one and syncs it. Both
 * use writeAll and takeOwnerAndMode and report through failed, which reads errno, so callers keep
 * errno intact across cleanup. NewTableFiles is built before a command makes table files, and
 * adopt is called afterwards.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "store/gong_table.h"

namespace gongdb {

namespace {

[[noreturn]] void failed(const std::string& path, const char* what) {
  throw std::runtime_error(path + ": " + what + ": " + std::strerror(errno));
}

// Gives the open file the owner, group and permission bits of `like`; an
// unprivileged process keeps the owner it has.
void takeOwnerAndMode(int fd, const struct stat& like, const std::string& path) {
  if (::fchown(fd, like.st_uid, like.st_gid) != 0 && errno != EPERM) failed(path, "cannot set the owner");
  // The mask 07777 keeps the permission, setuid, setgid and sticky bits of `like` and drops its
  // file-type bits.
  if (::fchmod(fd, like.st_mode & 07777) != 0) failed(path, "cannot set the mode");
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // An interrupted write is retried, and a short write loops on the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed(path, "write failed");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  // Examples: a/b/Gong.dbf gives a/b, /Gong.dbf gives /, Gong.dbf gives '.'.
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void replaceFile(const std::string& path, std::string_view bytes) {
  struct stat old;
  const bool replacing = ::stat(path.c_str(), &old) == 0;
  const std::string temp = path + ".part";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) failed(temp, "cannot create");
  try {
    writeAll(fd, bytes, temp);
    // A new target skips takeOwnerAndMode, so its mode is 0666 less the umask.
    if (replacing) takeOwnerAndMode(fd, old, temp);
    // The data is synced before the rename, so the name never points at data that is not yet on
    // disk; only syncFolder syncs the folder itself.
    if (::fsync(fd) != 0) failed(temp, "sync failed");
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    failed(temp, "write failed");
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    // errno is saved because unlink may change it and failed reports it.
    const int err = errno;
    ::unlink(temp.c_str());
    errno = err;
    failed(path, "cannot rename into place");
  }
}

void copyFileSynced(const std::string& from, const std::string& to, bool overwrite) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) failed(from, "cannot open");
  struct stat st;
  if (::fstat(in, &st) != 0) {
    ::close(in);
    failed(from, "cannot read its mode");
  }
  // The file is created 0600, so no one else can read the copy before it takes from's mode.
  // Without overwrite, O_EXCL turns an existing target into EEXIST.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL), 0600);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    errno = err;
    if (err == EEXIST) throw std::runtime_error(to + ": exists already (--force replaces it)");
    failed(to, "cannot create");
  }
  try {
    char buffer[1 << 16];
    for (;;) {
      const ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed(from, "read failed");
      if (n == 0) break;
      writeAll(out, std::string_view(buffer, static_cast<std::size_t>(n)), to);
    }
    takeOwnerAndMode(out, st, to);
    if (::fsync(out) != 0) failed(to, "sync failed");
  } catch (...) {
    ::close(in);
    ::close(out);
    throw;
  }
  ::close(in);
  if (::close(out) != 0) failed(to, "write failed");
}

void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) failed(folder, "cannot open the folder");
  const int r = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  errno = err;
  if (r != 0) failed(folder, "cannot sync the folder");
}

NewTableFiles::NewTableFiles(const std::string& dir) : dir_(dir) {
  struct stat st;
  for (const auto& f : tavrix::gongTableFiles(dir))
    if (::stat(f.c_str(), &st) == 0) existing_.push_back(f);
}

void NewTableFiles::adopt() const {
  const std::vector<std::string> files = tavrix::gongTableFiles(dir_);
  struct stat like;
  const bool hadTable = std::find(existing_.begin(), existing_.end(), files[0]) != existing_.end();
  // The reference is the table file when it existed, else the folder; when that cannot be stat'ed,
  // nothing is adopted.
  if (::stat((hadTable ? files[0] : folderOf(files[0])).c_str(), &like) != 0) return;
  for (const auto& f : files) {
    if (std::find(existing_.begin(), existing_.end(), f) != existing_.end()) continue;
    // O_NOFOLLOW makes a symbolic link at a table name fail to open, and it is then skipped like a
    // file never made.
    const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;  // not made after all
    struct stat own;
    if (!hadTable && ::fstat(fd, &own) == 0) like.st_mode = own.st_mode;  // a new table keeps the mode it was made with
    try {
      takeOwnerAndMode(fd, like, f);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
  }
}

}  // namespace gongdb

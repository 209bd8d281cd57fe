// backup: a copy of the table's files that belong together, taken while the
// board serves. Under the exclusive table lock no writer is part way through
// a change, so the copies are the table as it stood at one moment; board
// requests wait for the copy and go on after it.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "command.h"
#include "files.h"
#include "store/gong_table.h"

namespace gongdb {

namespace {

std::string nameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Makes `dir` and any folder above it that is missing.
void makeFolders(const std::string& dir) {
  for (std::size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
    const std::string part = dir.substr(0, at);
    if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
      throw std::runtime_error(part + ": cannot make the folder: " + std::strerror(errno));
    if (at == std::string::npos) break;
  }
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw std::runtime_error(dir + ": not a folder");
}

}  // namespace

int runBackup(const Args& args) {
  const std::string& target = args.positional[0];
  const bool force = args.has("force");
  tavrix::DbServer db = tavrix::gongDbOpen(args.dir);
  makeFolders(target);
  struct stat from, to;
  if (::stat(args.dir.c_str(), &from) == 0 && ::stat(target.c_str(), &to) == 0 && from.st_dev == to.st_dev &&
      from.st_ino == to.st_ino)
    throw std::runtime_error(target + ": that is the table's own folder");
  long copied = 0;
  {
    auto lock = db.lock();
    const auto files = tavrix::gongTableFiles(args.dir);
    if (!force)
      for (const auto& f : files)
        if (exists(target + "/" + nameOf(f)))
          throw std::runtime_error(target + "/" + nameOf(f) + ": exists already (--force replaces it); nothing copied");
    for (const auto& f : files) {
      if (!exists(f)) continue;  // a table without memo fields has no memo file
      copyFileSynced(f, target + "/" + nameOf(f), force);
      ++copied;
    }
    syncFolder(target);
    lock.release();
  }
  db.close();
  std::printf("copied %ld files of the table in %s to %s\n", copied, args.dir.c_str(), target.c_str());
  return 0;
}

}  // namespace gongdb

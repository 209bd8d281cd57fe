// Files the tool writes, whoever runs it: an export replacing an older one,
// the copies of a backup, and table files a command makes. The board runs
// as the web server's user; a file it cannot write breaks it, so what the
// tool replaces keeps its owner, group and permission bits, and new table
// files take the table's (as far as the process may give files away: only
// root may, and anyone else makes files its own).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gongdb {

// Writes `bytes` to `path` through a file beside it that is renamed into
// place; a file that was there keeps its owner, group and mode.
void replaceFile(const std::string& path, std::string_view bytes);

// Copies `from` to `to` with from's mode (and owner and group when the
// process may give them), synced. An existing `to` is an error unless
// `overwrite`.
void copyFileSynced(const std::string& from, const std::string& to, bool overwrite);

// Makes creations and renames in `folder` durable.
void syncFolder(const std::string& folder);

// Notes which of the table's files in a folder exist; adopt() then gives the
// ones made since the owner, group and mode of the table (Gong.dbf), or when
// there was no table before, the owner and group of the folder.
class NewTableFiles {
 public:
  explicit NewTableFiles(const std::string& dir);
  void adopt() const;

 private:
  std::string dir_;
  std::vector<std::string> existing_;
};

}  // namespace gongdb

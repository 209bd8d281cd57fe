/*
 * Names the staged copies of a table's files and renames any that are still staged into place:
 * memo and table first, then the indexes from the journal state's slots, and the journal last.
 * Only files still present are renamed, so a later run finishes what an earlier one left.
 */
#include "store/replace_files.h"

#include <vector>

#include "store/file.h"

namespace tavrix::store {

std::string stagedPath(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot only in the folder part counts as no extension, so "a.d/Gong" becomes "a.d/Gong-new".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "-new";
  return path.substr(0, dot) + "-new" + path.substr(dot);
}

void finishReplacement(const std::string& base, const Journal::State& state) {
  const auto slash = base.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
  std::vector<std::string> files = {base + ".dbt", base + ".dbf"};
  for (const auto& s : state.slots) files.push_back(folder + s.name);
  files.push_back(base + ".jnl");
  for (const auto& f : files)
    if (pathExists(stagedPath(f))) renamePath(stagedPath(f), f);
  syncFolderOf(base);
}

}  // namespace tavrix::store

// Replacing a table's files by new ones, as a pack does, so that a process
// killed or a machine cut off at any moment leaves either the old files or
// the new ones in use, never a mixture.
//
// The new files are made beside the old ones under staged names
// (stagedPath) and synced by whoever makes them. Then, under the table's
// exclusive lock (DbServer::replaceFiles): the folder is synced; the old
// journal's state gets the flag kReplacing and is synced: from here on the
// replacement counts as done; the staged files are renamed over the old
// ones, the memo, the table and the indexes first and the journal last; the
// folder is synced; the old journal's state gets the flag kReplaced.
//
// Every opening opens the journal first and takes its locks there. One
// that opened the new journal has the new files throughout; one that opened
// the old journal finds kReplaced (or, if the replacing process died,
// kReplacing, and finishes the renames itself) once it holds the lock, and
// opens the files again by name.
#pragma once

#include <string>

#include "store/journal.h"

namespace tavrix::store {

// "dir/Gong.dbf" -> "dir/Gong-new.dbf".
std::string stagedPath(const std::string& path);

// Renames whichever staged files of the table `base` (path without
// extension) are still there into place: memo, table, the indexes named in
// the state's slots, then the journal; syncs the folder.
void finishReplacement(const std::string& base, const Journal::State& state);

}  // namespace tavrix::store

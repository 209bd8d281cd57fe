// The import fuzz target: one input is the bytes of an exchange file, which
// gongdb's import (tools/gongdb/transfer.h) reads once as CSV and once as
// JSON Lines into a fresh copy of the baseline table. Like the other entry
// points (entry_points.h) it returns normally when the import worked or was
// refused (std::runtime_error, tavrix::Error), and throws PropertyBroken
// when the table is left wrong:
//  - refused: the table's files are byte for byte as before;
//  - done: the verifier finds no problem, and the live notices are the
//    baseline's plus one per notice read, with the titles and bodies the file
//    gave (as CP949 stores them: trailing blanks of a title and 0x1A bytes of
//    a body dropped), in dates of the table's format.
// The input's last byte, when odd, asks for new numbers (--renumber).
// Built by the fuzz project (clang) and by the replay test in tests/gongdb
// (g++). Its seeds (fuzz/corpus/import) are exchange files written by hand.
#pragma once

#include <string_view>

#include "entry_points.h"

namespace tavrix::fuzz {

void importInput(std::string_view input, const Workspace& ws);

}  // namespace tavrix::fuzz

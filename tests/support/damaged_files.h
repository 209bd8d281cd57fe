// The ways a notice table's files get damaged, in one table that both levels
// walk: the record server (tests/store/corrupt_files_test.cpp) and the built
// programs (tests/fuzz_replay/damaged_table_test.cpp). Every case damages
// one file of a table of notices 1 to 40 with a one-block memo each, made by
// Board::addRange(1, 40) (two index levels), and states per level what must
// come of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tavrix::test {

// What a board page is: a normal page, or the error report. Either: the
// damage may show or not, depending on how the page walks the index.
enum class Outcome { Page, Error, Either };

struct DamagedFile {
  const char* what;
  const char* file;  // the damaged file, in the table's folder
  std::function<void(const std::string& path)> damage;
  const char* reported;  // a line of the verifier's report (gongdb check prints it too) holds this

  // The record server walking the table from its last notice back to its
  // first in number order, reading every memo, then seeking notice 20:
  bool storeError;              // ends in the Corruption error...
  const char* named = nullptr;  // ...naming this file (nullptr: the damaged one)

  // The built programs:
  Outcome list = Outcome::Error;  // the first list page
  Outcome view = Outcome::Error;  // the view of notice 20 (which has a memo)
  bool derived = false;           // only an index is damaged: `gongdb reindex` repairs it
};

const std::vector<DamagedFile>& damagedFiles();

// The table of the cases: notices 1 to 40, made with Board::addRange(1, 40).
constexpr int kDamagedNotices = 40;

}  // namespace tavrix::test

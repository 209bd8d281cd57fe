// Helpers for the tests of the table tool: running it, and the independent
// readers (tests/gongdb/read_table.py, read_indexes.pl) run as oracles.
// Texts in both encodings come from support/text.h.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/cgi_runner.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace tavrix::test {

// The table's files, as `gongdb` makes them.
inline const std::vector<std::string> kTableFiles = {"Gong.dbf",  "Gong.dbt",  "Gong1.ndx",
                                                     "Gong2.ndx", "Gong3.ndx", "Gong.jnl"};

// Runs build/gongdb with `args` and "--dir dir" (unless dir is empty), in a
// clean environment plus `env`.
RunResult gongdb(const std::string& dir, std::vector<std::string> args,
                 const std::map<std::string, std::string>& env = {});

// Runs gongdb and fails the test unless it ends well.
void run(const std::string& dir, const std::vector<std::string>& args,
         const std::map<std::string, std::string>& env = {});

// The table's notices as `gongdb export --format FORMAT` writes them.
std::string exportOf(const std::string& dir, const std::string& format = "jsonl");

// A new table of gongdb's making in a temporary folder.
struct GongdbTable {
  TempDir dir;
  GongdbTable() { run(dir.path(), {"create"}); }
  const std::string& path() const { return dir.path(); }
  // Imports `content` from a file of that name in the table's folder.
  void import(const std::string& content, const std::string& name = "in.jsonl") {
    writeFile(dir.file(name), content);
    run(path(), {"import", dir.file(name)});
  }
};

// How many lines a text has (counting a last line without its line feed).
int lineCount(const std::string& text);

// The records of dir/Gong.dbf as an independent reader sees them (reader
// "dbfread" or "dbf"), or as a JSON description lists them ("json", path of
// the file): per record the deletion mark, then the fields, in UTF-8;
// sorted. Fails the test when the reader cannot run.
std::vector<std::vector<std::string>> oracleRecords(const std::string& reader, const std::string& path,
                                                    const std::vector<std::string>& fields);

struct IndexEntryRead {
  std::string index;  // file name as given
  std::string key;    // bytes as stored, trailing blanks removed
  long recNo = 0;
  bool deleted = false;
  std::string value;  // the key field as the table holds it
};

// Every entry of the three Gong indexes, in the order XBase::Index walks
// them, each with its record as XBase reads it from the table.
std::vector<IndexEntryRead> oracleIndexWalk(const std::string& dir);

// The three Gong indexes in dir checked by readers that search the way
// other dBASE tools do, by descending the tree: ndx_reader.py (written from
// the published layout: every interior key the highest key below it, every
// entry found by descent) and XBase::Index's prepare_select_eq over every
// live record (seek_indexes.pl). Empty when both are content, else their
// complaints.
std::string descentProblems(const std::string& dir);

// Files of a fixture folder copied into `dir`.
void copyFiles(const std::string& from, const std::string& to, const std::vector<std::string>& names);

}  // namespace tavrix::test

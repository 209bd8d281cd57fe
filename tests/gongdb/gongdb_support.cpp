/*
 * Runs the gongdb tool and independent Python and Perl readers as child processes, each with PATH
 * limited to /usr/bin and /bin and with a timeout, and turns their output into records and index
 * entries that the tests compare against. oracleRecords cuts read_table.py's output at byte 0x1E
 * between records and 0x1F between fields. oracleIndexWalk cuts read_indexes.pl's lines into five
 * tab-separated fields. A failing reader is reported with EXPECT or ADD_FAILURE, so the test goes
 * on with whatever was parsed. run instead asserts and ends the test.
 */
#include "gongdb/gongdb_support.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/temp_dir.h"

namespace tavrix::test {

namespace {

// The reader scripts are found in the source tree, so the build must define TAVRIX_SOURCE_DIR.
const std::string kHere = std::string(TAVRIX_SOURCE_DIR) + "/tests/gongdb/";

// Debian's interpreters: the readers are installed as Debian packages.
const char* kPython = "/usr/bin/python3";
const char* kPerl = "/usr/bin/perl";

// Empty pieces between separators are kept, but a last piece is kept only if it is not empty. So
// "a,,b," gives {"a", "", "b"}, and an empty text gives no pieces.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace

// "--dir dir" goes after the caller's arguments, so it follows the subcommand and its own options.
// The 120 s timeout is set here, so a hung tool ends as a timed-out run.
RunResult gongdb(const std::string& dir, std::vector<std::string> args,
                 const std::map<std::string, std::string>& env) {
  RunOptions o;
  o.args = std::move(args);
  if (!dir.empty()) {
    o.args.push_back("--dir");
    o.args.push_back(dir);
  }
  o.env = env;
  o.timeoutMs = 120000;
  return runProgram(GONGDB_EXE, o);
}

// Adds one for a last line without a line feed: "a\nb" gives 2, "a\n" gives 1 and "" gives 0.
int lineCount(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n + (!text.empty() && text.back() != '\n');
}

std::vector<std::vector<std::string>> oracleRecords(const std::string& reader, const std::string& path,
                                                    const std::vector<std::string>& fields) {
  RunOptions o;
  o.args = {kHere + "read_table.py", reader, path};
  o.args.insert(o.args.end(), fields.begin(), fields.end());
  o.env = {{"PATH", "/usr/bin:/bin"}};
  o.timeoutMs = 60000;
  const RunResult r = runProgram(kPython, o);
  // EXPECT rather than ASSERT: a failed reader still yields its parse, often no records, and the
  // test fails again where it compares them.
  EXPECT_EQ(r.exitCode, 0) << "read_table.py " << reader << " failed: " << r.err;
  std::vector<std::vector<std::string>> records;
  // Because split drops only an empty last piece, output ending in 0x1E gives no phantom record.
  // The push after the inner loop keeps a last empty field, so "x\x1f" gives {"x", ""}.
  for (const auto& rec : split(r.out, '\x1e')) {
    std::vector<std::string> f;
    std::string cur;
    for (char c : rec) {
      if (c == '\x1f') {
        f.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    f.push_back(cur);
    records.push_back(std::move(f));
  }
  return records;
}

std::vector<IndexEntryRead> oracleIndexWalk(const std::string& dir) {
  RunOptions o;
  o.args = {kHere + "read_indexes.pl", dir + "/Gong.dbf", dir + "/Gong1.ndx:NYNO", dir + "/Gong2.ndx:NYDATE",
            dir + "/Gong3.ndx:TITLE"};
  o.env = {{"PATH", "/usr/bin:/bin"}};
  o.timeoutMs = 60000;
  const RunResult r = runProgram(kPerl, o);
  EXPECT_EQ(r.exitCode, 0) << "read_indexes.pl failed: " << r.err;
  std::vector<IndexEntryRead> out;
  for (const auto& line : split(r.out, '\n')) {
    std::vector<std::string> f;
    std::string cur;
    for (char c : line) {
      if (c == '\t') {
        f.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    f.push_back(cur);
    // Lines not in exactly five fields, such as a blank line inside the output, are reported and
    // skipped.
    if (f.size() != 5) {
      ADD_FAILURE() << "unexpected line from read_indexes.pl: " << line;
      continue;
    }
    // Keeps the name after the last '/'. With no '/', rfind gives npos and npos + 1 wraps to 0, so
    // the whole name is kept. The fourth field is "*" for a deleted record.
    const std::string file = f[0].substr(f[0].rfind('/') + 1);
    out.push_back({file, f[1], std::stol(f[2]), f[3] == "*", f[4]});
  }
  return out;
}

// Both readers run even when the first one complains, so the returned text gathers the output of
// each reader that exited non-zero.
std::string descentProblems(const std::string& dir) {
  std::string problems;
  RunOptions o;
  o.env = {{"PATH", "/usr/bin:/bin"}};
  o.timeoutMs = 120000;
  o.args = {kHere + "ndx_reader.py", dir + "/Gong1.ndx", dir + "/Gong2.ndx", dir + "/Gong3.ndx"};
  const RunResult python = runProgram(kPython, o);
  if (python.exitCode != 0) problems += "ndx_reader.py:\n" + python.out + python.err;
  o.args = {kHere + "seek_indexes.pl", dir + "/Gong.dbf", dir + "/Gong1.ndx:NYNO", dir + "/Gong2.ndx:NYDATE",
            dir + "/Gong3.ndx:TITLE:100"};
  const RunResult perl = runProgram(kPerl, o);
  if (perl.exitCode != 0) problems += "seek_indexes.pl:\n" + perl.out + perl.err;
  return problems;
}

void copyFiles(const std::string& from, const std::string& to, const std::vector<std::string>& names) {
  for (const auto& n : names) writeFile(to + "/" + n, readFile(from + "/" + n));
}

void run(const std::string& dir, const std::vector<std::string>& args,
         const std::map<std::string, std::string>& env) {
  const RunResult r = gongdb(dir, args, env);
  // args[0] names the subcommand in the message, so args must not be empty.
  ASSERT_EQ(r.exitCode, 0) << "gongdb " << args[0] << ": " << r.err;
}

// The output is returned even when the export fails, so a following comparison shows what came
// out.
std::string exportOf(const std::string& dir, const std::string& format) {
  const RunResult r = gongdb(dir, {"export", "--format", format});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

}  // namespace tavrix::test

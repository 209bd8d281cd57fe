// A damaged or truncated table, memo or index file (the cases of
// support/damaged_files.h, which tests/store meets at the record server's
// level), met by the board and by the table tool: every request ends with
// the error report or a normal page (after an index rebuild), never a crash,
// hang or endless loop; `gongdb check` reports the damage; `gongdb reindex`
// repairs what is derived from the table (the indexes) and nothing else.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/board.h"
#include "support/damaged_files.h"
#include "support/temp_dir.h"

namespace tavrix::test {
namespace {

RunResult gongdb(const std::string& dir, const std::string& command) {
  RunOptions o;
  o.args = {command, "--dir", dir};
  o.env = {{"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}};
  return runProgram(GONGDB_EXE, o);
}

// What a response is: the error report (26 lines, nothing before it) or a
// page. Anything else fails the test.
Outcome outcomeOf(const RunResult& r, const std::string& request) {
  EXPECT_FALSE(r.timedOut) << request;
  EXPECT_GE(r.exitCode, 0) << request << ": killed by signal " << -r.exitCode << "\n" << r.err;
  if (r.out.rfind("<p>An Error occured!</p>\n", 0) == 0) {
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 26) << request << "\n" << r.out;
    return Outcome::Error;
  }
  EXPECT_EQ(r.out.rfind("Content-type: text/html", 0), 0u) << request << "\n" << r.out.substr(0, 400);
  return Outcome::Page;
}

TEST(DamagedTable, RequestsEndInTheErrorOrAPageCheckReportsAndReindexRepairsTheIndexes) {
  const std::vector<std::string> requests = {"action=GongList2&page=1", "action=GongView2&nyno=20", "action=GongList1",
                                             "action=GongView1&nyno=40"};
  for (const DamagedFile& c : damagedFiles()) {
    SCOPED_TRACE(c.what);
    Board board;
    board.addRange(1, kDamagedNotices);
    c.damage(board.dir() + "/" + c.file);

    const RunResult check = gongdb(board.dir(), "check");
    EXPECT_NE(check.exitCode, 0) << check.out << check.err;
    EXPECT_NE(check.out.find(c.reported), std::string::npos) << check.out << check.err;

    std::vector<Outcome> got;
    for (const std::string& q : requests) got.push_back(outcomeOf(board.get(q), q));
    if (c.list != Outcome::Either) {
      EXPECT_EQ(got[0], c.list) << "list page";
    }
    if (c.view != Outcome::Either) {
      EXPECT_EQ(got[1], c.view) << "view page";
    }

    const RunResult reindex = gongdb(board.dir(), "reindex");
    const RunResult after = gongdb(board.dir(), "check");
    if (c.derived) {
      EXPECT_EQ(reindex.exitCode, 0) << reindex.out << reindex.err;
      EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
      const RunResult list = board.get("action=GongList2&page=1");
      EXPECT_EQ(outcomeOf(list, "list after reindex"), Outcome::Page);
      EXPECT_NE(list.out.find("공지 40"), std::string::npos);
      EXPECT_EQ(readFile(board.dir() + "/Gong1.ndx").substr(24, 5), std::string("NYNO\0", 5));
    } else {
      EXPECT_NE(after.exitCode, 0) << "the table's own damage cannot be rebuilt away\n" << after.out;
    }
  }
}

}  // namespace
}  // namespace tavrix::test

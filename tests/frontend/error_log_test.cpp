// A failed request tells the operator what failed: one line on standard
// error, which the web server keeps in its error log, beside the error report
// on standard output, which stays as it was. Requests that do not fail write
// nothing there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "frontend/error_page.h"
#include "support/board.h"
#include "support/capture_output.h"
#include "support/cgi_runner.h"

namespace tavrix {
namespace {

std::string report(const Error& e) {
  test::CaptureOutput out;
  htmlError(out, e);
  return out.all();
}

TEST(ErrorLog, AFailedRequestLeavesOneLineAndTheUnchangedReport) {
  test::Board board;
  std::remove((board.dir() + "/Gong.dbf").c_str());
  const test::RunResult r = board.get("action=GongList2");
  EXPECT_EQ(r.err, "Tavrix: cannot open file: No such file or directory; file Gong.dbf; operation open; "
                   "errno 2 (ENOENT)\n");
  EXPECT_EQ(r.out, report(makeError("DBSERVER", GenCode::Open, "open",
                                    "cannot open file: No such file or directory", "Gong.dbf", 2)));
  EXPECT_NE(r.exitCode, 0);

  // A failure of the request itself, with no file and no OS error.
  test::RunOptions o;
  o.env = {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "999999999999"}};
  o.stdinBytes = "action=GongList2";
  o.cwd = board.dir();
  const test::RunResult tooLarge = test::runProgram(test::tavrixExe(), o);
  EXPECT_EQ(tooLarge.err, "Tavrix: request body of 999999999999 bytes exceeds the limit of 8388608; file -; "
                          "operation reading the request body; errno 0\n");
  EXPECT_EQ(tooLarge.out.rfind("<p>An Error occured!</p>\n", 0), 0u);
}

TEST(ErrorLog, RequestsThatDoNotFailWriteNothingThere) {
  test::Board board;
  board.add(1, "하나", "본문");
  for (const char* query : {"action=GongList2", "action=GongView2&nyno=1", "action=GongXYZ", "action=List"}) {
    EXPECT_EQ(board.get(query).err, "") << query;
  }
  EXPECT_EQ(board.post("action=GongWrite_Ok2&job=New&title=t&bigo=b&password=0").err, "");  // a refusal
}

TEST(ErrorLog, TheLineStaysOneLine) {
  Error e = makeError("DBSERVER", GenCode::Corruption, "read\nrecord", "bad\r\nrecord\x7f", "dir\t/Gong.dbf");
  EXPECT_EQ(errorLogLine(e),
            "Tavrix: bad\\x0D\\x0Arecord\\x7F; file dir\\x09/Gong.dbf; operation read\\x0Arecord; errno 0\n");
  // Without a description the generic cause stands in; an unknown OS code is
  // written as its number.
  e = makeError("DBSERVER", GenCode::Lock, "", "", "", 100000);
  EXPECT_EQ(errorLogLine(e), "Tavrix: Lock error; file -; operation -; errno 100000\n");
}

}  // namespace
}  // namespace tavrix

// Independent readers read what the board and the tool write: Debian's
// python3-dbfread and python3-dbf read every record (deletion marks, memo
// bodies, Korean text through the header's code-page mark or EUC-KR), and
// Perl's XBase::Index walks each index in key order over the table. The
// readers are test oracles only; they must be installed (scripts/
// install-deps.sh), and a missing one fails these tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "core/text.h"
#include "gongdb/gongdb_support.h"
#include "store/db_server.h"
#include "store/gong_table.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace tavrix::test {
namespace {

using Records = std::vector<std::vector<std::string>>;
const std::vector<std::string> kFields = {"NYNO", "NYDATE", "TITLE", "BIGO", "QTY"};

// Every record as our own record server reads it, in the readers' form.
Records ownReading(const std::string& dir) {
  setHideDeleted(false);
  Records out;
  DbServer db = gongDbOpen(dir);
  db.setOrder(0);
  for (db.goTop(); !db.eof(); db.skip(1)) {
    out.push_back({db.deleted() ? "*" : " ", std::to_string(static_cast<long>(db.fieldGet("NYNO").number())),
                   trimTrailingBlanks(db.fieldGet("NYDATE").text()), toUtf8(trimTrailingBlanks(db.fieldGet("TITLE").text())),
                   toUtf8(db.fieldGet("BIGO").text()),
                   std::to_string(static_cast<long>(db.fieldGet("QTY").number()))});
  }
  db.close();
  setHideDeleted(true);
  std::sort(out.begin(), out.end());
  return out;
}

// A blank counter reads as nothing in the readers and as 0 on the board.
Records blankCounterAsZero(Records rs) {
  for (auto& r : rs)
    if (r[5].empty()) r[5] = "0";
  std::sort(rs.begin(), rs.end());
  return rs;
}

const std::vector<std::string>* byNumber(const Records& rs, const std::string& nyno) {
  for (const auto& r : rs)
    if (r[1] == nyno) return &r;
  return nullptr;
}

std::string padded(std::string s, std::size_t width) {
  s.resize(std::max(s.size(), width), ' ');
  return s;
}

TEST(Interop, IndependentReadersReadWhatTheBoardAndGongdbWrite) {
  TempDir dir;
  run(dir.path(), {"create"});
  // Enough notices for index trees of several levels (the title index holds
  // four keys to a block).
  run(dir.path(), {"seed", "300"});
  const std::string letters = utf8(u8"가나다라마바사아자차카타파하");
  std::string sixty;  // 60 Hangul: 120 bytes, of which the title index keys 100
  for (std::size_t i = 0; i < 60; ++i) sixty += letters.substr(3 * (i % 14), 3);
  writeFile(dir.file("in.jsonl"),
            utf8(u8"{\"nyno\":1000,\"nydate\":\"2001-05-17\",\"title\":\"공지사항 첫째\",") +
                utf8(u8"\"bigo\":\"안녕하세요.\\r\\n둘째 줄\\r\\n\\r\\n넷째 줄\",\"qty\":5}\n") +
                utf8(u8"{\"nyno\":1001,\"nydate\":\"2001-05-18\",\"title\":\"지울 공지\",\"bigo\":\"잠깐\",\"qty\":1}\n") +
                "{\"nydate\":\"2001-05-19\",\"title\":\"" + sixty + "\",\"bigo\":\"" +
                utf8(u8"긴 제목\\r\\n") + "\"}\n");
  // Dates year first, as given, beside the seeded ones in the board's format.
  run(dir.path(), {"import", dir.file("in.jsonl"), "--date-format", "YYYY-MM-DD"});

  // The board: a new notice, a reading, an edit that moves a body, deletions.
  const std::string title = utf8(u8"게시판에서 쓴 글 ☞ 확인");
  const std::string body = utf8(u8"첫 줄\r\n둘째 줄 ▶ 끝\r\n");
  ASSERT_EQ(cgiPost("action=GongWrite_Ok2&job=New&title=" + percentEncode(toEucKr(title)) +
                        "&bigo=" + percentEncode(toEucKr(body)) + "&password=1827364",
                    dir.path())
                .exitCode,
            0);
  ASSERT_EQ(cgiGet("action=GongView2&nyno=1000", dir.path()).exitCode, 0);
  const std::string edited = utf8(u8"고친 본문은 앞의 것보다 깁니다.\r\n") + std::string(600, '=');
  ASSERT_EQ(cgiPost("action=GongWrite_Ok2&job=Edit&nyno=1000&title=" + percentEncode(toEucKr(utf8(u8"공지사항 첫째"))) +
                        "&bigo=" + percentEncode(toEucKr(edited)) + "&password=1827364",
                    dir.path())
                .exitCode,
            0);
  ASSERT_EQ(cgiPost("action=GongDelOk2&nyno=1001&pwd=1827364", dir.path()).exitCode, 0);
  ASSERT_EQ(cgiPost("action=GongDelOk2&nyno=150&pwd=1827364", dir.path()).exitCode, 0);
  ASSERT_EQ(gongdb(dir.path(), {"check"}).exitCode, 0);

  // --- the table, through python3-dbfread ---
  const Records dbfread = oracleRecords("dbfread", dir.file("Gong.dbf"), kFields);
  ASSERT_EQ(dbfread.size(), 304u);
  const std::map<std::string, std::vector<std::string>> known = {
      {"1000", {" ", "1000", "2001-05-17", utf8(u8"공지사항 첫째"), edited, "6"}},
      {"1001", {"*", "1001", "2001-05-18", utf8(u8"지울 공지"), utf8(u8"잠깐"), "1"}},
      {"1002", {" ", "1002", "2001-05-19", sixty, utf8(u8"긴 제목\r\n"), ""}},
  };
  for (const auto& [nyno, expected] : known) {
    const auto* got = byNumber(dbfread, nyno);
    ASSERT_NE(got, nullptr) << nyno;
    EXPECT_EQ(*got, expected) << nyno;
  }
  const auto* fromBoard = byNumber(dbfread, "1003");
  ASSERT_NE(fromBoard, nullptr);
  EXPECT_EQ((*fromBoard)[0], " ");
  EXPECT_EQ((*fromBoard)[3], title);
  EXPECT_EQ((*fromBoard)[4], body);
  EXPECT_EQ((*fromBoard)[5], "") << "the board leaves a new notice's counter blank";
  EXPECT_EQ((*byNumber(dbfread, "150"))[0], "*");
  EXPECT_EQ((*byNumber(dbfread, "151"))[0], " ");

  // --- the same through python3-dbf, which takes Korean from the header ---
  EXPECT_EQ(oracleRecords("dbf", dir.file("Gong.dbf"), kFields), dbfread);
  // --- and every record as our own record server reads it ---
  EXPECT_EQ(ownReading(dir.path()), blankCounterAsZero(dbfread));

  // --- the three indexes, walked by XBase::Index ---
  const std::vector<IndexEntryRead> walk = oracleIndexWalk(dir.path());
  const std::map<std::string, std::size_t> keyLength = {{"Gong1.ndx", 0}, {"Gong2.ndx", 10}, {"Gong3.ndx", 100}};
  for (const auto& [index, width] : keyLength) {
    SCOPED_TRACE(index);
    std::vector<IndexEntryRead> entries;
    for (const auto& e : walk)
      if (e.index == index) entries.push_back(e);
    ASSERT_EQ(entries.size(), 304u);
    std::set<long> records;
    std::set<std::string> deleted;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& e = entries[i];
      records.insert(e.recNo);
      if (e.deleted) deleted.insert(e.index == "Gong1.ndx" ? e.value : std::to_string(e.recNo));
      // Each key is the record's own.
      if (width == 0) {
        EXPECT_EQ(std::stod(e.key), std::stod(e.value)) << e.recNo;
      } else {
        EXPECT_EQ(e.key, trimTrailingBlanks(padded(e.value, width).substr(0, width))) << e.recNo;
      }
      if (i == 0) continue;
      // In key order, equal keys by record number.
      const auto& p = entries[i - 1];
      const int order = width == 0 ? (std::stod(p.key) < std::stod(e.key) ? -1 : std::stod(p.key) > std::stod(e.key))
                                   : padded(p.key, width).compare(padded(e.key, width));
      EXPECT_TRUE(order < 0 || (order == 0 && p.recNo < e.recNo)) << p.recNo << " before " << e.recNo;
    }
    EXPECT_EQ(records.size(), 304u) << "every record exactly once";
    EXPECT_EQ(*records.begin(), 1);
    EXPECT_EQ(*records.rbegin(), 304);
    EXPECT_EQ(deleted.size(), 2u);
    if (index == "Gong1.ndx") {
      EXPECT_EQ(deleted, (std::set<std::string>{"150", "1001"}));
    }
  }
}

// Changes of every kind on all three indexes, with many equal titles and
// dates: readers that search by descending the tree, as other dBASE tools
// do, find every entry afterwards, and every interior key is the highest key
// below it.
TEST(Interop, ReadersThatDescendFindEveryEntryAfterRandomChanges) {
  TempDir dir;
  run(dir.path(), {"create"});
  run(dir.path(), {"seed", "300"});
  // The board's own way first: two titles edited through the save page.
  for (const char* n : {"10", "20"})
    ASSERT_EQ(cgiPost(std::string("action=GongWrite_Ok2&job=Edit&nyno=") + n + "&title=" +
                          percentEncode(toEucKr(utf8(u8"새 제목"))) + "&bigo=x&password=1827364",
                      dir.path())
                  .exitCode,
              0);
  EXPECT_EQ(descentProblems(dir.path()), "");

  std::mt19937 rng(2026);
  const std::vector<std::string> titles = {"A", "B", "C", toEucKr(utf8(u8"공지")), toEucKr(utf8(u8"안내 말씀")),
                                           std::string(120, 'Z')};
  const std::vector<std::string> dates = {"2001-05-17", "2001-05-18", "2026-12-12"};
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  DbServer db = gongDbOpen(dir.path());
  long highest = 300;
  for (int step = 0; step < 1500; ++step) {
    const unsigned op = rng() % 10;
    if (op < 4) {
      auto lock = db.lock();
      db.append();
      db.fieldPut(kNyno, Value(++highest));
      db.fieldPut(kNydate, Value(pick(dates)));
      db.fieldPut(kTitle, Value(rng() % 3 ? pick(titles) : "T" + std::to_string(rng() % 50)));
    } else if (db.seek(Value(static_cast<long>(1 + rng() % highest)))) {
      if (op < 8) {
        db.fieldPut(kTitle, Value(rng() % 2 ? pick(titles) : "T" + std::to_string(rng() % 50)));
        if (op == 7) db.fieldPut(kNydate, Value(pick(dates)));
        db.commit();
      } else {
        db.deleteRecord();
      }
    }
  }
  db.close();
  EXPECT_EQ(descentProblems(dir.path()), "");
  EXPECT_EQ(gongdb(dir.path(), {"check"}).exitCode, 0);
}

// Bytes 8..11 of an NDX header belong to other tools (some keep a key count
// there): the board neither reports nor rewrites what they leave.
TEST(Interop, AnotherToolsBytesInTheIndexHeaderAreNeitherReportedNorRewritten) {
  TempDir dir;
  run(dir.path(), {"create"});
  run(dir.path(), {"seed", "30"});
  for (const char* f : {"Gong1.ndx", "Gong2.ndx", "Gong3.ndx"}) {
    std::string bytes = readFile(dir.file(f));
    bytes.replace(8, 4, std::string("\x1F\x00\x00\x00", 4));  // 31: the key count + 1
    writeFile(dir.file(f), bytes);
  }
  const std::string before = readFile(dir.file("Gong1.ndx")) + readFile(dir.file("Gong2.ndx")) +
                             readFile(dir.file("Gong3.ndx"));
  EXPECT_EQ(gongdb(dir.path(), {"check"}).exitCode, 0);
  for (const char* q : {"action=GongList2", "action=GongList1", "action=GongView1&nyno=3"})
    EXPECT_EQ(cgiGet(q, dir.path()).exitCode, 0) << q;
  EXPECT_EQ(readFile(dir.file("Gong1.ndx")) + readFile(dir.file("Gong2.ndx")) + readFile(dir.file("Gong3.ndx")),
            before);
  ASSERT_EQ(cgiPost("action=GongWrite_Ok2&job=New&title=x&bigo=y&password=1827364", dir.path()).exitCode, 0);
  for (const char* f : {"Gong1.ndx", "Gong2.ndx", "Gong3.ndx"})
    EXPECT_EQ(readFile(dir.file(f)).substr(8, 4), std::string("\x1F\x00\x00\x00", 4)) << f;
  EXPECT_EQ(gongdb(dir.path(), {"check"}).exitCode, 0);
}

// A tool that keeps no indexes (python3-dbf here) appends notices: check
// says the indexes do not know them; the next request indexes them before it
// answers, shows them, and numbers the next new notice after them; reindex
// repairs the same.
TEST(Interop, NoticesAppendedByAToolWithoutIndexesAreIndexedServedAndNotNumberedAgain) {
  TempDir dir;
  run(dir.path(), {"create"});
  run(dir.path(), {"seed", "5"});
  RunOptions o;
  o.args = {std::string(TAVRIX_SOURCE_DIR) + "/tests/gongdb/append_with_dbf.py", dir.file("Gong.dbf"),
            "6:" + utf8(u8"다른 도구로 쓴 공지") + ":" + utf8(u8"본문"), "7:" + utf8(u8"또 하나") + ":"};
  o.env = {{"PATH", "/usr/bin:/bin"}};
  ASSERT_EQ(runProgram("/usr/bin/python3", o).exitCode, 0);
  TempDir copy;
  for (const auto& f : gongTableFiles(dir.path())) writeFile(copy.path() + f.substr(dir.path().size()), readFile(f));

  const RunResult check = gongdb(dir.path(), {"check"});
  EXPECT_NE(check.exitCode, 0);
  EXPECT_THAT(check.out, ::testing::HasSubstr("Gong1.ndx: does not know records 6 to 7"));
  const RunResult list = cgiGet("action=GongList2", dir.path());
  EXPECT_THAT(toUtf8(list.out), ::testing::HasSubstr(utf8(u8"다른 도구로 쓴 공지")));
  EXPECT_THAT(toUtf8(list.out), ::testing::HasSubstr(utf8(u8"또 하나")));
  EXPECT_EQ(gongdb(dir.path(), {"check"}).exitCode, 0);
  const RunResult saved = cgiPost("action=GongWrite_Ok2&job=New&title=new&bigo=y&password=1827364", dir.path());
  EXPECT_THAT(saved.out, ::testing::HasSubstr("nyno=   8\""));
  EXPECT_EQ(descentProblems(dir.path()), "");

  run(copy.path(), {"reindex"});
  EXPECT_EQ(gongdb(copy.path(), {"check"}).exitCode, 0);
  EXPECT_EQ(descentProblems(copy.path()), "");
}

// An interior key left above the highest key of its subtree (as the board's
// earlier index code did after title edits) is found by check, which a
// walk in key order would not notice, and reindex writes it right.
TEST(Interop, CheckFindsAStaleInteriorKeyAndReindexRepairsIt) {
  TempDir dir;
  run(dir.path(), {"create"});
  run(dir.path(), {"seed", "300"});
  const std::string ndx = dir.file("Gong1.ndx");
  const std::uint32_t root = readLe32(ndx, 0);
  const std::size_t at = static_cast<std::size_t>(root) * 512;
  ASSERT_GE(readLe32(ndx, at), 2u) << "the root is an interior node with keys";
  // The root's first key is the highest notice number of its first child;
  // half a number more still lies below the second key.
  double key;
  std::memcpy(&key, readFile(ndx).data() + at + 4 + 8, 8);
  const double raised = key + 0.5;
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &raised, 8);
  patch(ndx, at + 4 + 8, bytes);

  const RunResult check = gongdb(dir.path(), {"check"});
  EXPECT_NE(check.exitCode, 0);
  EXPECT_THAT(check.out, ::testing::HasSubstr("is not the highest key below it"));
  EXPECT_NE(descentProblems(dir.path()), "") << "the independent reader sees it too";
  run(dir.path(), {"reindex"});
  EXPECT_EQ(gongdb(dir.path(), {"check"}).exitCode, 0);
  EXPECT_EQ(descentProblems(dir.path()), "");
}

}  // namespace
}  // namespace tavrix::test

// The operator's data surviving gongdb, run as the operator runs it: CP949
// text out and back in byte for byte, numbers never held twice, dates in the
// table's own format, backups taken while the board saves, and files that
// keep their owner, group and mode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "core/date.h"
#include "gongdb/gongdb_support.h"
#include "store/db_server.h"
#include "store/gong_table.h"
#include "support/temp_dir.h"

namespace tavrix::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A refusal means a nonzero exit and exactly one line on stderr that contains the reason.
void expectRefused(const RunResult& r, const std::string& reason) {
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(lineCount(r.err), 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr(reason));
}

using Table = GongdbTable;

// Masking with 07777 keeps the permission bits plus setuid, setgid and sticky. If stat fails the
// result is 0, so a missing file fails any mode comparison.
unsigned modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// If stat fails the result is (0, 0), which is also root's user and group.
std::pair<unsigned, unsigned> ownerOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? std::pair<unsigned, unsigned>(st.st_uid, st.st_gid)
                                        : std::pair<unsigned, unsigned>(0, 0);
}

TEST(GongdbOperatorData, Cp949TextGoesOutAndComesBackByteForByte) {
  // 똠 (8C 63) and 뷁 (94 EE) exist in CP949, which browsers submit for the
  // board's EUC-KR forms, and not in EUC-KR. (Every counter is given: one
  // left blank exports as the 0 the board shows, and comes back as 0.)
  Table t;
  // After the import the table holds CP949 bytes: the JSON's UTF-8 is converted on the way in, as
  // the next checks show.
  t.import(utf8(u8"{\"nyno\":3,\"nydate\":\"2001-05-17\",\"title\":\"똠 얌전\",\"bigo\":\"뷁\\r\\n둘째 줄 똠\",\"qty\":7}\n"
                u8"{\"nyno\":5,\"title\":\"뷁, \\\"똠\\\"\",\"bigo\":\"\",\"qty\":0}\n"));
  {
    DbServer db = gongDbOpen(t.path());
    ASSERT_TRUE(db.seek(Value(3)));
    EXPECT_EQ(db.fieldGet("TITLE").text().substr(0, 3), "\x8C\x63 ");
    EXPECT_EQ(db.fieldGet("BIGO").text().substr(0, 4), "\x94\xEE\r\n");
    db.close();
  }
  // Compares a table made from an export with the original table. Byte 0 and everything from byte
  // 4 on must match, the memo file must match whole, and check must pass.
  auto expectSameTable = [&](const std::string& dir, const std::string& how) {
    std::string want = readFile(t.dir.file("Gong.dbf")), got = readFile(dir + "/Gong.dbf");
    ASSERT_EQ(got.size(), want.size()) << how;
    // Bytes 1..3 hold the day of the last change.
    EXPECT_EQ(got.substr(4), want.substr(4)) << how;
    EXPECT_EQ(got[0], want[0]) << how;
    EXPECT_EQ(readFile(dir + "/Gong.dbt"), readFile(t.dir.file("Gong.dbt"))) << how;
    EXPECT_EQ(gongdb(dir, {"check"}).exitCode, 0) << how;
  };

  for (const std::string format : {"jsonl", "csv"}) {
    const std::string file = t.dir.file("out." + format);
    if (format == "csv") run(t.path(), {"export", file, "--bom"});
    else run(t.path(), {"export", file});
    EXPECT_EQ(readFile(file).rfind("\xEF\xBB\xBF", 0) == 0, format == "csv") << "a byte-order mark for Excel";
    Table copy;
    run(copy.path(), {"import", file});
    expectSameTable(copy.path(), format);
  }
  // The same CSV as Korean Excel saves it: CP949, no byte-order mark.
  run(t.path(), {"export", t.dir.file("plain.csv")});
  // toCp949 turns the UTF-8 export into CP949 bytes. The import has to detect this and say that it
  // read the file as CP949.
  writeFile(t.dir.file("excel.csv"), toCp949(readFile(t.dir.file("plain.csv"))));
  Table fromExcel;
  const RunResult r = gongdb(fromExcel.path(), {"import", t.dir.file("excel.csv")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("read as CP949"));
  expectSameTable(fromExcel.path(), "CP949 CSV");

  // A file in neither encoding: what was expected, and how to convert.
  writeFile(t.dir.file("latin.csv"), "title\ncaf\xE9\xFF\n");
  // \xE9\xFF is valid in neither encoding. The same import is run twice so that each call checks
  // one part of the single-line message.
  expectRefused(gongdb(fromExcel.path(), {"import", t.dir.file("latin.csv")}),
                "line 2: not UTF-8 nor CP949 (CSV files are read as UTF-8, or as CP949");
  expectRefused(gongdb(fromExcel.path(), {"import", t.dir.file("latin.csv")}), "iconv -f ITS-ENCODING -t UTF-8");
}

TEST(GongdbOperatorData, NumbersInUseAreRefusedAndCheckFindsNumbersHeldTwice) {
  Table t;
  // These three notices carry no numbers. The renumbered import below reports 4 to 5, which is
  // consistent with them getting 1 to 3.
  t.import("{\"title\":\"a\"}\n{\"title\":\"b\"}\n{\"title\":\"c\"}\n");
  const std::string before = exportOf(t.path());
  writeFile(t.dir.file("again.jsonl"), "{\"nyno\":4,\"title\":\"new\"}\n{\"nyno\":2,\"title\":\"taken\"}\n");
  expectRefused(gongdb(t.path(), {"import", t.dir.file("again.jsonl")}),
                "line 2: notice number 2 is in the table already");
  EXPECT_EQ(exportOf(t.path()), before);
  const RunResult renumbered = gongdb(t.path(), {"import", t.dir.file("again.jsonl"), "--renumber"});
  ASSERT_EQ(renumbered.exitCode, 0) << renumbered.err;
  EXPECT_THAT(renumbered.out, HasSubstr("imported 2 notices, numbers 4 to 5"));
  EXPECT_EQ(gongdb(t.path(), {"check"}).exitCode, 0);

  // Another tool appends a notice under a number in use.
  {
    // The record is written straight through DbServer, past gongdb's own number test. The table
    // then has 3 imported and 2 renumbered records, so this one is record 6, and check lists
    // records 3 and 6 for number 3.
    DbServer db = gongDbOpen(t.path());
    db.append();
    db.fieldPut("NYNO", Value(3));
    db.fieldPut("TITLE", Value("dup"));
    db.close();
  }
  const RunResult check = gongdb(t.path(), {"check"});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_THAT(check.out, HasSubstr("notice number 3 is held by 2 live records (3, 6)"));
  EXPECT_THAT(check.err, HasSubstr("1 problem found"));
}

TEST(GongdbOperatorData, DatesFollowTheTableUnlessAFormatIsNamed) {
  const std::map<std::string, std::string> korean = {{"LC_ALL", "ko_KR.UTF-8"}};
  TempDir none;
  // In an empty folder there is no table to follow, so the date order comes from the locale: month
  // first by default, and DD.MM.YYYY under de_DE.
  EXPECT_THAT(gongdb(none.path(), {"--version"}).out, HasSubstr("dates: MM/DD/YYYY (the board's, from the locale)"));
  EXPECT_THAT(gongdb(none.path(), {"--version"}, {{"LC_ALL", "de_DE.UTF-8"}}).out, HasSubstr("dates: DD.MM.YYYY"));

  // Made on a board set up for Korea: year first.
  Table t;
  // The table is seeded under a Korean locale. The later commands run without that locale and
  // still report year first, taken from the table's notices.
  run(t.path(), {"seed", "3"}, korean);
  const RunResult version = gongdb(t.path(), {"--version"});
  ASSERT_EQ(version.exitCode, 0) << version.err;
  EXPECT_THAT(version.out, StartsWith("gongdb "));
  EXPECT_THAT(version.out, HasSubstr("dBASE III PLUS"));
  EXPECT_THAT(version.out, HasSubstr("NDX"));
  EXPECT_THAT(version.out, HasSubstr("dates: YYYY-MM-DD (as the table's notices have them)"));

  // Run where the locale says month first, gongdb still writes year first.
  const std::string today = formatDate(tavrix::today(), DateFormat{DateOrder::YearMonthDay, '-'});
  // Two rows are imported. The "no date" row gets today's date, and "2001/05/17" is read year
  // first and written as 2001-05-17. The numbers work out so: the seed gave 1 to 3, this file
  // gives 4 and 5, the next seed gives 6, and b.jsonl gives 7, written in the named dd.mm.yyyy
  // order.
  writeFile(t.dir.file("a.csv"), "title,nydate\nno date,\nyear first,2001/05/17\n");
  const RunResult imported = gongdb(t.path(), {"import", t.dir.file("a.csv")});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_THAT(imported.out, HasSubstr("dates written as YYYY-MM-DD (as the table's notices have them)"));
  run(t.path(), {"seed", "1"});
  writeFile(t.dir.file("b.jsonl"), "{\"title\":\"named\",\"nydate\":\"2001-05-17\"}\n");
  run(t.path(), {"import", t.dir.file("b.jsonl"), "--date-format=dd.mm.yyyy"});
  const std::string all = exportOf(t.path());
  EXPECT_THAT(all, HasSubstr("\"nyno\":4,\"nydate\":\"" + today + "\""));
  EXPECT_THAT(all, HasSubstr("\"nyno\":5,\"nydate\":\"2001-05-17\""));
  EXPECT_THAT(all, HasSubstr("\"nyno\":7,\"nydate\":\"17.05.2001\""));
  DbServer db = gongDbOpen(t.path());
  ASSERT_TRUE(db.seek(Value(6)));
  // A plain string comparison works here because year-first dates sort in date order.
  EXPECT_LT(db.fieldGet("NYDATE").text(), today) << "a seeded notice, dated year first";
  db.close();

  expectRefused(gongdb(t.path(), {"seed", "1", "--date-format", "YY-MM-DD"}), "unknown date format");
}

TEST(GongdbOperatorData, BackupCopiesATableThatHoldsTogetherWhileTheBoardSaves) {
  Table t;
  run(t.path(), {"seed", "300"});
  TempDir backups;
  // Eight CGI saves run while four backups are taken, each into a nested folder that does not
  // exist yet.
  std::thread board([&] {
    for (int i = 0; i < 8; ++i) {
      const RunResult r = cgiPost("action=GongWrite_Ok2&job=New&title=board&bigo=b&password=1827364", t.path());
      EXPECT_EQ(r.exitCode, 0) << r.out;
    }
  });
  std::vector<std::string> copies;
  for (int i = 0; i < 4; ++i) {
    copies.push_back(backups.file("b" + std::to_string(i) + "/nested"));
    run(t.path(), {"backup", copies.back()});
  }
  board.join();
  const std::string final = exportOf(t.path());
  for (const auto& c : copies) {
    SCOPED_TRACE(c);
    const RunResult check = gongdb(c, {"check"});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    const std::string copied = exportOf(c);
    // Each copy's export must be a prefix of the final export. A copy therefore holds the notices
    // as they stood at one moment, with no half-written save, and it keeps the 300 seeded notices.
    EXPECT_EQ(final.compare(0, copied.size(), copied), 0) << "the notices of one moment";
    EXPECT_GE(lineCount(copied), 300);
  }

  // Nothing is overwritten unless asked; with --force the copy is the table.
  const std::string old = readFile(copies[0] + "/Gong.dbf");
  chmod(t.dir.file("Gong.dbt").c_str(), 0640);
  expectRefused(gongdb(t.path(), {"backup", copies[0]}), "exists already (--force replaces it)");
  EXPECT_EQ(readFile(copies[0] + "/Gong.dbf"), old);
  run(t.path(), {"backup", copies[0], "--force"});
  for (const auto& f : kTableFiles) EXPECT_EQ(readFile(copies[0] + "/" + f), readFile(t.dir.file(f))) << f;
  EXPECT_EQ(modeOf(copies[0] + "/Gong.dbt"), 0640u);
  // A backup into the table's own folder is refused.
  expectRefused(gongdb(t.path(), {"backup", t.path()}), "the table's own folder");
}

TEST(GongdbOperatorData, FilesKeepTheirOwnerGroupAndMode) {
  // Only root may give files away; anyone may keep their modes.
  const bool root = ::geteuid() == 0;
  const std::pair<unsigned, unsigned> web(4321, 4322);
  Table t;
  run(t.path(), {"seed", "30"});
  {
    // Notices 4 and 9 are deleted so that pack has records to remove and has to rewrite the files.
    DbServer db = gongDbOpen(t.path());
    for (long n : {4, 9}) {
      ASSERT_TRUE(db.seek(Value(n)));
      db.deleteRecord();
    }
    db.close();
  }
  // Every table file is given mode 0640, and when running as root also the web owner and group.
  // expectKept then checks that each command leaves all of this in place.
  for (const auto& f : kTableFiles) {
    ASSERT_EQ(chmod(t.dir.file(f).c_str(), 0640), 0);
    if (root) {
      ASSERT_EQ(chown(t.dir.file(f).c_str(), web.first, web.second), 0);
    }
  }
  auto expectKept = [&](const std::string& after) {
    for (const auto& f : kTableFiles) {
      EXPECT_EQ(modeOf(t.dir.file(f)), 0640u) << f << " after " << after;
      if (root) {
        EXPECT_EQ(ownerOf(t.dir.file(f)), web) << f << " after " << after;
      }
    }
  };
  run(t.path(), {"pack"});
  expectKept("pack");
  // The second index and the journal are removed, so reindex must create them. The new files must
  // also come out with 0640 and the web owner.
  std::remove(t.dir.file("Gong2.ndx").c_str());
  std::remove(t.dir.file("Gong.jnl").c_str());
  run(t.path(), {"reindex"});
  expectKept("reindex making an index and the journal");
  std::remove(t.dir.file("Gong.jnl").c_str());
  run(t.path(), {"list"});
  expectKept("list making the journal");
  run(t.path(), {"seed", "2"});
  expectKept("seed");

  // The export replaces the contents of an existing file and keeps that file's 0604 mode. Its CSV
  // header shows the old text is gone.
  writeFile(t.dir.file("out.csv"), "old");
  ASSERT_EQ(chmod(t.dir.file("out.csv").c_str(), 0604), 0);
  run(t.path(), {"export", t.dir.file("out.csv")});
  EXPECT_EQ(modeOf(t.dir.file("out.csv")), 0604u);
  EXPECT_THAT(readFile(t.dir.file("out.csv")), StartsWith("nyno,nydate,title,bigo,qty\n"));

  // A new table takes the owner and group of its folder.
  if (root) {
    TempDir folder;
    ASSERT_EQ(chown(folder.path().c_str(), web.first, web.second), 0);
    run(folder.path(), {"create"});
    for (const auto& f : kTableFiles) EXPECT_EQ(ownerOf(folder.file(f)), web) << f;
  }
}

}  // namespace
}  // namespace tavrix::test

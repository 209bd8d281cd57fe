// gongdb's import called as a function on a fresh table: what it refuses
// (changing nothing), how it numbers, and the dates it writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/date.h"
#include "gongdb/dates.h"
#include "gongdb/transfer.h"
#include "store/db_server.h"
#include "store/gong_table.h"
#include "support/temp_dir.h"

namespace gongdb {
namespace {

using ::testing::HasSubstr;
using tavrix::test::readFile;
using tavrix::test::TempDir;

// Reinterprets a char8_t literal as plain char bytes so UTF-8 text can be joined with std::string;
// each Hangul syllable such as 가 takes 3 bytes.
std::string u8s(const char8_t* s) { return reinterpret_cast<const char*>(s); }

const tavrix::DateFormat kMdy{tavrix::DateOrder::MonthDayYear, '/'};

// A fresh table in its own temp dir; the constructor sets the board settings and date format
// globally before creating the table, so a later setDateFormat call in a test changes what
// following imports see.
struct Table {
  TempDir dir;
  explicit Table(const tavrix::DateFormat& board = kMdy) {
    tavrix::useBoardTableSettings();
    tavrix::setDateFormat(board);
    tavrix::createGongTable(dir.path());
  }
  ImportResult import(const std::string& text, ImportOptions options = {}) {
    return importNotices(dir.path(), text, "in", options);
  }
  // Concatenates the table, memo and first index files, so one string comparison detects a change
  // to any of them.
  std::string files() const {
    return readFile(dir.file("Gong.dbf")) + readFile(dir.file("Gong.dbt")) + readFile(dir.file("Gong1.ndx"));
  }
  std::vector<NoticeRecord> notices() const { return readJsonLines(exportNotices(dir.path(), Format::JsonLines, false)); }
  // Finds the notice by number, failing the test if absent, and marks it deleted.
  void remove(long nyno) {
    tavrix::DbServer db = tavrix::gongDbOpen(dir.path());
    ASSERT_TRUE(db.seek(tavrix::Value(nyno)));
    db.deleteRecord();
    db.close();
  }
};

TEST(Import, ARefusedFileChangesNothing) {
  // 61 syllables are 183 UTF-8 bytes but 122 bytes in the table (two per syllable), two over
  // TITLE's 120.
  const std::string title61 = [] {
    std::string t;
    for (int i = 0; i < 61; ++i) t += u8s(u8"가");
    return t;
  }();
  struct Case {
    const char* what;
    std::string text;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"a number in the table", "{\"title\":\"a\"}\n{\"nyno\":1,\"title\":\"b\"}\n",
       "line 2: notice number 1 is in the table already (--renumber"},
      {"a number twice in the file", "{\"nyno\":5,\"title\":\"a\"}\n\n{\"nyno\":5,\"title\":\"b\"}\n",
       "line 3: notice number 5 is given twice in the file (also on line 1)"},
      {"a word for a date", "{\"title\":\"a\",\"nydate\":\"" + u8s(u8"어제") + "\"}\n",
       "line 1: nydate \"" + u8s(u8"어제") + "\" is no date"},
      {"a day that is none", "title,nydate\na,2001-02-29\n", "line 2: nydate \"2001-02-29\" is no date"},
      {"a title of 61 Hangul", "{\"title\":\"" + title61 + "\"}\n",
       "line 1: the title takes 122 bytes in the table, more than its TITLE field holds (120)"},
      {"a character CP949 lacks", "{\"title\":\"a\"}\n{\"title\":\"" + u8s(u8"😀") + "\"}\n", "line 2: title"},
  };
  Table t;
  // Notice 1 is in the table, so the first case's second line collides with it.
  t.import("{\"nyno\":1,\"nydate\":\"2001-05-17\",\"title\":\"kept\"}\n");
  const std::string before = t.files();
  for (const auto& c : cases) {
    ImportOptions options;
    // A prefix test: text starting with "title," is read as CSV, everything else as JSON lines.
    options.format = c.text.rfind("title,", 0) == 0 ? Format::Csv : Format::JsonLines;
    try {
      t.import(c.text, options);
      ADD_FAILURE() << c.what << ": taken";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.reason)) << c.what;
    }
    // Holds after every refusal, including the cases whose first line is valid, so an error on a
    // later line leaves no partial write.
    EXPECT_EQ(t.files(), before) << c.what;
  }
  // At the limits: a title of 60 Hangul, a number that was deleted.
  t.remove(1);
  // substr(3) drops one syllable: 60 syllables make exactly 120 bytes, and number 1 is free again
  // once deleted.
  EXPECT_EQ(t.import("{\"nyno\":1,\"title\":\"" + title61.substr(3) + "\"}\n").added, 1u);
}

TEST(Import, NumbersGoOnFromTheHighestOrAreAllNewWithRenumber) {
  Table t;
  t.import("{\"title\":\"1\"}\n{\"title\":\"2\"}\n{\"title\":\"3\"}\n");
  t.remove(3);
  // Given numbers kept; the others on from the highest of table and file.
  ImportResult r = t.import("{\"title\":\"a\"}\n{\"nyno\":9,\"title\":\"b\"}\n{\"title\":\"c\"}\n");
  EXPECT_EQ(r.firstNumber, 9);
  EXPECT_EQ(r.lastNumber, 11);
  // Renumbered: numbers in use and twice over are no matter, in file order.
  ImportOptions renumber;
  renumber.renumber = true;
  // With renumber the given 1s are ignored and all three lines get 12, 13, 14 in file order.
  r = t.import("{\"nyno\":1,\"title\":\"x\"}\n{\"nyno\":1,\"title\":\"y\"}\n{\"title\":\"z\"}\n", renumber);
  EXPECT_EQ(r.firstNumber, 12);
  EXPECT_EQ(r.lastNumber, 14);
  std::string order;
  for (const auto& n : t.notices()) order += std::to_string(*n.nyno) + n.title + " ";
  // Sorted by number, title appended: "11" is notice 1 titled "1"; deleted notice 3 is absent.
  EXPECT_EQ(order, "11 22 9b 10a 11c 12x 13y 14z ");
}

TEST(Import, DatesAreWrittenInTheTablesFormat) {
  // b carries no date, so it receives today's date in the table's day-first form.
  const std::string today = [](const tavrix::DateFormat& f) { return tavrix::formatDate(tavrix::today(), f); }(
      tavrix::DateFormat{tavrix::DateOrder::DayMonthYear, '.'});
  // An empty table: the board's format (here day first with "."); the file's
  // year-first dates are read and written that way.
  Table t(tavrix::DateFormat{tavrix::DateOrder::DayMonthYear, '.'});
  ImportResult r = t.import("{\"title\":\"a\",\"nydate\":\"2001-05-17\"}\n{\"title\":\"b\"}\n");
  EXPECT_EQ(dateFormatName(r.dates.format), "DD.MM.YYYY");
  EXPECT_EQ(r.dates.source, "the board's, from the locale");
  // Now the table's notices say it, whatever the board's format is.
  tavrix::setDateFormat(kMdy);
  // With notices present the table's DD.MM.YYYY wins over the board's M/D/Y: 06.05.2001 stays as
  // is, and the year-first 2001/05/18 is rewritten as 18.05.2001.
  r = t.import("{\"title\":\"c\",\"nydate\":\"06.05.2001\"}\n{\"title\":\"d\",\"nydate\":\"2001/05/18\"}\n");
  EXPECT_EQ(r.dates.source, "as the table's notices have them");
  // Named, it wins.
  ImportOptions named;
  named.dateFormat = parseDateFormatName("YYYY-MM-DD");
  t.import("{\"title\":\"e\",\"nydate\":\"2001-05-19\"}\n", named);
  std::string dates;
  for (const auto& n : t.notices()) dates += n.title + "=" + *n.date + " ";
  EXPECT_EQ(dates, "a=17.05.2001 b=" + today + " c=06.05.2001 d=18.05.2001 e=2001-05-19 ");
}

TEST(Import, ACsvFromKoreanExcelIsStoredAsItsCp949) {
  Table t;
  // Raw CP949 bytes with a quoted field spanning CRLF; they are not valid UTF-8.
  const ImportResult r = t.import("title,bigo\r\n\x8C\x63,\"\x94\xEE\r\n\xB0\xA1\"\r\n", {Format::Csv, false, std::nullopt});
  EXPECT_STREQ(r.encoding, "CP949");
  tavrix::DbServer db = tavrix::gongDbOpen(t.dir.path());
  db.goTop();
  // TITLE is fixed width and blank-padded, so the two-byte character is followed by a blank.
  EXPECT_EQ(db.fieldGet("TITLE").text().substr(0, 3), "\x8C\x63 ");
  // The memo keeps the bytes, CRLF included, exactly as they were in the file.
  EXPECT_EQ(db.fieldGet("BIGO").text(), "\x94\xEE\r\n\xB0\xA1");
  db.close();
}

}  // namespace
}  // namespace gongdb

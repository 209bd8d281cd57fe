// Posting dates: reading them strictly, naming formats, and finding the
// format a table's notices use.
#include <gtest/gtest.h>

#include "gongdb/dates.h"

namespace gongdb {
namespace {

using tavrix::Date;
using tavrix::DateFormat;
using tavrix::DateOrder;

// kMdy and kDmySlash share '/', so "05/17/2001" reads only month first, while "05/06/2001" reads
// under both, as May 6 and as June 5.
const DateFormat kYmd{DateOrder::YearMonthDay, '-'};
const DateFormat kMdy{DateOrder::MonthDayYear, '/'};
const DateFormat kDmy{DateOrder::DayMonthYear, '.'};
const DateFormat kDmySlash{DateOrder::DayMonthYear, '/'};

// A case refuses a date by expecting nullopt. February 29 reads only in a leap year: 2000 reads,
// but 1900 and 2001 do not. Year 0, month 0 and month 13 are refused, as are a foreign separator,
// a two-digit year, a three-digit month, trailing text, a sign, an empty text and words.
// Surrounding blanks and one-digit months and days are accepted.
TEST(Dates, OnlyRealDaysInTheFormatRead) {
  struct Case {
    const char* text;
    DateFormat format;
    std::optional<Date> day;
  };
  const std::vector<Case> cases = {
      {"2001-05-17", kYmd, Date{2001, 5, 17}},
      {"  2001-5-7 ", kYmd, Date{2001, 5, 7}},
      {"05/17/2001", kMdy, Date{2001, 5, 17}},
      {"17.05.2001", kDmy, Date{2001, 5, 17}},
      {"2000-02-29", kYmd, Date{2000, 2, 29}},
      {"2001-02-29", kYmd, std::nullopt},
      {"1900-02-29", kYmd, std::nullopt},
      {"2001-04-31", kYmd, std::nullopt},
      {"2001-13-01", kYmd, std::nullopt},
      {"2001-00-10", kYmd, std::nullopt},
      {"0000-01-01", kYmd, std::nullopt},
      {"05/17/2001", kDmySlash, std::nullopt},  // no 17th month
      {"2001/05/17", kYmd, std::nullopt},       // another separator
      {"01-05-17", kYmd, std::nullopt},         // a two-digit year
      {"2001-005-17", kYmd, std::nullopt},
      {"2001-05-17-1", kYmd, std::nullopt},
      {"2001-+5-17", kYmd, std::nullopt},
      {"", kYmd, std::nullopt},
      {"\xEC\x96\xB4\xEC\xA0\x9C", kYmd, std::nullopt},  // "yesterday" in Korean
  };
  for (const auto& c : cases) {
    const auto got = readDate(c.text, c.format);
    // Presence is checked on its own, so both a wrong acceptance and a wrong refusal fail. The day
    // is compared only when both sides hold one.
    EXPECT_EQ(got.has_value(), c.day.has_value()) << c.text;
    if (got && c.day) {
      EXPECT_EQ(*got, *c.day) << c.text;
    }
  }
}

// A year-first date is taken with the table's separator, whatever the table's order. Anything else
// must read in the table's own order. The same "05/06/2001" is May 6 under kMdy and June 5 under
// kDmySlash, and it is refused under kYmd.
TEST(Dates, ExchangeFilesGiveDatesYearFirstOrInTheTablesFormat) {
  EXPECT_EQ(readExchangeDate("2001/05/17", kMdy), (Date{2001, 5, 17}));
  EXPECT_EQ(readExchangeDate("2001.05.17", kDmy), (Date{2001, 5, 17}));
  EXPECT_EQ(readExchangeDate("05/06/2001", kMdy), (Date{2001, 5, 6}));
  EXPECT_EQ(readExchangeDate("05/06/2001", kDmySlash), (Date{2001, 6, 5}));
  EXPECT_FALSE(readExchangeDate("17.05.2001", kMdy));
  EXPECT_FALSE(readExchangeDate("05/06/2001", kYmd));
}

TEST(Dates, FormatNamesReadAndWriteAlike) {
  for (const char* name : {"YYYY-MM-DD", "MM/DD/YYYY", "DD.MM.YYYY", "YYYY.MM.DD", "DD/MM/YYYY"}) {
    EXPECT_EQ(dateFormatName(parseDateFormatName(name)), name);
  }
  EXPECT_TRUE(sameDateFormat(parseDateFormatName("yyyy-mm-dd"), kYmd));
  // Refused names: no separators, a two-digit year, mixed separators, a digit or a blank as
  // separator, the year in the middle, and a field given twice.
  for (const char* bad : {"", "YYYYMMDD", "YY-MM-DD", "YYYY-MM/DD", "YYYY1MM1DD", "YYYY MM DD", "MM-YYYY-DD",
                          "DD-DD-YYYY"}) {
    EXPECT_THROW(parseDateFormatName(bad), std::runtime_error) << bad;
  }
}

// The expected format is the one under which the most dates read. In the fourth case only
// "17/06/2001" rules out month first, so day first wins 2 to 1. In the fifth, two dotted dates
// beat one year-first date and the junk.
TEST(Dates, TheFormatMostDatesReadInWinsAndTiesGoToThePreferredOne) {
  struct Case {
    const char* what;
    std::vector<std::string> dates;
    DateFormat preferred;
    std::optional<DateFormat> found;
  };
  const std::vector<Case> cases = {
      {"year first", {"2001-05-17", "2001-06-02 "}, kMdy, kYmd},
      {"either month or day first: the preferred", {"05/06/2001", "05/07/2001"}, kDmySlash, kDmySlash},
      {"either, and the preferred is neither: month first", {"05/06/2001", "05/07/2001"}, kYmd, kMdy},
      {"a 17 settles it for day first", {"05/06/2001", "17/06/2001"}, kMdy, kDmySlash},
      {"mixed: the majority", {"2001-05-17", "17.05.2001", "18.05.2001", "junk"}, kYmd, kDmy},
      {"nothing reads", {"junk", "", "13/13/2001"}, kMdy, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = formatOfDates(c.dates, c.preferred);
    // ASSERT stops at a presence mismatch, so a missing format is never dereferenced.
    ASSERT_EQ(got.has_value(), c.found.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(dateFormatName(*got), dateFormatName(*c.found)) << c.what;
    }
  }
}

}  // namespace
}  // namespace gongdb

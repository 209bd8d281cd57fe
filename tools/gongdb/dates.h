// Posting dates as the tool writes them into NYDATE and reads them from
// exchange files.
//
// A table keeps its dates in one short-date format: day, month and year in
// some order, month and day with two digits, the year with four, joined by
// one separator (2001-05-17, 05/17/2001, 17.05.2001). gongdb writes a table's
// dates in the format its notices already use, found by looking at them; a
// table without dated notices gets the board's own, from the locale.
// Exchange files give dates year first (2001-05-17, with "-", "/" or ".") or
// in the table's format; any other text is not a date.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"

namespace gongdb {

// "YYYY-MM-DD", "MM/DD/YYYY", "DD.MM.YYYY" and the like (letters in either
// case, any one separator that is no letter or digit); anything else is an
// error.
tavrix::DateFormat parseDateFormatName(std::string_view name);
std::string dateFormatName(const tavrix::DateFormat& f);
bool sameDateFormat(const tavrix::DateFormat& a, const tavrix::DateFormat& b);

// The day a text names in format `f`: month and day of one or two digits and
// a four-digit year, joined by f's separator, blanks around them ignored.
// Nothing when the text is not of that form or names no day of the calendar.
std::optional<tavrix::Date> readDate(std::string_view text, const tavrix::DateFormat& f);

// A date from an exchange file: year first (with "-", "/" or "."), or in
// `tableFormat`.
std::optional<tavrix::Date> readExchangeDate(std::string_view text, const tavrix::DateFormat& tableFormat);

// The format that most of `dates` read in; a date counts for every format it
// reads in (05/06/2001 for month first and for day first). Among formats
// counted as often, `preferred` first, then month-day-year, day-month-year,
// year-month-day. Nothing when no date reads in any format.
std::optional<tavrix::DateFormat> formatOfDates(const std::vector<std::string>& dates,
                                                const tavrix::DateFormat& preferred);

}  // namespace gongdb

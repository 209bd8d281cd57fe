/*
 * Reads and names the table's short-date formats, and works out which format a set of stored dates
 * uses. readDate does the work: it splits a trimmed text at exactly two separators and checks the
 * parts against the calendar. readExchangeDate calls it with year first before the table's format,
 * and formatOfDates calls it for each order on each sample date to count votes.
 */
#include "dates.h"

#include <map>
#include <stdexcept>
#include <utility>

#include "core/text.h"

namespace gongdb {

namespace {

using tavrix::Date;
using tavrix::DateFormat;
using tavrix::DateOrder;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Gregorian leap rule: 2000 and 2024 are leap years, 1900 is not. The month must be 1..12, because
// kDays is indexed without a check.
int daysIn(int month, int year) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// A group of `min`..`max` digits as a number; -1 when it is not one.
int digits(std::string_view s, std::size_t min, std::size_t max) {
  // At most four digits are ever asked for, so v cannot overflow; the -1 result fails every range
  // check in readDate.
  if (s.size() < min || s.size() > max) return -1;
  int v = 0;
  for (char c : s) {
    if (!isDigit(c)) return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Month-day-year, day-month-year, year-month-day: the order in which ties
// between formats are settled after the preferred one.
constexpr DateOrder kOrders[] = {DateOrder::MonthDayYear, DateOrder::DayMonthYear, DateOrder::YearMonthDay};

}  // namespace

bool sameDateFormat(const DateFormat& a, const DateFormat& b) {
  return a.order == b.order && a.separator == b.separator;
}

DateFormat parseDateFormatName(std::string_view name) {
  const std::string upper = tavrix::asciiUpper(name);
  const auto bad = [&]() -> DateFormat {
    throw std::runtime_error("unknown date format \"" + std::string(name) +
                             "\" (like YYYY-MM-DD, MM/DD/YYYY or DD.MM.YYYY)");
  };
  // All three accepted names have ten characters. The separator sits at position 4 after a leading
  // YYYY, else at position 2, and the exact comparisons below check the rest. Example: dd/mm/yyyy
  // becomes DD/MM/YYYY, separator '/', DayMonthYear.
  if (upper.size() != 10) return bad();
  const bool yearFirst = upper.compare(0, 4, "YYYY") == 0;
  const char sep = upper[yearFirst ? 4 : 2];
  // Only visible ASCII that is neither a letter nor a digit passes, so space, control bytes and
  // non-ASCII bytes are refused.
  if (isLetter(sep) || isDigit(sep) || static_cast<unsigned char>(sep) < 0x21 || static_cast<unsigned char>(sep) > 0x7E)
    return bad();
  const std::string s(1, sep);
  if (upper == "YYYY" + s + "MM" + s + "DD") return {DateOrder::YearMonthDay, sep};
  if (upper == "MM" + s + "DD" + s + "YYYY") return {DateOrder::MonthDayYear, sep};
  if (upper == "DD" + s + "MM" + s + "YYYY") return {DateOrder::DayMonthYear, sep};
  return bad();
}

std::string dateFormatName(const DateFormat& f) {
  const std::string s(1, f.separator);
  switch (f.order) {
    case DateOrder::YearMonthDay: return "YYYY" + s + "MM" + s + "DD";
    case DateOrder::DayMonthYear: return "DD" + s + "MM" + s + "YYYY";
    case DateOrder::MonthDayYear: break;
  }
  return "MM" + s + "DD" + s + "YYYY";
}

std::optional<Date> readDate(std::string_view text, const DateFormat& f) {
  const std::string t = tavrix::trimBlanks(text);
  const std::size_t a = t.find(f.separator);
  const std::size_t b = a == std::string::npos ? a : t.find(f.separator, a + 1);
  // Exactly two separators are required; one or three make the text no date.
  if (b == std::string::npos || t.find(f.separator, b + 1) != std::string::npos) return std::nullopt;
  const std::string_view parts[3] = {std::string_view(t).substr(0, a), std::string_view(t).substr(a + 1, b - a - 1),
                                     std::string_view(t).substr(b + 1)};
  Date d;
  switch (f.order) {
    case DateOrder::YearMonthDay:
      d = {digits(parts[0], 4, 4), digits(parts[1], 1, 2), digits(parts[2], 1, 2)};
      break;
    case DateOrder::MonthDayYear:
      d = {digits(parts[2], 4, 4), digits(parts[0], 1, 2), digits(parts[1], 1, 2)};
      break;
    case DateOrder::DayMonthYear:
      d = {digits(parts[2], 4, 4), digits(parts[1], 1, 2), digits(parts[0], 1, 2)};
      break;
  }
  // The month is checked against 1..12 before daysIn runs, and a -1 from digits fails here too.
  // Example: 02/29/2001 in MM/DD/YYYY gives day 29 > 28, so no date.
  if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysIn(d.month, d.year)) return std::nullopt;
  return d;
}

std::optional<Date> readExchangeDate(std::string_view text, const DateFormat& tableFormat) {
  // Year first is tried with each of the three separators before the table's format, so 2001/05/17
  // reads the same whatever the table uses.
  for (char sep : {'-', '/', '.'})
    if (auto d = readDate(text, {DateOrder::YearMonthDay, sep})) return d;
  return readDate(text, tableFormat);
}

std::optional<DateFormat> formatOfDates(const std::vector<std::string>& dates, const DateFormat& preferred) {
  // Votes per separator and order.
  std::map<std::pair<char, int>, long> votes;
  for (const auto& text : dates) {
    const std::string t = tavrix::trimBlanks(text);
    std::size_t at = 0;
    while (at < t.size() && isDigit(t[at])) ++at;
    if (at == 0 || at == t.size()) continue;
    for (DateOrder order : kOrders)
      if (readDate(t, {order, t[at]})) ++votes[{t[at], static_cast<int>(order)}];
  }
  std::optional<DateFormat> best;
  long bestVotes = 0;
  auto consider = [&](const DateFormat& f) {
    const auto it = votes.find({f.separator, static_cast<int>(f.order)});
    if (it != votes.end() && it->second > bestVotes) {
      best = f;
      bestVotes = it->second;
    }
  };
  // consider takes only strictly more votes, so the first of equally counted formats wins: the
  // preferred one, then kOrders, each order with its separators in ascending character order.
  // Example: 05/06/2001 alone with preferred DD.MM.YYYY gives one vote each to MM/DD/YYYY and
  // DD/MM/YYYY; the preferred has none, so MM/DD/YYYY wins.
  consider(preferred);
  for (DateOrder order : kOrders)
    for (const auto& [key, count] : votes)
      if (key.second == static_cast<int>(order)) consider({order, key.first});
  return best;
}

}  // namespace gongdb

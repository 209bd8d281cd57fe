/*
 * Reads, checks and appends notices in an open DbServer, and chooses the date format new notices
 * get. The functions move the table's order and current record as they go: order 1 for number
 * seeks and the newest notices, order 0 for a full walk. Callers cannot rely on the position
 * afterwards. The check functions only throw and appendNotice writes without checking, so checks
 * must run first for "nothing added" to hold.
 */
#include "notice_table.h"

#include <map>
#include <tuple>
#include <stdexcept>

#include "charset.h"
#include "core/text.h"
#include "dates.h"
#include "store/gong_table.h"

namespace gongdb {

using tavrix::Value;

namespace {

// How many of the newest live notices show a table's date format: enough to
// settle whether 05/06/2001 is month first, few enough to stay quick.
constexpr int kDatesLookedAt = 1000;

// The width of the table's field `name`; 0 when it has no such field.
int fieldWidth(const tavrix::DbServer& db, const std::string& name) {
  // Field numbers run from 1 to fieldCount; names match in any case.
  for (int i = 1; i <= db.fieldCount(); ++i) {
    const tavrix::FieldInfo f = db.dataField(i);
    if (tavrix::equalsIgnoringCase(f.name, name)) return f.length;
  }
  return 0;
}

}  // namespace

NoticeRecord currentNotice(const tavrix::DbServer& db) {
  NoticeRecord n;
  n.nyno = static_cast<long long>(db.fieldGet(tavrix::kNyno).number());
  const std::string where = "notice " + std::to_string(*n.nyno);
  // Trailing blanks are cut from the date and title, while the body is taken as stored. Each
  // label, such as "notice 12 title", names the notice for conversion errors.
  n.date = tableToUtf8(tavrix::trimTrailingBlanks(db.fieldGet(tavrix::kNydate).text()), where + " date");
  n.title = tableToUtf8(tavrix::trimTrailingBlanks(db.fieldGet(tavrix::kTitle).text()), where + " title");
  n.body = tableToUtf8(db.fieldGet(tavrix::kBigo).text(), where + " body");
  n.qty = static_cast<long long>(db.fieldGet(tavrix::kQty).number());
  return n;
}

long long highestLiveNumber(tavrix::DbServer& db) {
  db.setOrder(1);
  db.goBottom();
  return static_cast<long long>(db.fieldGet(tavrix::kNyno).number());
}

bool isLiveNumber(tavrix::DbServer& db, long long nyno) {
  db.setOrder(1);
  return db.seek(Value(static_cast<double>(nyno)));
}

DateChoice chooseDateFormat(tavrix::DbServer& db, const std::optional<tavrix::DateFormat>& given) {
  if (given) return {*given, "as given"};
  std::vector<std::string> dates;
  db.setOrder(1);
  db.goBottom();
  // Walks back from the bottom of order 1 over at most kDatesLookedAt records, stopping early at
  // either end.
  for (int i = 0; i < kDatesLookedAt && !db.eof() && !db.bof(); ++i, db.skip(-1))
    dates.push_back(db.fieldGet(tavrix::kNydate).text());
  // The raw texts go to formatOfDates, which trims them; tavrix::dateFormat() settles ties and is
  // also the fallback when no text reads as a date.
  if (auto f = formatOfDates(dates, tavrix::dateFormat())) return {*f, "as the table's notices have them"};
  return {tavrix::dateFormat(), "the board's, from the locale"};
}

void checkFits(const tavrix::DbServer& db, const std::string& field, long long highest) {
  const int width = fieldWidth(db, field);
  // Width counts digits: with width 5, 99999 fits and 100000 throws; a missing field (width 0)
  // passes.
  if (width > 0 && std::to_string(highest).size() > static_cast<std::size_t>(width))
    throw std::runtime_error(std::to_string(highest) + " does not fit the table's " + field + " field (" +
                             std::to_string(width) + " digits); nothing added");
}

void checkTextsFit(const tavrix::DbServer& db, const TableNotice& n, const std::string& where) {
  for (const auto& [field, text, what] : {std::tuple(tavrix::kTitle, &n.title, "title"),
                                          std::tuple(tavrix::kNydate, &n.date, "date")}) {
    const int width = fieldWidth(db, field);
    // Sizes are the byte lengths of the texts as given, compared with the field's width.
    if (width > 0 && text->size() > static_cast<std::size_t>(width))
      throw std::runtime_error(where + ": the " + what + " takes " + std::to_string(text->size()) +
                               " bytes in the table, more than its " + field + " field holds (" +
                               std::to_string(width) + "); nothing added");
  }
}

void appendNotice(tavrix::DbServer& db, const TableNotice& n) {
  db.append();
  db.fieldPut(tavrix::kNyno, Value(static_cast<double>(n.nyno)));
  db.fieldPut(tavrix::kNydate, Value(n.date));
  db.fieldPut(tavrix::kTitle, Value(n.title));
  db.fieldPut(tavrix::kBigo, Value(n.body));
  // An unset qty is not written, so the field keeps what append gave it.
  if (n.qty) db.fieldPut(tavrix::kQty, Value(static_cast<double>(*n.qty)));
}

std::vector<DuplicateNumber> duplicateLiveNumbers(tavrix::DbServer& db) {
  std::map<long long, std::vector<long>> holders;
  db.setOrder(0);
  for (db.goTop(); !db.eof(); db.skip(1))
    holders[static_cast<long long>(db.fieldGet(tavrix::kNyno).number())].push_back(db.recNo());
  std::vector<DuplicateNumber> out;
  // Record numbers are collected per notice number in walk order; the map yields the duplicates by
  // ascending number.
  for (auto& [nyno, records] : holders)
    if (records.size() > 1) out.push_back({nyno, std::move(records)});
  return out;
}

}  // namespace gongdb

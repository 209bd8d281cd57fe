/*
 * Fetches notice rows from the board table for the front-page box and one page of the board list.
 * Each fetcher takes the table with takeBoardTable and holds a read lock while it walks order 1
 * from a chosen record. It builds one NoticeRow per record from field positions looked up once,
 * then sorts the rows by number, highest first. It releases the lock before handing the table back
 * with keepBoardTable.
 */
#include "store/notice_list.h"

#include <algorithm>

#include "core/text.h"
#include "core/value.h"
#include "store/gong_table.h"

namespace tavrix {

namespace {

// The positions of the fields a row shows, looked up once per list.
struct RowFields {
  explicit RowFields(const DbServer& db)
      : nyno(db.fieldPosition(kNyno)), date(db.fieldPosition(kNydate)), title(db.fieldPosition(kTitle)),
        qty(db.fieldPosition(kQty)) {}
  int nyno, date, title, qty;
};

NoticeRow currentRow(const DbServer& db, const RowFields& f) {
  NoticeRow row;
  row.nyno = static_cast<long long>(db.fieldGet(f.nyno).number());
  row.date = db.fieldGet(f.date).text();
  row.title = db.fieldGet(f.title).text();
  row.views = static_cast<long long>(db.fieldGet(f.qty).number());
  return row;
}

void newestFirst(NoticeRows& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const NoticeRow& a, const NoticeRow& b) { return a.nyno > b.nyno; });
}

}  // namespace

// Whole pages of ten, plus one for a started page: 30 gives 3, and 25 gives 2 + 1 = 3. Anything up
// to 10, zero and negatives included, gives 1.
std::uint16_t pageCountFor(long long n) {
  if (n <= 10) return 1;
  return static_cast<std::uint16_t>(n % 10 == 0 ? n / 10 : n / 10 + 1);
}

NoticeRows gongData1() {
  NoticeRows rows;
  DbServer db = takeBoardTable();
  TableLock lock = db.readLock();
  const RowFields fields(db);
  db.setOrder(1);
  db.goBottom();
  // The record at the bottom is taken before any check. The walk stops when it reaches the start
  // of the order or once the row count passes 10, so it gives at most 11 rows.
  do {
    rows.push_back(currentRow(db, fields));
    db.skip(-1);
  } while (!db.bof() && rows.size() <= 10);
  newestFirst(rows);
  lock.release();
  keepBoardTable(std::move(db));
  return rows;
}

NoticeRows gongData2(std::uint16_t& pageCount, std::string_view pageText) {
  const std::uint16_t page =
      holdsOnlyWhitespace(pageText) ? 1 : static_cast<std::uint16_t>(leadingNumber(pageText));
  NoticeRows rows;
  DbServer db = takeBoardTable();
  TableLock lock = db.readLock();
  const RowFields fields(db);
  db.setOrder(1);
  db.goBottom();
  pageCount = pageCountFor(static_cast<long long>(db.fieldGet(fields.nyno).number()));
  const std::uint16_t range = static_cast<std::uint16_t>(pageCount - page + 1);
  if (pageCount == 1) {
    db.goTop();
  } else {
    // With 3 pages, page 1 gives range 3, so the seek starts at 21 and the loop below keeps
    // records numbered up to 30. A soft seek lands on the next higher number when 21 is gone.
    const long long first = static_cast<long long>(static_cast<std::uint16_t>(range - 1)) * 10 + 1;
    db.seek(Value(first), true);
  }
  const long long last = static_cast<long long>(range) * 10;
  do {
    rows.push_back(currentRow(db, fields));
    db.skip(1);
  } while (!db.eof() && db.fieldGet(fields.nyno).number() <= last);
  newestFirst(rows);
  lock.release();
  keepBoardTable(std::move(db));
  return rows;
}

}  // namespace tavrix

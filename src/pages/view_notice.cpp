#include "pages/view_notice.h"

#include "core/error.h"
#include "core/text.h"
#include "core/value.h"
#include "store/gong_table.h"

namespace tavrix {

StoredNotice readStored(const DbServer& db) {
  StoredNotice stored;
  stored.number = static_cast<long long>(db.fieldGet(kNyno).number());
  stored.record = db.recNo();
  stored.date = db.fieldGet(kNydate).text();
  stored.title = db.fieldGet(kTitle).text();
  stored.body = db.fieldGet(kBigo).text();
  return stored;
}

namespace {

bool holdsNotice(const DbServer& db, const StoredNotice& stored) {
  return !db.eof() && !db.deleted() && static_cast<long long>(db.fieldGet(kNyno).number()) == stored.number;
}

}  // namespace

void countView(DbServer& db, const StoredNotice& stored) {
  TableLock lock = db.lock();
  // The record as it stands under this lock: other views may have counted
  // it since it was read, an administrator may have deleted it, and a table
  // packed meanwhile holds another notice there or none.
  if (db.recNo() == stored.record && stored.record <= db.recordCount()) db.skip(0);
  if (db.recNo() != stored.record || !holdsNotice(db, stored)) {
    if (!db.seek(Value(stored.number)) || !holdsNotice(db, stored)) return;
  }
  // A counter already at the largest value its field holds (a table from
  // another tool may have a narrow one) stays there.
  try {
    db.fieldPut(kQty, Value(db.fieldGet(kQty).number() + 1));
  } catch (const Error& e) {
    if (e.genCode != static_cast<std::uint32_t>(GenCode::DataWidth)) throw;
  }
  lock.release();
}

ShownNotice shownNotice(const StoredNotice& stored) {
  ShownNotice shown;
  shown.number = fourWide(stored.number);
  shown.date = trimTrailingBlanks(stored.date);
  shown.title = trimTrailingBlanks(stored.title);
  shown.body = crlfToBr(stored.body);
  return shown;
}

}  // namespace tavrix

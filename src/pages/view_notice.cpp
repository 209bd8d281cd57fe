#include "pages/view_notice.h"

#include "core/error.h"
#include "core/text.h"
#include "core/value.h"
#include "store/gong_table.h"

namespace tavrix {

StoredNotice readAndCount(DbServer& db, ViewMode mode) {
  StoredNotice stored;
  stored.number = static_cast<long long>(db.fieldGet(kNyno).number());
  stored.date = db.fieldGet(kNydate).text();
  stored.title = db.fieldGet(kTitle).text();
  stored.body = db.fieldGet(kBigo).text();
  if (mode != ViewMode::Confirm) {
    // A counter already at the largest value its field holds (a table from
    // another tool may have a narrow one) stays there; the notice is shown.
    try {
      db.fieldPut(kQty, Value(db.fieldGet(kQty).number() + 1));
    } catch (const Error& e) {
      if (e.genCode != static_cast<std::uint32_t>(GenCode::DataWidth)) throw;
    }
  }
  return stored;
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

#include "pages/view_notice.h"

#include "core/error.h"
#include "core/text.h"
#include "core/value.h"
#include "store/gong_table.h"

namespace tavrix {

ShownNotice showAndCount(DbServer& db, ViewMode mode) {
  ShownNotice shown;
  shown.number = fourWide(static_cast<long long>(db.fieldGet(kNyno).number()));
  shown.date = trimTrailingBlanks(db.fieldGet(kNydate).text());
  shown.title = trimTrailingBlanks(db.fieldGet(kTitle).text());
  shown.body = crlfToBr(db.fieldGet(kBigo).text());
  if (mode != ViewMode::Confirm) {
    // A counter already at the largest value its field holds (a table from
    // another tool may have a narrow one) stays there; the notice is shown.
    try {
      db.fieldPut(kQty, Value(db.fieldGet(kQty).number() + 1));
    } catch (const Error& e) {
      if (e.genCode != static_cast<std::uint32_t>(GenCode::DataWidth)) throw;
    }
  }
  return shown;
}

}  // namespace tavrix

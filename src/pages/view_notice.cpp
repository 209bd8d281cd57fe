#include "pages/view_notice.h"

#include <array>
#include <cstdint>
#include <memory>

#include "core/error.h"
#include "core/text.h"
#include "core/value.h"
#include "store/gong_table.h"

namespace tavrix {

namespace {

// What was read for one address, and the content mark it was read under.
struct KeptView {
  std::string address;
  std::uint64_t mark = 0;  // 0: nothing kept here
  std::shared_ptr<const ViewRead> read;
};

// The last few addresses viewed, taken in turn. Notices with long bodies
// are not kept, so what is kept stays small.
constexpr std::size_t kKeptViews = 8;
constexpr std::size_t kLongestKeptBody = 64 * 1024;
std::array<KeptView, kKeptViews> gKept;
std::size_t gNextKept = 0;

KeptView* keptFor(const std::string& address) {
  for (auto& k : gKept)
    if (k.mark != 0 && k.address == address) return &k;
  return nullptr;
}

void keep(const std::string& address, std::uint64_t mark, std::shared_ptr<const ViewRead> read) {
  KeptView* k = keptFor(address);
  if (read->notice && read->notice->body.size() > kLongestKeptBody) {
    if (k) k->mark = 0;
    return;
  }
  if (!k) {
    k = &gKept[gNextKept];
    gNextKept = (gNextKept + 1) % kKeptViews;
  }
  k->address = address;
  k->mark = mark;
  k->read = std::move(read);
}

ShownNotice shownNotice(const StoredNotice& stored) {
  ShownNotice shown;
  shown.number = fourWide(stored.number);
  shown.date = trimTrailingBlanks(stored.date);
  shown.title = trimTrailingBlanks(stored.title);
  shown.body = crlfToBr(stored.body);
  return shown;
}

bool holdsNotice(const DbServer& db, const StoredNotice& stored) {
  return !db.eof() && !db.deleted() && static_cast<long long>(db.fieldGet(kNyno).number()) == stored.number;
}

// One more on the notice's counter; the caller holds the exclusive lock, so
// the counter is read and written back as one step and views made at the
// same moment are all counted.
void countUnderLock(DbServer& db, const StoredNotice& stored) {
  db.go(stored.record);
  if (!holdsNotice(db, stored)) {
    if (!db.seek(Value(stored.number)) || !holdsNotice(db, stored)) return;
  }
  // A counter already at the largest value its field holds (a table from
  // another tool may have a narrow one) stays there.
  try {
    db.fieldPut(kQty, Value(db.fieldGet(kQty).number() + 1));
  } catch (const Error& e) {
    if (e.genCode != static_cast<std::uint32_t>(GenCode::DataWidth)) throw;
  }
}

}  // namespace

StoredNotice readStored(const DbServer& db) {
  StoredNotice stored;
  stored.number = static_cast<long long>(db.fieldGet(kNyno).number());
  stored.record = db.recNo();
  stored.date = db.fieldGet(kNydate).text();
  stored.title = db.fieldGet(kTitle).text();
  stored.body = db.fieldGet(kBigo).text();
  return stored;
}

void countView(DbServer& db, const StoredNotice& stored) {
  TableLock lock = db.lock();
  countUnderLock(db, stored);
  lock.release();
}

std::shared_ptr<const ViewRead> readView(DbServer& db, const std::string& address, bool counted,
                                         const std::function<void(DbServer&, ViewRead&)>& read) {
  if (counted) {
    if (const KeptView* k = keptFor(address)) {
      TableLock lock = db.lock();
      if (db.contentMark() == k->mark) {
        std::shared_ptr<const ViewRead> kept = k->read;
        if (kept->notice) countUnderLock(db, *kept->notice);
        lock.release();
        return kept;
      }
      lock.release();
    }
  }
  auto r = std::make_shared<ViewRead>();
  TableLock lock = db.readLock();
  read(db, *r);
  const std::uint64_t mark = db.contentMark();
  lock.release();
  if (r->notice) r->shown = shownNotice(*r->notice);
  if (!counted) return r;
  keep(address, mark, r);
  if (r->notice) countView(db, *r->notice);
  return r;
}

}  // namespace tavrix

// Moving through a table: in record-number order (order 0) or in the order
// of an attached index, past records marked deleted when they are hidden.
//
// A move from the current record starts where the last move left the
// index, kept as a cursor with the blocks on its path, as long as the
// journal's index change counter shows that no index changed since; otherwise it
// finds the current record's entry again by its key and record number. An
// index entry whose record does not hold the entry's key means the index is
// out of step with its table: that is reported, never walked past.
#include "store/db_impl.h"

namespace tavrix {

using store::fail;

void DbServer::Impl::checkRecordNumber(const store::NdxIndex& ndx, std::uint32_t r) const {
  if (r == 0 || r > table.recordCount())
    fail(GenCode::Corruption, "read index",
         "index entry refers to record " + std::to_string(r) + " beyond the table", ndx.path());
}

bool DbServer::Impl::visible(std::uint32_t r, std::string& rec) {
  table.readRecordInto(r, rec);
  return !(store::hidingDeleted() && rec[0] == '*');
}

// Whether the record an index entry names is visible, reading it into
// `rec`. A record whose key is not the entry's means the index is out of
// step with its table: it must not be used.
bool DbServer::Impl::entryVisible(const store::NdxIndex::Cursor& c, std::string& rec) {
  const store::AttachedIndex& a = ordered();
  checkRecordNumber(a.ndx, c.recNo());
  const bool shown = visible(c.recNo(), rec);
  if (!a.key.holds(rec, c.key()))
    fail(GenCode::Corruption, "read index",
         "index entry for record " + std::to_string(c.recNo()) + " does not hold the record's key", a.ndx.path());
  return shown;
}

bool DbServer::Impl::forwardVisible(store::NdxIndex::Cursor& c, std::string& rec) {
  for (; c.valid(); c.next())
    if (entryVisible(c, rec)) return true;
  return false;
}

bool DbServer::Impl::backwardVisible(store::NdxIndex::Cursor& c, std::string& rec) {
  for (; c.valid(); c.prev())
    if (entryVisible(c, rec)) return true;
  return false;
}

void DbServer::Impl::remember(store::NdxIndex::Cursor&& c) {
  cursor = std::move(c);
  cursorIndexChanges = state.indexChanges;
}

// A cursor on the current record's entry in the current order (`here`), or,
// when the entry is gone, on the first entry after where it was.
store::NdxIndex::Cursor DbServer::Impl::current(store::AttachedIndex& a, bool& here) {
  if (cursor && cursorIndexChanges == state.indexChanges && cursor->valid()) {
    store::NdxIndex::Cursor c = std::move(*cursor);
    cursor.reset();
    if (c.recNo() == recNo && c.key() == posKey) {
      here = true;
      return c;
    }
  }
  store::NdxIndex::Cursor c = a.ndx.find(posKey, recNo);
  here = c.valid() && c.recNo() == recNo && store::compareKeys(a.ndx.numeric(), c.key(), posKey) == 0;
  return c;
}

void DbServer::Impl::setCurrent(std::uint32_t r, std::string rec) {
  recNo = r;
  record = std::move(rec);
  posKey = order ? ordered().key.of(record) : std::string();
  eof = false;
}

// The record of the cursor's entry becomes current. Its position key is the
// entry's key, not one made from the record: in an index out of step with
// its table the two differ, and finding the record again by the record's
// key could land elsewhere and walk in circles; by the entry's key every
// step goes on from where the last one ended.
void DbServer::Impl::setAt(store::NdxIndex::Cursor&& c, std::string rec) {
  recNo = c.recNo();
  posKey = c.key();
  record = std::move(rec);
  eof = false;
  remember(std::move(c));
}

void DbServer::Impl::setNone() {
  cursor.reset();
  recNo = 0;
  record = table.blankRecord();
  posKey.clear();
  eof = true;
}

// The first (top) or last visible record of the order; none: BOF and EOF.
void DbServer::Impl::positionEnd(bool top) {
  std::string rec;
  bof = false;
  if (order == 0) {
    const std::uint32_t count = table.recordCount();
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t r = top ? i + 1 : count - i;
      if (visible(r, rec)) return setCurrent(r, std::move(rec));
    }
  } else {
    store::AttachedIndex& a = use(static_cast<std::size_t>(order - 1));
    auto c = top ? a.ndx.first() : a.ndx.last();
    if (top ? forwardVisible(c, rec) : backwardVisible(c, rec)) return setAt(std::move(c), std::move(rec));
  }
  setNone();
  bof = true;
}

void DbServer::Impl::stepForward(long n) {
  std::string rec;
  if (order == 0) {
    std::uint32_t r = recNo;
    const std::uint32_t count = table.recordCount();
    for (long i = 0; i < n; ++i) {
      do {
        if (++r > count) return setNone();
      } while (!visible(r, rec));
    }
    return setCurrent(r, std::move(rec));
  }
  store::AttachedIndex& a = use(static_cast<std::size_t>(order - 1));
  bool here = false;
  auto c = current(a, here);
  for (long i = 0; i < n; ++i) {
    if (i > 0 || here) c.next();
    if (!forwardVisible(c, rec)) return setNone();
  }
  setAt(std::move(c), std::move(rec));
}

void DbServer::Impl::stepBackward(long n) {
  std::string rec;
  if (order == 0) {
    std::uint32_t r = recNo;
    for (long i = 0; i < n; ++i) {
      do {
        if (--r == 0) {
          positionEnd(true);
          bof = true;
          return;
        }
      } while (!visible(r, rec));
    }
    return setCurrent(r, std::move(rec));
  }
  store::AttachedIndex& a = use(static_cast<std::size_t>(order - 1));
  bool here = false;
  auto c = current(a, here);
  if (c.valid()) c.prev();
  else c = a.ndx.last();
  for (long i = 0; i < n; ++i) {
    if (i > 0) c.prev();
    if (!backwardVisible(c, rec)) {
      positionEnd(true);
      bof = true;
      return;
    }
  }
  setAt(std::move(c), std::move(rec));
}

bool DbServer::Impl::seek(const std::string& k, bool soft) {
  store::AttachedIndex& a = use(static_cast<std::size_t>(order - 1));
  bof = false;
  auto c = a.ndx.lowerBound(k);
  std::string rec;
  if (forwardVisible(c, rec)) {
    const bool found = store::compareKeys(a.ndx.numeric(), c.key(), k) == 0;
    if (found || soft) {
      setAt(std::move(c), std::move(rec));
      return found;
    }
  }
  setNone();
  return false;
}

}  // namespace tavrix

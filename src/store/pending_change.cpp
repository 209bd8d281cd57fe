// The changes an opening collects: fieldPut() on the current record, a new
// record from append(), the deletion mark from deleteRecord(). They are
// written as one change when the opening moves, deletes, commits, closes or
// lets its TableLock go: the record with its memo texts and its index
// entries, through the journal (locking_and_recovery.cpp says how).
//
// A change is durable (its journal entry synced before it is applied) unless
// it only changes numbers of an existing record: a view counted may be lost
// to a power cut, a notice may not. A view counted is written straight into
// the record (locking_and_recovery.cpp says when that is safe).
#include "core/value.h"
#include "store/db_impl.h"

namespace tavrix {

using store::FieldDesc;
using store::Journal;
using store::LockKind;
using store::fail;

const FieldDesc& DbServer::Impl::field(std::string_view name) const {
  const int i = table.fieldIndex(name);
  if (i < 0) fail(GenCode::NoField, "field access", "no field named " + std::string(name), table.path());
  return table.fields()[static_cast<std::size_t>(i)];
}

Value DbServer::Impl::value(std::size_t i) {
  const FieldDesc& f = table.fields()[i];
  const std::string_view raw = std::string_view(record).substr(f.offset, f.length);
  if (f.type != 'M') return store::decodeField(f, raw);
  if (auto it = pendingMemo.find(i); it != pendingMemo.end()) return Value(it->second);
  const long long block = leadingNumber(raw);
  if (block <= 0 || !memo) return Value(std::string());
  // No lock needed: memo blocks are never rewritten (memo_file.h).
  return Value(memo->read(static_cast<std::uint32_t>(block)));
}

// Forgets unwritten changes; the opening is left without a current record.
void DbServer::Impl::dropPending() {
  if (dirty) setNone();
  dirty = isNew = markChanged = false;
  changed.assign(changed.size(), false);
  pendingMemo.clear();
}

void DbServer::Impl::flush() {
  if (!dirty) return;
  try {
    store::OperationGuard g(*this, LockKind::Exclusive);
    const bool straight = batch && isNew;  // a batch's record goes straight to the files
    std::string old;
    std::string rec = record;
    if (!isNew) {
      old = table.readRecord(recNo);
      rec = old;
      for (std::size_t i = 0; i < changed.size(); ++i) {
        const FieldDesc& f = table.fields()[i];
        if (changed[i] && f.type != 'M') rec.replace(f.offset, f.length, record, f.offset, f.length);
      }
      if (markChanged) rec[0] = record[0];
    }
    std::vector<Journal::Change> changes;
    std::uint32_t next = 0;
    for (const auto& [i, text] : pendingMemo) {
      const FieldDesc& f = table.fields()[i];
      std::string digits(f.length, ' ');
      if (!text.empty()) {
        if (!memo) fail(GenCode::Open, "field put", "table has no memo file", table.path());
        if (!next) next = straight ? batchMemoNext : memo->nextFree();
        const std::string n = std::to_string(next);
        if (n.size() > digits.size()) fail(GenCode::DataWidth, "field put", "memo block number too wide", table.path());
        digits.replace(digits.size() - n.size(), n.size(), n);
        const std::string blocks = store::MemoFile::blocksFor(text);
        const std::uint64_t at = static_cast<std::uint64_t>(next) * store::MemoFile::kBlockSize;
        if (straight) memo->file().writeAt(at, blocks);
        else changes.push_back({Journal::Target::Memo, at, blocks});
        next += static_cast<std::uint32_t>(blocks.size() / store::MemoFile::kBlockSize);
      }
      rec.replace(f.offset, digits.size(), digits);
    }
    if (next) {
      if (straight) batchMemoNext = next;
      else changes.push_back({Journal::Target::Memo, 0, store::MemoFile::nextFreeBytes(next)});
    }
    std::vector<store::IndexEdit> edits;
    // A record changed only in fields no key reads keeps its index entries.
    const auto keyChanges = [&](const store::IndexKey& key) {
      if (isNew || !pendingMemo.empty()) return true;
      for (std::size_t i = 0; i < changed.size(); ++i) {
        const FieldDesc& f = table.fields()[i];
        if (changed[i] && key.reads(f.offset, f.length)) return true;
      }
      return false;
    };
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      if (!keyChanges(indexes[i].key)) continue;
      std::string key = indexes[i].key.of(rec);
      if (isNew) edits.push_back({i, std::nullopt, std::move(key)});
      else if (std::string was = indexes[i].key.of(old); was != key) edits.push_back({i, std::move(was), std::move(key)});
    }
    if (straight) {
      recNo = table.appendUncounted(rec);
      for (const auto& e : edits) use(e.index).ndx.insert(e.newKey, recNo);
    } else if (isNew) {
      recNo = table.countedRecords() + 1;
      changes.push_back({Journal::Target::Table, table.recordOffset(recNo), rec + '\x1A'});
      changes.push_back({Journal::Target::Table, store::DbfTable::kCountBytesAt, store::DbfTable::countBytes(recNo)});
      commitChange(changes, edits, recNo, recNo, true);
    } else {
      bool numbersOnly = !markChanged && pendingMemo.empty();
      for (std::size_t i = 0; i < changed.size(); ++i) {
        const char t = table.fields()[i].type;
        if (changed[i] && t != 'N' && t != 'F') numbersOnly = false;
      }
      const std::uint64_t at = table.recordOffset(recNo);
      if (numbersOnly) {
        for (std::size_t i = 0; i < changed.size(); ++i) {
          const FieldDesc& f = table.fields()[i];
          if (changed[i]) changes.push_back({Journal::Target::Table, at + f.offset, rec.substr(f.offset, f.length)});
        }
      } else {
        changes.push_back({Journal::Target::Table, at, rec});
      }
      if (numbersOnly) writeNumbers(changes, edits, recNo);
      else commitChange(changes, edits, recNo, std::nullopt, true);
    }
    cursor.reset();
    isNew = dirty = markChanged = false;
    changed.assign(changed.size(), false);
    pendingMemo.clear();
    setCurrent(recNo, std::move(rec));
  } catch (...) {
    dropPending();
    throw;
  }
}

}  // namespace tavrix

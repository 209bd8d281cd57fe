// The record server's lock, journal and recovery protocol.
//
// Locks. The table's locks are bytes of its journal file (journal.h), taken
// as open-file-description locks. Every opening holds the open byte for its
// life: shared, or exclusive for an exclusive opening. Every operation holds
// the operation byte: shared to read, exclusive to change anything; a
// TableLock holds it exclusively across several operations (a new notice's
// number through its append; a counter read through its write), or shared
// across a run of reads (a page: one lock, one read of the state). Nothing
// but the table files is ever locked, so there is nothing to deadlock on;
// a second opening in the same process that would wait for the first one's
// TableLock fails instead.
//
// What every operation does first, under its lock: it reads the journal's
// state block and the table's record count (two reads). If the state says
// the files were replaced by new ones (a pack), it reopens them by name and
// starts again. If anything needs repair (below), it trades its lock for
// the exclusive one, repairs, and goes on.
//
// A change: one record with its memo texts (a new notice, an edit, a
// deletion, a view counted). Under the exclusive lock:
//   1. the state block gets the flag kWriting, this boot as the boot of
//      unsynced table writes, and the mark "being changed" on every index
//      whose entries change;
//   2. one redo entry with every table and memo byte of the change is
//      written after the last entry;
//   3. the journal is synced (the one sync of a durable change), except for
//      a change of numbers only, which is not synced (commit() syncs it when
//      asked);
//   4. the bytes are written to the table and memo files, then the index
//      entries are changed;
//   5. the state block loses the flag and the marks, counts the entry as
//      applied, notes the record count each changed index covers, and
//      raises the change counter, and the index change counter when an
//      index changed: other openings keep index blocks they read (and their
//      place in an index) while it stands still.
// A view counted, the commonest change, skips all of this when its bytes
// lie inside one 512-byte disk sector: they are written straight into the
// record, where a kill leaves them whole or absent and a power cut old or
// new (writeNumbers). No entry holds them, so such a write whose bytes an
// entry of the epoch writes (a notice added or edited, then viewed) first
// syncs the table and memo files and starts an epoch without entries: no
// entry is ever applied again over a counter written in place.
//
// A writer killed anywhere leaves a state the next operation of any
// opening completes (the entry is applied again: the same bytes twice are
// the bytes once) or discards (an entry not whole was never answered). When
// the entries have grown past kJournalCapacity, a change first syncs the
// table and memo files and starts the entries again under a new epoch
// (startEpoch says where): three syncs in all, the most any change makes.
//
// A batch (lockForBatch: an import, a seed) appends its records and memos
// straight to the files, beyond what the table's header counts and the
// memo's header gives out, while every attached index carries its mark. At
// its commit the table and memo files are synced, and one entry under a new
// epoch counts the records and gives out the memo blocks; the
// journal is synced and the entry applied. A batch cut short before that
// sync is lost whole: recovery cuts the files back.
//
// Indexes are derived from the table, and no change syncs them. The state
// block names the boot during which index blocks were written; an
// operation in a later boot (after a power cut, or any restart) rebuilds
// every index, as their blocks on the disk may be any mixture. The first
// time in a boot that index blocks are to be written, the state naming
// this boot is synced first.
//
// Repair, under the exclusive lock, in this order; each step is done again
// by the next opening when it is cut short:
//   a. kReplacing: a replacement of the files cut short after its commit is
//      finished (replace_files.cpp), and the files are opened again;
//   b. kWriting: the entry after the last applied one is applied when it is
//      whole, and forgotten when it is not;
//   c. table or memo bytes written during an earlier boot: every entry of
//      the epoch is applied again in order, the files are synced, and the
//      entries start again under a new epoch (before d: after a power cut
//      the state may count a batch's entry as applied while the header
//      bytes it wrote were lost);
//   d. kBatch: the table and memo files are cut back to what the headers
//      count (so that readers which read a table to its end-of-file mark see
//      no record a batch left uncounted); the batch's marks then make its
//      indexes rebuilt;
//   e. index blocks written during an earlier boot: every attached index is
//      rebuilt, and the state forgets the indexes this opening has not
//      attached, so that whoever attaches one rebuilds it;
//   f. an attached index marked as being changed, unknown to the state, or
//      covering more records than the table has is rebuilt; one covering
//      fewer (another tool, one that keeps no indexes, appended records)
//      gets the entries it lacks.
#include <algorithm>
#include <cstring>

#include "store/coding.h"
#include "store/db_impl.h"
#include "store/replace_files.h"

namespace tavrix {

using store::AttachedIndex;
using store::Journal;
using store::LockKind;
using store::fail;

namespace {

// Entries start again under a new epoch once an epoch's reach this far.
constexpr std::uint64_t kJournalCapacity = 1024 * 1024;

// Explicit table locks held in this process, by journal file: an opening
// that waited for one of them would wait for itself.
std::map<store::FileId, const void*>& heldTableLocks() {
  static std::map<store::FileId, const void*> held;
  return held;
}

bool isZero(const store::BootId& id) {
  return std::all_of(id.begin(), id.end(), [](unsigned char c) { return c == 0; });
}

// Whether bytes written at `offset` can be torn by a power cut: they span
// two disk sectors.
bool spansSectors(std::uint64_t offset, std::size_t size) {
  return size > 0 && offset / 512 != (offset + size - 1) / 512;
}

}  // namespace

void DbServer::Impl::takeOpenLock() {
  const auto st = journal.file().stat();
  identity = {st.device, st.inode};
  const auto t = table.file().stat();
  tableIdentity = {t.device, t.inode};
  if (!journal.file().lock(Journal::kOpenLockByte, exclusive ? LockKind::Exclusive : LockKind::Shared, false))
    fail(GenCode::Lock, "open",
         exclusive ? "table is in use by another opening" : "table is opened exclusively by another opening",
         table.path());
}

const store::BootId& DbServer::Impl::currentBoot() {
  if (!boot) boot = store::fileLayer().bootId();
  return *boot;
}

bool DbServer::Impl::fromEarlierBoot(const store::BootId& id) { return !isZero(id) && id != currentBoot(); }

void DbServer::Impl::unlockQuietly() noexcept {
  try {
    journal.file().unlock(Journal::kOperationLockByte);
  } catch (...) {
    // The lock goes with the file at the latest; nothing better to do here.
  }
  held = Held::None;
}

// Takes the operation lock and reads the state and the record count; files
// replaced meanwhile are opened again by name first.
void DbServer::Impl::lockAndRead(LockKind kind) {
  for (int attempt = 0;; ++attempt) {
    journal.file().lock(Journal::kOperationLockByte, kind, true);
    held = kind == LockKind::Shared ? Held::Shared : Held::Exclusive;
    bool replaced = false;
    try {
      state = journal.readState();
      replaced = (state.flags & Journal::kReplaced) != 0;
      if (!replaced) {
        // Every change any opening makes changes the state block: while it
        // is the block this opening last saw, the records it kept and the
        // record count it read are still the table's. A writer reads the
        // count again all the same (another tool may have appended records).
        const bool unchanged = keptState && *keptState == state.bytes;
        if (!unchanged || kind == LockKind::Exclusive) {
          if (!unchanged) {
            if (!keptState ||
                !std::equal(state.bytes.begin(), state.bytes.begin() + Journal::kInPlaceAt, keptState->begin()))
              contentChanged();
            forgetChangedRecords();
          }
          // Until the journal's entries are applied again, the table's count
          // may reach beyond the records a power cut left on the disk.
          table.allowCountBeyondEnd((state.flags & (Journal::kWriting | Journal::kBatch)) ||
                                    fromEarlierBoot(state.dataBoot));
          const std::uint32_t count = table.recordCount();
          if (table.refresh() != count) contentChanged();
          keptState = state.bytes;
        }
        if (state.indexChanges != seenIndexChanges) {
          for (auto& a : indexes) a.fresh = false;
          seenIndexChanges = state.indexChanges;
        }
        return;
      }
    } catch (...) {
      unlockQuietly();
      throw;
    }
    unlockQuietly();
    if (attempt > 8) fail(GenCode::Open, "open", "the table's files keep being replaced", table.path());
    reopen();
  }
}

void DbServer::Impl::acquire(LockKind kind) {
  auto& held_ = heldTableLocks();
  if (auto it = held_.find(identity); it != held_.end() && it->second != this)
    fail(GenCode::Lock, "lock", "the table is locked by another opening in this process", table.path());
  lockAndRead(kind);
  for (int round = 0; needsRepair(); ++round) {
    if (round > 4) {
      unlockQuietly();
      fail(GenCode::Corruption, "repair", "the table still needs repair after repairing it", table.path());
    }
    if (held == Held::Shared) {
      unlockQuietly();
      lockAndRead(LockKind::Exclusive);
    }
    try {
      if (needsRepair()) repair();
    } catch (...) {
      unlockQuietly();
      throw;
    }
    if (kind == LockKind::Shared) {
      unlockQuietly();
      lockAndRead(LockKind::Shared);
    }
  }
}

void DbServer::Impl::release(bool failed) noexcept {
  if (failed) table.dropUncounted();
  unlockQuietly();
}

// Files replaced by new ones (state flag kReplaced) are opened again by
// name, with the same indexes attached; the position is lost.
void DbServer::Impl::reopen() {
  contentChanged();
  std::vector<std::string> paths;
  for (const auto& a : indexes) paths.push_back(a.path);
  cursor.reset();
  indexes.clear();
  memo.reset();
  journal = store::Journal(base + ".jnl");
  table = store::DbfTable(base + ".dbf", true);
  if (table.hasMemoFields()) memo.emplace(base + ".dbt");
  takeOpenLock();
  for (const auto& path : paths) {
    store::NdxIndex ndx(path);
    store::IndexKey key(ndx.expression(), table, path);
    const auto slash = path.rfind('/');
    indexes.push_back(AttachedIndex{path, std::move(ndx), std::move(key),
                                    slash == std::string::npos ? path : path.substr(slash + 1)});
  }
  seenIndexChanges.reset();
  keptState.reset();
  setNone();
}

bool DbServer::Impl::needsRepair() {
  if (state.flags & (Journal::kWriting | Journal::kReplacing | Journal::kBatch)) return true;
  if (fromEarlierBoot(state.dataBoot) || fromEarlierBoot(state.indexBoot)) return true;
  for (const auto& a : indexes) {
    const Journal::Slot* s = state.slot(a.slot);
    if (!s || s->health != Journal::Health::Sound || s->covered != table.countedRecords()) return true;
  }
  return false;
}

void DbServer::Impl::apply(const std::vector<Journal::Change>& changes) {
  table.forgetRecords();
  for (const auto& c : changes) {
    if (c.target == Journal::Target::Memo) {
      if (!memo) fail(GenCode::Corruption, "apply journal", "a memo change for a table without memo", journal.path());
      memo->file().writeAt(c.offset, c.bytes);
    } else {
      table.file().writeAt(c.offset, c.bytes);
    }
  }
}

void DbServer::Impl::repair() {
  contentChanged();
  if (state.flags & Journal::kReplacing) {
    store::finishReplacement(base, state);
    state.flags = (state.flags & ~Journal::kReplacing) | Journal::kReplaced;
    journal.writeState(state);
    unlockQuietly();
    reopen();
    lockAndRead(LockKind::Exclusive);
    if (!needsRepair()) return;
  }
  if (state.flags & Journal::kWriting) {
    if (auto e = journal.entryAt(state.next, state.epoch, state.sequence + 1)) {
      apply(e->changes);
      state.sequence = e->sequence;
      state.next = e->end;
      table.refresh();
    }
    state.flags &= ~Journal::kWriting;
    journal.writeState(state);
  }
  if (fromEarlierBoot(state.dataBoot)) {
    for (const auto& e : journal.allEntries(state)) {
      apply(e.changes);
      state.sequence = std::max(state.sequence, e.sequence);
    }
    table.file().sync();
    if (memo) memo->file().sync();
    ++state.epoch;
    state.first = state.next = Journal::kStateSize;
    state.dataBoot = {};
    journal.writeState(state);
    journal.file().sync();
    table.refresh();
  }
  if (state.flags & Journal::kBatch) {
    table.cutAfterCounted();
    if (memo) {
      const std::uint64_t end = static_cast<std::uint64_t>(memo->nextFree()) * store::MemoFile::kBlockSize;
      if (memo->file().size() > end) memo->file().truncate(end);
    }
    state.flags &= ~Journal::kBatch;
    journal.writeState(state);
  }
  table.allowCountBeyondEnd(false);
  table.refresh();
  repairIndexes();
}

void DbServer::Impl::repairIndexes() {
  const bool all = fromEarlierBoot(state.indexBoot);
  if (all)
    std::erase_if(state.slots, [&](const Journal::Slot& s) {
      return std::none_of(indexes.begin(), indexes.end(), [&](const AttachedIndex& a) { return a.slot == s.name; });
    });
  const std::uint32_t count = table.countedRecords();
  std::vector<std::size_t> rebuild, catchUp;
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    const Journal::Slot& s = state.slotFor(indexes[i].slot, journal.path());
    if (all || s.health != Journal::Health::Sound || s.covered > count) rebuild.push_back(i);
    else if (s.covered < count) catchUp.push_back(i);
  }
  std::vector<std::size_t> touched = rebuild;
  touched.insert(touched.end(), catchUp.begin(), catchUp.end());
  if (touched.empty()) {
    if (all) {
      state.indexBoot = {};
      journal.writeState(state);
    }
    return;
  }
  markIndexesChanging(touched);
  for (std::size_t i : rebuild) rebuildIndex(indexes[i]);
  for (std::size_t i : catchUp) {
    AttachedIndex& a = indexes[i];
    a.ndx.refresh();
    const std::uint32_t from = state.slot(a.slot)->covered;
    for (std::uint32_t r = from + 1; r <= count; ++r) {
      const std::string key = a.key.of(table.readRecord(r));
      if (!a.ndx.contains(key, r)) a.ndx.insert(key, r);
    }
  }
  indexesDone(touched);
}

void DbServer::Impl::rebuildIndex(AttachedIndex& a) {
  std::vector<store::IndexEntry> entries;
  const std::uint32_t count = table.countedRecords();
  entries.reserve(count);
  const std::uint32_t chunk = 4096;
  const std::size_t len = table.recordLength();
  for (std::uint32_t first = 1; first <= count; first += chunk) {
    const std::uint32_t n = std::min(chunk, count - first + 1);
    const std::string recs = table.readRecords(first, n);
    for (std::uint32_t i = 0; i < n; ++i)
      entries.push_back({a.key.of(std::string_view(recs).substr(i * len, len)), first + i});
  }
  a.ndx.rebuild(std::move(entries));
  a.fresh = true;
}

// Marks the indexes as being changed before any of their blocks is, with
// this boot named in the state as the boot of unsynced index blocks (synced
// first when it was another boot's, or none).
void DbServer::Impl::markIndexesChanging(const std::vector<std::size_t>& which) {
  for (std::size_t i : which) state.slotFor(indexes[i].slot, journal.path()).health = Journal::Health::Changing;
  const bool newBoot = state.indexBoot != currentBoot();
  state.indexBoot = currentBoot();
  journal.writeState(state);
  if (newBoot) journal.file().sync();
}

void DbServer::Impl::indexesDone(const std::vector<std::size_t>& which) {
  for (std::size_t i : which) {
    Journal::Slot& s = state.slotFor(indexes[i].slot, journal.path());
    s.health = Journal::Health::Sound;
    s.covered = table.countedRecords();
    indexes[i].fresh = false;
  }
  ++state.counter;
  if (!which.empty()) ++state.indexChanges;
  seenIndexChanges = state.indexChanges;
  journal.writeState(state);
}

AttachedIndex& DbServer::Impl::use(std::size_t i) {
  AttachedIndex& a = indexes[i];
  if (!a.fresh) {
    a.ndx.refresh();
    a.fresh = true;
  }
  return a;
}

void DbServer::Impl::syncJournal() {
  journal.file().sync();
  unsynced = false;
}

// A new epoch for entries that follow table and memo files just synced. Its
// first entry is written before the state naming the epoch is synced, so a
// power cut may leave the old state with some of the new entry's sectors:
// the entry goes where it overwrites none of the old epoch's entries, or
// the next repair would apply a stale prefix of them over files already
// synced past them. Later entries may go anywhere after it.
void DbServer::Impl::startEpoch(std::uint64_t firstEntrySize) {
  const bool fitsBefore = Journal::kStateSize + firstEntrySize <= state.first;
  const bool oldHasEntries = state.next > state.first;
  ++state.epoch;
  state.first = state.next = fitsBefore || !oldHasEntries ? Journal::kStateSize : state.next;
}

void DbServer::Impl::commitChange(const std::vector<Journal::Change>& changes,
                                  const std::vector<store::IndexEdit>& edits, std::uint32_t r,
                                  std::optional<std::uint32_t> newCount, bool durable) {
  contentChanged();
  // Files renamed into place under this opening (a restore while it was
  // open) must not lose a notice to the files they replaced.
  if (durable && !stillNamedBy(base))
    fail(GenCode::Open, "write",
         "the table's files were replaced by other files since it was opened; nothing was written", table.path());
  std::uint64_t size = Journal::entrySize(changes);
  bool sync = durable;
  if (state.next > state.first && state.next - state.first + size > kJournalCapacity) {
    table.file().sync();
    if (memo) memo->file().sync();
    startEpoch(size);
    sync = true;
  }
  for (const auto& c : changes)
    if (spansSectors(c.offset, c.bytes.size())) sync = true;
  std::vector<std::size_t> touched;
  for (const auto& e : edits) touched.push_back(e.index);
  for (std::size_t i : touched) state.slotFor(indexes[i].slot, journal.path()).health = Journal::Health::Changing;
  if (!touched.empty() && state.indexBoot != currentBoot()) {
    state.indexBoot = currentBoot();
    sync = true;
  }
  state.flags |= Journal::kWriting;
  state.dataBoot = currentBoot();
  journal.writeState(state);
  size = journal.writeEntry(state, changes);
  if (sync) syncJournal();
  else unsynced = true;
  apply(changes);
  if (newCount) table.counted(*newCount);
  for (const auto& e : edits) {
    AttachedIndex& a = use(e.index);
    if (e.oldKey) a.ndx.remove(*e.oldKey, r);
    a.ndx.insert(e.newKey, r);
  }
  state.flags &= ~Journal::kWriting;
  ++state.sequence;
  state.next += size;
  indexesDone(touched);
}

// A change of numbers only (a view counted) that is one run of bytes inside
// one disk sector and changes no index entry is written straight into the
// record: one write, which a kill leaves whole or absent and a power cut
// leaves old or new. No entry holds it, so no entry written before it may
// be applied again over it: when an entry of the epoch writes any of its
// bytes, it starts an epoch without entries first (entries that write other
// bytes, such as other records' counters that span two sectors, may be
// applied again without harm). Other changes of numbers go through the
// journal, unsynced.
void DbServer::Impl::writeNumbers(const std::vector<Journal::Change>& changes,
                                  const std::vector<store::IndexEdit>& edits, std::uint32_t r) {
  if (changes.size() != 1 || !edits.empty() || batch || spansSectors(changes[0].offset, changes[0].bytes.size())) {
    commitChange(changes, edits, r, std::nullopt, false);
    return;
  }
  // What this opening keeps stays the table's: starting an epoch changes no
  // record, the record's run takes the new bytes, and nothing else changes.
  const bool keptCurrent = keptState && *keptState == state.bytes;
  if (state.next > state.first && entriesReach(changes[0].offset, changes[0].bytes.size())) beginEmptyEpoch();
  table.writeWithinRecord(r, changes[0].offset, changes[0].bytes);
  tableUnsynced = true;
  // Other openings keep records while the state stands still: this tells
  // them which record changed.
  auto& w = state.inPlace;
  std::copy_backward(w.recent.begin(), w.recent.end() - 1, w.recent.end());
  w.recent[0] = r;
  ++w.count;
  journal.writeInPlace(state);
  if (keptCurrent) keptState = state.bytes;
}

bool DbServer::Impl::entriesReach(std::uint64_t offset, std::size_t size) {
  EpochReach& r = epochReach;
  if (!r.known || r.epoch != state.epoch || r.first != state.first || r.readTo > state.next) {
    r.known = true;
    r.epoch = state.epoch;
    r.first = r.readTo = state.first;
    r.nextSequence.reset();
    r.ranges.clear();
    r.longest = 0;
  }
  if (r.readTo < state.next) {
    // More than a few entries to read (an opening that has just opened the
    // table, behind an epoch grown long): starting an epoch without entries
    // costs less than reading them, and leaves nothing to read next time.
    if (state.next - r.readTo > kMostReachRead) return true;
    auto entries = journal.entriesBetween(r.readTo, state.next, state.epoch, r.nextSequence);
    if (!entries) {
      r.known = false;
      return true;
    }
    for (const auto& e : *entries) {
      for (const auto& c : e.changes) {
        if (c.target != Journal::Target::Table || c.bytes.empty()) continue;
        if (r.ranges.size() == kMaxReachRanges) {
          r.known = false;
          return true;
        }
        if (r.ranges.capacity() < kMaxReachRanges) r.ranges.reserve(kMaxReachRanges);
        const std::pair<std::uint64_t, std::uint64_t> range{c.offset, c.offset + c.bytes.size()};
        r.ranges.insert(std::upper_bound(r.ranges.begin(), r.ranges.end(), range), range);
        r.longest = std::max<std::uint64_t>(r.longest, c.bytes.size());
      }
      r.nextSequence = e.sequence + 1;
    }
    r.readTo = state.next;
  }
  // A range that ends after `offset` starts less than `longest` bytes before it.
  const std::uint64_t from = offset >= r.longest ? offset - r.longest + 1 : 0;
  auto it = std::lower_bound(r.ranges.begin(), r.ranges.end(), std::pair<std::uint64_t, std::uint64_t>{from, 0});
  for (; it != r.ranges.end() && it->first < offset + size; ++it)
    if (it->second > offset) return true;
  return false;
}

// An epoch without entries, once the table and memo files are synced: the
// old epoch's entries are on the disk then and need never be applied again.
// Until the new state is on the disk a power cut may leave the old one, so
// new entries go after the old ones, where they overwrite none of them; once
// the old ones reach past the journal's capacity, the new state is synced
// instead and entries start again at the front.
void DbServer::Impl::beginEmptyEpoch() {
  table.file().sync();
  if (memo) memo->file().sync();
  tableUnsynced = false;
  const bool wrap = state.next >= kJournalCapacity;
  ++state.epoch;
  state.first = state.next = wrap ? Journal::kStateSize : state.next;
  state.dataBoot = {};
  journal.writeState(state);
  if (wrap) journal.file().sync();
}

// Forgets the kept records the state block shows changed since it was last
// seen: all of them, unless the only changes were a few numbers written in
// place, whose records the block names.
void DbServer::Impl::forgetChangedRecords() {
  if (keptState && std::equal(state.bytes.begin(), state.bytes.begin() + Journal::kInPlaceAt, keptState->begin())) {
    const std::uint32_t was = store::getLe32(keptState->data() + Journal::kInPlaceAt);
    const std::uint32_t written = state.inPlace.count - was;
    if (written <= state.inPlace.recent.size()) {
      for (std::uint32_t i = 0; i < written; ++i) table.forgetRecord(state.inPlace.recent[i]);
      return;
    }
  }
  table.forgetRecords();
}

void DbServer::Impl::beginBatch() {
  batch = true;
  batchMemoNext = memo ? memo->nextFree() : 0;
  std::vector<std::size_t> all(indexes.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  state.flags |= Journal::kBatch;
  markIndexesChanging(all);
}

// Counts the records and memos a batch wrote: they are synced, then one
// entry under a new epoch (the old entries are on the disk by then)
// carries the headers; its sync is the batch's commit. The state keeps
// kBatch until the entry is applied: a batch whose entry never became whole
// is cut back.
void DbServer::Impl::commitBatch() {
  contentChanged();
  std::vector<Journal::Change> changes;
  if (memo && batchMemoNext != memo->nextFree())
    changes.push_back({Journal::Target::Memo, 0, store::MemoFile::nextFreeBytes(batchMemoNext)});
  const std::uint32_t count = table.recordCount();
  if (count != table.countedRecords())
    changes.push_back({Journal::Target::Table, store::DbfTable::kCountBytesAt, store::DbfTable::countBytes(count)});
  std::vector<std::size_t> all(indexes.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  if (!changes.empty()) {
    table.file().sync();
    if (memo) memo->file().sync();
    startEpoch(Journal::entrySize(changes));
    state.flags |= Journal::kWriting;
    state.dataBoot = currentBoot();
    journal.writeState(state);
    const std::uint64_t size = journal.writeEntry(state, changes);
    syncJournal();
    apply(changes);
    table.counted(count);
    state.flags &= ~Journal::kWriting;
    ++state.sequence;
    state.next += size;
  }
  state.flags &= ~Journal::kBatch;
  indexesDone(all);
}

void DbServer::Impl::releaseExplicit(bool drop) {
  TableLock* lock = explicitLock;
  explicitLock = nullptr;
  if (lock) lock->impl_ = nullptr;
  heldTableLocks().erase(identity);
  try {
    if (drop) {
      dropPending();
    } else {
      flush();
      if (batch) commitBatch();
    }
  } catch (...) {
    batch = false;
    release(true);
    throw;
  }
  batch = false;
  release(drop);
}

// ---- the operation guard and the explicit lock ----

namespace store {

OperationGuard::OperationGuard(DbServer::Impl& db, LockKind kind) : db_(db) {
  using H = DbServer::Impl::Held;
  if (db.held == H::Exclusive || (db.held == H::Shared && kind == LockKind::Shared)) return;
  // Trading a shared lock for the exclusive one in place could deadlock two
  // readers that both want to write.
  if (db.held == H::Shared && db.explicitLock)
    fail(GenCode::Lock, "change", "a change under the shared table lock", db.table.path());
  db.acquire(kind);
  taken_ = true;
  uncaught_ = std::uncaught_exceptions();
}

OperationGuard::~OperationGuard() {
  if (taken_) db_.release(std::uncaught_exceptions() > uncaught_);
}

}  // namespace store

TableLock DbServer::Impl::takeTableLock(LockKind kind) {
  if (explicitLock) fail(GenCode::Lock, "lock", "this opening already holds the table lock", table.path());
  flush();
  acquire(kind);
  heldTableLocks()[identity] = this;
  return TableLock(this);
}

TableLock DbServer::lock() { return impl().takeTableLock(LockKind::Exclusive); }

TableLock DbServer::readLock() { return impl().takeTableLock(LockKind::Shared); }

TableLock DbServer::lockForBatch() {
  TableLock lock = this->lock();
  try {
    impl_->beginBatch();
  } catch (...) {
    lock.impl_->releaseExplicit(true);
    throw;
  }
  return lock;
}

TableLock::TableLock(DbServer::Impl* impl) : impl_(impl), uncaught_(std::uncaught_exceptions()) {
  impl_->explicitLock = this;
}

TableLock::TableLock(TableLock&& other) noexcept : impl_(other.impl_), uncaught_(other.uncaught_) {
  other.impl_ = nullptr;
  if (impl_) impl_->explicitLock = this;
}

TableLock::~TableLock() noexcept(false) {
  if (!impl_) return;
  if (std::uncaught_exceptions() > uncaught_) {
    try {
      impl_->releaseExplicit(true);
    } catch (...) {
      // Already unwinding from another failure; that one is reported.
    }
    return;
  }
  release();
}

void TableLock::release() {
  if (impl_) impl_->releaseExplicit(false);
}

}  // namespace tavrix

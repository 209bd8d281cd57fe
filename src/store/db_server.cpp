// The record server's facade: each operation of db_server.h takes what it
// needs of the lock protocol, the positioning and the pending changes
// (db_impl.h lists where each lives).
#include "store/db_server.h"

#include <atomic>

#include "core/text.h"
#include "store/db_impl.h"
#include "store/replace_files.h"

namespace tavrix {

using store::AttachedIndex;
using store::FieldDesc;
using store::Journal;
using store::LockKind;
using store::OperationGuard;
using store::fail;

namespace {

// Read by the DbServer constructor only when the caller gives no `shared` choice; it takes effect
// for openings made after it is set.
bool gExclusiveOpening = false;
// Both hideDeleted() and store::hidingDeleted() read this one flag, so the facade and the
// positioning code always agree on it.
bool gHideDeleted = true;
// Content marks are drawn from one sequence for the whole process, so no two
// openings ever hand out the same one.
std::atomic<std::uint64_t> gContentMarks{0};

// The extension test ignores case: "Gong.NDX" stays as it is, while "Gong" becomes "Gong.ndx".
std::string withExtension(const std::string& name, std::string_view ext) {
  return endsWithIgnoringCase(name, ext) ? name : name + std::string(ext);
}

// Only ".dbf", in any case, is stripped: "dir/Gong.DBF" gives "dir/Gong", but "Gong.ndx" is kept
// whole and then gets ".dbf" and ".jnl" added after it.
std::string baseName(const std::string& name) {
  return endsWithIgnoringCase(name, ".dbf") ? name.substr(0, name.size() - 4) : name;
}

// Only '/' counts as a separator: "dir/Gong.ndx" gives "Gong.ndx", which is the name an index goes
// by in the journal's slots.
std::string fileName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void setExclusiveOpening(bool on) { gExclusiveOpening = on; }
bool exclusiveOpening() { return gExclusiveOpening; }
void setHideDeleted(bool on) { gHideDeleted = on; }
bool hideDeleted() { return gHideDeleted; }
bool store::hidingDeleted() { return gHideDeleted; }

// The journal is opened first: an opening that has the new journal of a
// replaced table has the new files throughout (replace_files.h).
DbServer::Impl::Impl(const std::string& base_, bool exclusive_)
    : base(base_), exclusive(exclusive_), journal(base_ + ".jnl"), table(base_ + ".dbf", true) {
  if (table.hasMemoFields()) memo.emplace(base + ".dbt");
  // The record buffer and the changed flags are set up only after the lock is taken. `changed`
  // gets one entry per field, so fieldPut can mark any field by its index.
  takeOpenLock();
  record = table.blankRecord();
  changed.assign(table.fields().size(), false);
}

// An explicit `shared` overrides the process-wide switch: true opens shared and false opens
// exclusive.
DbServer::DbServer(const std::string& name, std::optional<bool> shared)
    : impl_(std::make_unique<Impl>(baseName(name), shared ? !*shared : gExclusiveOpening)) {}

DbServer::~DbServer() { closeQuietly(); }

void DbServer::closeQuietly() noexcept {
  if (!impl_) return;
  // While an exception unwinds, the half-made record is dropped rather than written by close().
  if (std::uncaught_exceptions() > 0) impl_->dropPending();
  try {
    close();
  } catch (...) {
    // Nothing can report here; close() explicitly to see failures.
  }
  // Reached even when close() threw before its own reset, so the opening is always gone
  // afterwards.
  impl_.reset();
}

DbServer::DbServer(DbServer&&) noexcept = default;

DbServer& DbServer::operator=(DbServer&& other) noexcept {
  if (this != &other) {
    closeQuietly();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

// A moved-from or closed DbServer has no Impl; every operation that goes through here fails with
// an Argument error.
DbServer::Impl& DbServer::impl() const {
  if (!impl_) throw makeError(store::kSubSystem, GenCode::Argument, "use", "table is closed");
  return *impl_;
}

bool DbServer::stillNamedBy(const std::string& name, FileLook* look) const {
  store::FileStat table;
  if (!impl_ || !impl_->stillNamedBy(baseName(name), &table)) return false;
  if (look) {
    *look = FileLook{table.size, table.modifiedNs, 0, 0};
    store::FileStat memo;
    if (impl_->memo && store::fileLayer().stat(impl_->memo->path(), memo) == 0) {
      look->memoSize = memo.size;
      look->memoModifiedNs = memo.modifiedNs;
    }
  }
  return true;
}

void DbServer::forgetKeptRecords() {
  Impl& db = impl();
  // A new mark plus a dropped keptState makes the next lock read the record count and the records
  // again.
  db.contentChanged();
  db.keptState.reset();
  db.table.forgetRecords();
  if (db.memo) db.memo->forgetKept();
}

// The journal is checked first because every opening shares it. tableStat is filled before the
// table's identity is compared, so a caller only gets meaningful figures when true is returned.
bool DbServer::Impl::stillNamedBy(const std::string& path, store::FileStat* tableStat) const {
  store::FileStat named;
  if (store::fileLayer().stat(path + ".jnl", named) != 0) return false;
  if (store::FileId{named.device, named.inode} != identity) return false;
  if (store::fileLayer().stat(path + ".dbf", named) != 0) return false;
  if (tableStat) *tableStat = named;
  return store::FileId{named.device, named.inode} == tableIdentity;
}

void DbServer::setIndex(const std::string& name) {
  Impl& db = impl();
  // A pending change is written against the indexes already attached, before the new one joins the
  // list.
  db.flush();
  const std::string path = withExtension(name, ".ndx");
  store::NdxIndex ndx(path);
  store::IndexKey key(ndx.expression(), db.table, path);
  // A key expression whose type or length disagrees with the file's header is treated as
  // corruption instead of being used.
  if (key.numeric() != ndx.numeric() || key.length() != ndx.keyLength())
    fail(GenCode::Corruption, "set index", "key length or type does not match the key expression", path);
  db.cursor.reset();  // cursors point into the list of indexes
  db.contentChanged();
  db.indexes.push_back(AttachedIndex{path, std::move(ndx), std::move(key), fileName(path)});
  // setOrder(1) also works out posKey for the current record under the new index.
  if (db.indexes.size() == 1) setOrder(1);
  // Under a TableLock no operation looks at the state again: an index that
  // needs repair is repaired now.
  if (db.held == Impl::Held::Exclusive && db.needsRepair()) db.repair();
}

void DbServer::setOrder(int order) {
  Impl& db = impl();
  // Valid orders run from 0 (record order) to the number of attached indexes, so with two indexes
  // 3 fails.
  if (order < 0 || order > static_cast<int>(db.indexes.size()))
    fail(GenCode::NoOrder, "set order", "no index order " + std::to_string(order), db.table.path());
  db.flush();
  db.cursor.reset();
  db.order = order;
  // The key is recomputed under the new order so a later move can find the record again; with no
  // current record it is left empty.
  db.posKey = (order && db.recNo) ? db.ordered().key.of(db.record) : std::string();
}

void DbServer::goTop() {
  Impl& db = impl();
  db.flush();
  // Pending changes are written before the shared operation lock is taken.
  OperationGuard g(db, LockKind::Shared);
  db.positionEnd(true);
}

void DbServer::goBottom() {
  Impl& db = impl();
  db.flush();
  OperationGuard g(db, LockKind::Shared);
  db.positionEnd(false);
}

void DbServer::go(long recNo) {
  Impl& db = impl();
  db.flush();
  OperationGuard g(db, LockKind::Shared);
  db.bof = false;
  // go(0), or any number past the count, leaves EOF. Any record in range becomes current, even one
  // marked deleted.
  if (recNo < 1 || static_cast<unsigned long>(recNo) > db.table.recordCount()) return db.setNone();
  const auto r = static_cast<std::uint32_t>(recNo);
  db.setCurrent(r, db.table.readRecord(r));
}

void DbServer::skip(long count) {
  Impl& db = impl();
  db.flush();
  OperationGuard g(db, LockKind::Shared);
  db.bof = false;
  if (count == 0) {
    // skip(0) only rereads the current record, so it picks up changes written by others.
    if (db.recNo) db.setCurrent(db.recNo, db.table.readRecord(db.recNo));
    return;
  }
  // From EOF, a forward skip stays at EOF. A backward one first lands on the bottom record and
  // counts that as one step: skip(-3) goes to the bottom and then two more steps back.
  if (db.recNo == 0) {
    if (count > 0) return db.setNone();
    db.positionEnd(false);
    if (db.recNo == 0) return;
    ++count;
    if (count == 0) return;
  }
  if (count > 0) db.stepForward(count);
  else db.stepBackward(-count);
}

bool DbServer::seek(const Value& key, bool soft) {
  Impl& db = impl();
  db.flush();
  // Checked before any lock is taken, since seek has nothing to search in record order.
  if (db.order == 0) fail(GenCode::NoOrder, "seek", "seek needs an index order", db.table.path());
  OperationGuard g(db, LockKind::Shared);
  return db.seek(db.ordered().key.forSeek(key), soft);
}

bool DbServer::eof() const { return impl().eof; }
bool DbServer::bof() const { return impl().bof; }

Value DbServer::fieldGet(std::string_view fieldName) const {
  Impl& db = impl();
  const FieldDesc& f = db.field(fieldName);
  // field() returns a reference into the table's field vector, so the pointer difference is the
  // field's 0-based index.
  return db.value(static_cast<std::size_t>(&f - db.table.fields().data()));
}

int DbServer::fieldPosition(std::string_view fieldName) const {
  Impl& db = impl();
  return static_cast<int>(&db.field(fieldName) - db.table.fields().data()) + 1;
}

Value DbServer::fieldGet(int position) const {
  Impl& db = impl();
  if (position < 1 || position > fieldCount())
    fail(GenCode::Bound, "field get", "no field at position " + std::to_string(position), db.table.path());
  return db.value(static_cast<std::size_t>(position - 1));
}

void DbServer::fieldPut(std::string_view fieldName, const Value& value) {
  Impl& db = impl();
  const FieldDesc& f = db.field(fieldName);
  if (!db.hasCurrent()) fail(GenCode::Bound, "field put", "no current record", db.table.path());
  const auto i = static_cast<std::size_t>(&f - db.table.fields().data());
  if (f.type == 'M') {
    if (!value.isText() && !value.isNil())
      fail(GenCode::Argument, "field put", "field " + f.name + " takes a text", db.table.path());
    // Memo text waits in pendingMemo until flush writes it; nil is stored as an empty text.
    db.pendingMemo[i] = value.isNil() ? std::string() : value.text();
  } else {
    // encodeField always returns exactly the field's width, so the record's length never changes.
    db.record.replace(f.offset, f.length, store::encodeField(f, value, db.table.path()));
  }
  db.changed[i] = true;
  db.dirty = true;
}

void DbServer::append() {
  Impl& db = impl();
  db.flush();
  {
    OperationGuard g(db, LockKind::Shared);
    // The count is read under a shared lock held only for this read; the record itself is built
    // after the guard ends.
    db.recNo = db.table.recordCount() + 1;
  }
  db.record = db.table.blankRecord();
  db.posKey.clear();
  db.isNew = db.dirty = true;
  db.eof = db.bof = false;
}

void DbServer::deleteRecord() {
  Impl& db = impl();
  if (!db.hasCurrent()) return;
  // Byte 0 is the deletion mark. The flush right after writes the deletion at once instead of
  // waiting for the next move.
  db.record[0] = '*';
  db.markChanged = db.dirty = true;
  db.flush();
}

bool DbServer::deleted() const {
  const Impl& db = impl();
  return db.hasCurrent() && db.record[0] == '*';
}

int DbServer::fieldCount() const { return static_cast<int>(impl().table.fields().size()); }

FieldInfo DbServer::dataField(int position) const {
  const Impl& db = impl();
  if (position < 1 || position > fieldCount())
    fail(GenCode::Bound, "data field", "no field at position " + std::to_string(position), db.table.path());
  const FieldDesc& f = db.table.fields()[static_cast<std::size_t>(position - 1)];
  return FieldInfo{f.name, std::string(), static_cast<int>(f.length), f.type, f.decimals};
}

long DbServer::recNo() const { return static_cast<long>(impl().recNo); }

std::uint64_t DbServer::contentMark() const { return impl().contentMark; }

// The atomic pre-increment gives each call a value no other opening has, and never 0.
void DbServer::Impl::contentChanged() { contentMark = ++gContentMarks; }

long DbServer::recordCount() const {
  Impl& db = impl();
  OperationGuard g(db, LockKind::Shared);
  return static_cast<long>(db.table.recordCount());
}

void DbServer::commit() {
  Impl& db = impl();
  db.flush();
  if (db.batch) {
    db.commitBatch();
    // A new batch starts right away, so the opening stays in batch mode under its lock after the
    // commit.
    db.beginBatch();
  } else if (db.unsynced) {
    db.syncJournal();
  }
  // Numbers written in place into the table bypass the journal, so they are synced here
  // separately.
  if (db.tableUnsynced) {
    db.table.file().sync();
    db.tableUnsynced = false;
  }
}

void DbServer::close() {
  if (!impl_) return;
  Impl& db = *impl_;
  // The explicit lock is released without dropping changes, so changes made under it are written
  // before it goes.
  if (db.explicitLock) db.releaseExplicit(false);
  db.flush();
  impl_.reset();
}

void DbServer::reindex() {
  Impl& db = impl();
  db.flush();
  OperationGuard g(db, LockKind::Exclusive);
  db.contentChanged();
  std::vector<std::size_t> all(db.indexes.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  // All indexes are marked as changing before any is rebuilt, and marked done only after every one
  // is rebuilt.
  db.markIndexesChanging(all);
  for (auto& a : db.indexes) db.rebuildIndex(a);
  db.indexesDone(all);
}

void DbServer::replaceFiles() {
  Impl& db = impl();
  if (!db.explicitLock || db.batch)
    fail(GenCode::Lock, "replace files", "replacing the files needs the table lock", db.table.path());
  db.flush();
  // The staged journal names its indexes by their staged names; from now on
  // they go by the names they replace.
  {
    Journal staged(store::stagedPath(db.journal.path()));
    Journal::State s = staged.readState();
    // An index staged as, for example, the staged file name of "Gong.ndx" is renamed to
    // "Gong.ndx", the slot of the index it replaces.
    for (auto& slot : s.slots)
      for (const auto& a : db.indexes)
        if (slot.name == fileName(store::stagedPath(a.path))) slot.name = a.slot;
    staged.writeState(s);
    staged.file().sync();
  }
  auto adopt = [](store::File& old) {
    // Only files that have a staged counterpart take the old file's owner and mode; a missing
    // staged file is skipped.
    if (const std::string staged = store::stagedPath(old.path()); store::pathExists(staged))
      store::File(staged, store::OpenMode::ReadWrite).takeOwnerAndMode(old.stat());
  };
  if (db.memo) adopt(db.memo->file());
  adopt(db.table.file());
  for (auto& a : db.indexes) adopt(a.ndx.file());
  adopt(db.journal.file());
  store::syncFolderOf(db.base);
  // The replacing flag is written and synced before finishReplacement swaps the files.
  db.state.flags |= Journal::kReplacing;
  db.journal.writeState(db.state);
  db.journal.file().sync();
  store::finishReplacement(db.base, db.state);
  // After the swap, replacing is cleared and replaced is set; this write is not synced here.
  db.state.flags = (db.state.flags & ~Journal::kReplacing) | Journal::kReplaced;
  db.journal.writeState(db.state);
  db.releaseExplicit(false);
  // Reopening picks up the new files, and the opening goes on without a current record.
  db.reopen();
}

}  // namespace tavrix

// The record server's private state (DbServer::Impl) and the mechanisms that
// share it, each in a file of its own:
//   locking_and_recovery.cpp  the table lock, the journal that every change
//                             goes through, and the repair of whatever a
//                             killed writer or a power cut left unfinished
//   positioning.cpp           moving through the table in record or index
//                             order, past records marked deleted
//   pending_change.cpp        the changes an opening collects (fieldPut,
//                             append, deleteRecord) and writes as one
//   db_server.cpp             the facade of db_server.h over them
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/db_server.h"
#include "store/dbf_table.h"
#include "store/index_key.h"
#include "store/journal.h"
#include "store/memo_file.h"
#include "store/ndx_index.h"

namespace tavrix {

namespace store {

struct AttachedIndex {
  std::string path;
  NdxIndex ndx;
  IndexKey key;
  std::string slot;    // its name in the journal's state: the file name without folder
  bool fresh = false;  // root and block count read since the index last changed
};

// One index entry to change with a record: the old key (none for a new
// record) gives way to the new one.
struct IndexEdit {
  std::size_t index = 0;
  std::optional<std::string> oldKey;
  std::string newKey;
};

using FileId = std::pair<std::uint64_t, std::uint64_t>;

}  // namespace store

struct DbServer::Impl {
  Impl(const std::string& base, bool exclusive);

  // ---- files ----
  std::string base;  // the table's path without extension
  bool exclusive = false;
  store::Journal journal;
  store::DbfTable table;
  std::optional<store::MemoFile> memo;
  std::vector<store::AttachedIndex> indexes;
  store::FileId identity;  // of the journal, which every opening of the table shares
  store::FileId tableIdentity;  // of the table file this opening has open

  // ---- the lock and recovery protocol (locking_and_recovery.cpp) ----
  enum class Held { None, Shared, Exclusive };
  Held held = Held::None;
  TableLock* explicitLock = nullptr;
  bool batch = false;                  // under lockForBatch()
  std::uint32_t batchMemoNext = 0;     // the memo's next free block in a batch
  store::Journal::State state;         // as read under the lock held now
  std::optional<store::BootId> boot;   // this boot's, once asked for
  std::optional<std::uint32_t> seenIndexChanges;  // the index change counter the indexes were last read at
  bool unsynced = false;               // an entry was applied whose journal is not synced
  bool tableUnsynced = false;          // numbers were written in place and not synced
  // The state block under which the table's kept records and record count
  // were read; none: read them again at the next lock.
  std::optional<std::array<char, store::Journal::kStateSize>> keptState;
  // DbServer::contentMark(): a new one from the process-wide sequence
  // (contentChanged) whenever what this opening reads may have changed.
  std::uint64_t contentMark = 0;
  void contentChanged();

  void takeOpenLock();
  // Whether path.jnl and path.dbf still name the files this opening has open.
  bool stillNamedBy(const std::string& path, store::FileStat* tableStat = nullptr) const;
  void acquire(store::LockKind kind);
  void release(bool failed) noexcept;
  void lockAndRead(store::LockKind kind);
  void unlockQuietly() noexcept;
  void reopen();
  bool needsRepair();
  void repair();
  void repairIndexes();
  void rebuildIndex(store::AttachedIndex& a);
  void markIndexesChanging(const std::vector<std::size_t>& which);
  void indexesDone(const std::vector<std::size_t>& which);
  void apply(const std::vector<store::Journal::Change>& changes);
  const store::BootId& currentBoot();
  bool fromEarlierBoot(const store::BootId& id);
  void startEpoch(std::uint64_t firstEntrySize);
  void commitChange(const std::vector<store::Journal::Change>& changes, const std::vector<store::IndexEdit>& edits,
                    std::uint32_t recNo, std::optional<std::uint32_t> newCount, bool durable);
  void writeNumbers(const std::vector<store::Journal::Change>& changes, const std::vector<store::IndexEdit>& edits,
                    std::uint32_t recNo);
  void beginEmptyEpoch();
  // The table bytes the current epoch's entries write, as far as this
  // opening has read the entries (it reads only those added since, at most
  // kMostReachRead bytes of them at a time). It holds at most
  // kMaxReachRanges ranges, so a worker does not grow with the journal.
  // Past either limit, the view counted in place starts an epoch without
  // entries, as it would for an entry that wrote its counter.
  static constexpr std::uint64_t kMostReachRead = 16 * 1024;
  static constexpr std::size_t kMaxReachRanges = 1024;
  struct EpochReach {
    bool known = false;
    std::uint64_t epoch = 0, first = 0;
    std::uint64_t readTo = 0;                                     // the offset after the last entry read
    std::optional<std::uint64_t> nextSequence;                    // the sequence of the entry there, once one was read
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // [start, end), by start
    std::uint64_t longest = 0;                                    // of those ranges
  };
  EpochReach epochReach;
  // Whether an entry of the current epoch writes any of the table's bytes
  // from `offset` on for `size` bytes (true too when that cannot be told).
  bool entriesReach(std::uint64_t offset, std::size_t size);
  void forgetChangedRecords();
  void beginBatch();
  void commitBatch();
  void syncJournal();
  TableLock takeTableLock(store::LockKind kind);
  void releaseExplicit(bool dropPending);
  store::AttachedIndex& use(std::size_t i);

  // ---- positioning (positioning.cpp) ----
  int order = 0;
  // The index of the current order (order > 0).
  store::AttachedIndex& ordered() { return indexes[static_cast<std::size_t>(order - 1)]; }
  std::uint32_t recNo = 0;
  bool eof = true;
  bool bof = false;
  std::string record;  // the current record's bytes, with pending changes
  std::string posKey;  // its key in the current order, for finding it again
  // Where the last move left the current order's index, and the change
  // counter then: while it is unchanged the next move starts there instead
  // of descending from the root again.
  std::optional<store::NdxIndex::Cursor> cursor;
  std::uint32_t cursorIndexChanges = 0;

  bool hasCurrent() const { return recNo != 0 || isNew; }
  bool visible(std::uint32_t r, std::string& rec);
  bool entryVisible(const store::NdxIndex::Cursor& c, std::string& rec);
  bool forwardVisible(store::NdxIndex::Cursor& c, std::string& rec);
  bool backwardVisible(store::NdxIndex::Cursor& c, std::string& rec);
  void setCurrent(std::uint32_t r, std::string rec);
  void setAt(store::NdxIndex::Cursor&& c, std::string rec);
  void setNone();
  void positionEnd(bool top);
  void stepForward(long n);
  void stepBackward(long n);
  bool seek(const std::string& key, bool soft);
  void checkRecordNumber(const store::NdxIndex& ndx, std::uint32_t r) const;
  void remember(store::NdxIndex::Cursor&& c);
  store::NdxIndex::Cursor current(store::AttachedIndex& a, bool& here);

  // ---- pending changes (pending_change.cpp) ----
  bool dirty = false;
  bool isNew = false;
  bool markChanged = false;
  std::vector<bool> changed;                 // by field
  std::map<std::size_t, std::string> pendingMemo;  // by field

  void flush();
  void dropPending();
  const store::FieldDesc& field(std::string_view name) const;
  Value value(std::size_t field);
};

namespace store {

// Holds the operation lock for one operation, unless this opening already
// holds a lock that covers it (its TableLock, or an enclosing operation).
class OperationGuard {
 public:
  OperationGuard(DbServer::Impl& db, LockKind kind);
  ~OperationGuard();
  OperationGuard(const OperationGuard&) = delete;
  OperationGuard& operator=(const OperationGuard&) = delete;

 private:
  DbServer::Impl& db_;
  bool taken_ = false;
  int uncaught_ = 0;
};

// Whether records marked deleted are hidden (a process-wide setting).
bool hidingDeleted();

}  // namespace store

}  // namespace tavrix

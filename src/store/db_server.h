// DbServer: the record server — one opening of a dBASE III table (name.dbf,
// with its memo file name.dbt) and of the index files attached to it.
//
// Contract:
//  - Every operation sees the files as every opening of the board left
//    them: it takes the table lock (shared to read, exclusive to write),
//    reads the journal's state, repairs first whatever a writer that died or
//    a power cut left unfinished, and lets the lock go. Index blocks and a
//    move's place in the index are kept from one operation to the next only
//    while the journal's index change counter shows no index change since;
//    records and the record count only while the state block is the same,
//    but for the records it names as written in place (a writer reads the
//    count again all the same); memos until forgetKeptRecords(), as no memo
//    is changed in place. What another tool writes shows after
//    forgetKeptRecords(). fieldGet() returns the current record's bytes as
//    they were when the record was reached.
//  - Changes to a record (fieldPut, append, deleteRecord) collect in the
//    opening and are written as one change when the opening moves, deletes,
//    commits, closes or releases its TableLock: the record, its memo texts
//    and the header's count through the table's journal, then the index
//    entries (locking_and_recovery.cpp). A process killed at any moment, or
//    a power cut at any moment, leaves each change whole or absent, and no
//    index the next operation does not rebuild. A change is durable before
//    the operation that writes it returns, unless it changes only numeric
//    fields of an existing record (a view counted): such changes are synced
//    by commit(), and otherwise a power cut may lose those the system had
//    not yet written back (about the last half minute's).
//  - deleteRecord() is written at once: every other opening that hides
//    deleted records, in this process or another, stops seeing the record
//    with its next operation. Deleted records keep their index entries.
//  - lock() takes the exclusive table lock until the TableLock goes, for a
//    read-modify-write sequence (a new notice's number through its append; a
//    counter read through its write). lockForBatch() does the same for many
//    appends (an import): they go straight to the files and count, all at
//    once, at commit() or when the lock goes; a batch cut short adds
//    nothing. While one opening holds the lock, another opening of the same
//    table in this process gets an error instead of waiting forever for
//    itself.
//  - An opening belongs to one thread at a time; it must not be shared with
//    a child process (fork), whose locks would be the parent's.
//  - Failures throw tavrix::Error (SUBSYSTEM "DBSERVER") with operation,
//    description, file name and OS code. A seek that finds nothing is a
//    result, not an error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/value.h"

namespace tavrix {

// Process-wide switches, set once at start-up.
void setExclusiveOpening(bool on);  // default off
bool exclusiveOpening();
void setHideDeleted(bool on);       // default on
bool hideDeleted();

struct FieldInfo {
  std::string name;
  std::string caption;  // the field's label; dBASE fields have none, so empty
  int length = 0;
  char type = 'C';
  int decimals = 0;
};

class TableLock;

class DbServer {
 public:
  // Opens table `name`: files name.dbf, (when it has memo fields) name.dbt,
  // and the journal name.jnl, made when missing; `name` may carry a folder
  // ("dir/Gong"). shared: nullopt means
  // shared unless exclusive opening is on. A shared opening fails while
  // another opening holds the table exclusively, and the other way round.
  explicit DbServer(const std::string& name, std::optional<bool> shared = std::nullopt);
  ~DbServer();  // closes if still open; pending changes are dropped when an exception is unwinding
  DbServer(DbServer&&) noexcept;
  DbServer& operator=(DbServer&&) noexcept;  // closes this opening first, like the destructor

  // Attaches name.ndx (name may carry a folder). Orders are numbered 1, 2, 3
  // in attach order; attaching the first index selects order 1.
  void setIndex(const std::string& name);
  // 0 is record-number order; 1..n the attached indexes.
  void setOrder(int order);

  void goTop();
  void goBottom();
  void skip(long count = 1);
  // Makes record `recNo` current, whether or not it is marked deleted; a
  // number outside the table leaves no current record (EOF).
  void go(long recNo);
  // Positions on the first visible record whose key (in the current order)
  // equals `key` and returns true. Otherwise returns false and leaves no
  // current record (EOF), or with `soft` the first visible record with a
  // higher key. Numeric orders take a number; character orders a text,
  // which matches every key starting with it.
  bool seek(const Value& key, bool soft = false);
  bool eof() const;
  bool bof() const;

  // Field values: N → Number, C → Text as stored (blank padded), M → Text,
  // D → Date, L → Logical. With no current record, the blank value.
  Value fieldGet(std::string_view fieldName) const;
  Value fieldGet(int position) const;  // 1-based
  // The 1-based position of the named field (matched without regard to
  // case); a missing field fails as fieldGet(name) does.
  int fieldPosition(std::string_view fieldName) const;
  void fieldPut(std::string_view fieldName, const Value& value);

  void append();        // a blank record, current from now on
  void deleteRecord();  // marks the current record deleted; no current record: nothing
  bool deleted() const; // whether the current record carries the deletion mark

  int fieldCount() const;
  FieldInfo dataField(int position) const;  // 1-based
  long recNo() const;        // the current record's number, 0 when none
  // A mark of the table's contents as this opening read them under its
  // latest lock: a new one whenever anything in the table, its memos or its
  // indexes may have changed since, but for numbers written in place (views
  // counted). Two equal marks, each taken under a lock before anything was
  // changed under it, mean that everything this opening reads, but such
  // numbers, read alike under both locks. Never 0 once a lock was taken;
  // no two openings in a process hand out the same one.
  std::uint64_t contentMark() const;
  long recordCount() const;  // records in the table, deleted ones included

  // Whether `name` (the table's name as given when opening) still names the
  // journal and the table file this opening has open: false once either was
  // removed, renamed away or replaced by another file under its name.
  // When it does and `table` is given, it gets the table file's size and
  // the time its contents last changed (nanoseconds since the epoch), and
  // the memo file's.
  struct FileLook {
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t memoSize = 0;
    std::int64_t memoModifiedNs = 0;
    bool operator==(const FileLook&) const = default;
  };
  bool stillNamedBy(const std::string& name, FileLook* table = nullptr) const;
  // Forgets the records, the record count and the memos kept from earlier
  // operations, so that the next one reads them again: for a table another
  // tool may have written, which the journal does not show.
  void forgetKeptRecords();

  TableLock lock();
  // The shared table lock, for a run of reads that must see one state of
  // the table (a whole page): no other opening changes the table while it
  // is held, and reads under it take no lock of their own. Changes under it
  // fail.
  TableLock readLock();
  TableLock lockForBatch();
  // Writes pending changes and makes every change so far durable.
  void commit();
  void close();

  // Rebuilds every attached index from the table, under the exclusive lock.
  void reindex();

  // Under this opening's TableLock: replaces the table's files (journal,
  // table, memo, attached indexes) by the new files beside them under their
  // staged names (replace_files.h), which the caller made and synced. The
  // new files take the old ones' owner and mode. The TableLock ends; the
  // opening goes on with the new files, without a current record.
  void replaceFiles();

  struct Impl;

 private:
  Impl& impl() const;
  void closeQuietly() noexcept;
  std::unique_ptr<Impl> impl_;
};

// The table lock of one opening (exclusive, or shared from readLock()),
// held until release() or the destructor. Changes made under it are
// written before it goes; if the lock goes while an exception is
// unwinding, pending (unwritten) changes are dropped instead.
class TableLock {
 public:
  TableLock(TableLock&& other) noexcept;
  TableLock& operator=(TableLock&&) = delete;
  TableLock(const TableLock&) = delete;
  ~TableLock() noexcept(false);
  void release();

 private:
  friend class DbServer;
  friend struct DbServer::Impl;
  explicit TableLock(DbServer::Impl* impl);
  DbServer::Impl* impl_;
  int uncaught_;
};

}  // namespace tavrix

// Journal: the table's file of this program's own (name.jnl, beside
// name.dbf), which no other dBASE tool reads or writes. It holds
//   - the table's locks (locking_and_recovery.cpp says how they are used);
//   - the state block: a change counter, the index marks and how many
//     records each index covers, the boots whose page cache held writes not
//     yet synced, and flags for work a writer may have left unfinished;
//   - the redo entries: every change to the table and memo files is written
//     here whole before it is applied, so a change cut short by a kill or a
//     power cut is applied again from here.
// The file format is described in journal.cpp. A missing or empty journal
// reads as a fresh state that knows nothing, which makes the next opening
// rebuild every index it attaches.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/file.h"

namespace tavrix::store {

class Journal {
 public:
  static constexpr std::uint64_t kStateSize = 512;
  // Where the state block's record of numbers written in place starts.
  static constexpr std::size_t kInPlaceAt = 496;
  // Bytes of the journal file used as locks (far beyond any entry): every
  // opening holds the open byte for its life, shared or, for an exclusive
  // opening, exclusive; every operation holds the operation byte, shared to
  // read and exclusive to write.
  static constexpr std::uint64_t kOpenLockByte = 0x7FFFFFFE;
  static constexpr std::uint64_t kOperationLockByte = 0x7FFFFFFF;
  static constexpr std::size_t kMaxSlots = 13;

  enum Flags : std::uint32_t {
    kWriting = 1,    // an entry is being written or applied
    kReplaced = 2,   // the table's files were replaced by new ones: reopen them by name
    kReplacing = 4,  // new files are being renamed into place: finish it
    kBatch = 8,      // records are being appended straight to the files
  };

  enum class Health : std::uint8_t { Unknown = 0, Sound = 1, Changing = 2 };

  struct Slot {
    std::string name;  // the index file's name, without folder
    Health health = Health::Unknown;
    std::uint32_t covered = 0;  // the table's record count the index was last brought to
  };

  // Numbers written straight into records (views counted): how many, and
  // the record numbers of the last few, the newest first.
  struct InPlace {
    std::uint32_t count = 0;
    std::array<std::uint32_t, 3> recent{};
  };

  struct State {
    std::uint64_t counter = 0;
    std::uint32_t indexChanges = 0;  // raised whenever an index changes
    std::uint64_t epoch = 0;
    std::uint64_t sequence = 0;  // of the last entry applied
    std::uint32_t flags = 0;
    std::uint64_t first = kStateSize;  // where the epoch's first entry is
    std::uint64_t next = kStateSize;   // where the next entry goes
    BootId dataBoot{};   // table or memo bytes written and not synced during this boot
    BootId indexBoot{};  // index blocks written and not synced during this boot
    std::vector<Slot> slots;
    InPlace inPlace;
    // The block as last read or written, to tell at the next read whether
    // anything changed; all zero for a state never read.
    std::array<char, kStateSize> bytes{};

    // The slot of an index file (name without folder); nullptr when none.
    Slot* slot(std::string_view name);
    // The slot of an index file, made (Unknown) when there is none yet.
    Slot& slotFor(std::string_view name, const std::string& journalPath);
  };

  enum class Target : std::uint8_t { Table = 0, Memo = 1 };
  struct Change {
    Target target = Target::Table;
    std::uint64_t offset = 0;
    std::string bytes;
  };
  struct Entry {
    std::uint64_t sequence = 0;
    std::uint64_t end = 0;  // the offset after it
    std::vector<Change> changes;
  };

  // Creates the journal of a new table; fails if the file exists.
  static void create(const std::string& path);

  // Opens the journal, making an empty one when there is none.
  explicit Journal(const std::string& path);

  const std::string& path() const { return file_.path(); }
  File& file() { return file_; }

  // The state block; an empty file or one without the mark reads as a fresh
  // state (with `fresh` set).
  State readState(bool* fresh = nullptr) const;
  // Writes the whole state block and puts it in state.bytes.
  void writeState(State& state);
  // Writes the state's record of numbers written in place alone (such a
  // write changes nothing else of the state), and puts it in state.bytes.
  void writeInPlace(State& state);

  // The size in bytes of an entry of `changes`.
  static std::uint64_t entrySize(const std::vector<Change>& changes);
  // Writes an entry of `changes` at state.next with sequence
  // state.sequence + 1 and returns its size in bytes.
  std::uint64_t writeEntry(const State& state, const std::vector<Change>& changes);
  // The entry at `offset` when it is whole, of `epoch` and has `sequence`.
  std::optional<Entry> entryAt(std::uint64_t offset, std::uint64_t epoch, std::uint64_t sequence) const;
  // Every whole entry of the state's epoch, from the first one on, for as
  // long as they follow one another.
  std::vector<Entry> allEntries(const State& state) const;
  // The entries of `epoch` from `from` to `to`, read at once, the first
  // with `sequence` (any, when none is asked for) and each after it with the
  // next one; none unless they are all whole and fill the span exactly.
  std::optional<std::vector<Entry>> entriesBetween(std::uint64_t from, std::uint64_t to, std::uint64_t epoch,
                                                   std::optional<std::uint64_t> sequence) const;

 private:
  File file_;
};

}  // namespace tavrix::store

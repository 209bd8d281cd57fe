// The table's journal file, as this program reads and writes it.
//
//   The file starts with the state block, 512 bytes (one disk sector, so a
//   power cut leaves it either old or new); integers are little-endian:
//     0..7    "TVXJNL01"
//     8..15   change counter: raised by every operation that changes the
//             table, the memo or an index, but for numbers written in
//             place (bytes 496..511)
//     16..23  epoch: raised each time the entries start again
//     24..31  sequence number of the last entry applied
//     32..35  flags (Journal::Flags)
//     36..39  offset where the next entry goes
//     40..55  boot during which table or memo bytes were written and not yet
//             synced (all zero: none)
//     56..71  boot during which index blocks were written and not yet synced
//     72..75  offset of the epoch's first entry (0 read as 512)
//     76..79  index change counter: raised by every operation that changes
//             an index (openings keep index blocks while it stands still)
//     80..    index slots, 32 bytes each, up to 13: the index file's name
//             (NUL padded, 24 bytes), its health (0 unknown, 1 sound,
//             2 being changed), three zero bytes, and the record count of
//             the table the index was last brought to (uint32)
//     496..499 how many numbers were written straight into records (views
//             counted), and 500..511 the record numbers of the last three,
//             the newest first: written alone, 16 bytes, by each of them
//   Redo entries follow, from the epoch's first offset, each:
//     0..3    "TXN1"            4..7   its length in bytes, this header included
//     8..15   epoch             16..23 sequence number
//     24..31  check: FNV-1a (64 bits) of bytes 4..23 and 32..end
//     32..    changes, each: target (1 byte: 0 table, 1 memo), three zero
//             bytes, length n (uint32), offset (uint64), n bytes to write
//   An entry counts only when its check holds and it carries the state's
//   epoch; entries of one epoch follow one another with rising sequence
//   numbers, so a torn or stale entry ends the list.
#include "store/journal.h"

#include <algorithm>
#include <cstring>

#include "store/coding.h"

namespace tavrix::store {

namespace {

constexpr char kMagic[8] = {'T', 'V', 'X', 'J', 'N', 'L', '0', '1'};
constexpr char kEntryMagic[4] = {'T', 'X', 'N', '1'};
constexpr std::size_t kSlotsAt = 80;
constexpr std::size_t kInPlaceAt = Journal::kInPlaceAt;
constexpr std::size_t kInPlaceSize = 16;
constexpr std::size_t kSlotSize = 32;
constexpr std::size_t kNameSize = 24;
constexpr std::size_t kEntryHead = 32;
constexpr std::size_t kChangeHead = 16;
// An entry longer than this is damage, not an entry (the largest change is a
// body of the largest request the board takes).
constexpr std::uint64_t kMaxEntry = 64ULL * 1024 * 1024;

std::uint64_t fnv1a(std::uint64_t h, std::string_view bytes) {
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
  return h;
}

std::uint64_t entryCheck(std::string_view entry) {
  std::uint64_t h = fnv1a(14695981039346656037ULL, entry.substr(4, 20));
  return fnv1a(h, entry.substr(kEntryHead));
}

void putInPlace(char* b, const Journal::InPlace& w) {
  putLe32(b, w.count);
  for (std::size_t i = 0; i < w.recent.size(); ++i) putLe32(b + 4 + 4 * i, w.recent[i]);
}

}  // namespace

Journal::Slot* Journal::State::slot(std::string_view name) {
  for (auto& s : slots)
    if (s.name == name) return &s;
  return nullptr;
}

Journal::Slot& Journal::State::slotFor(std::string_view name, const std::string& journalPath) {
  if (Slot* s = slot(name)) return *s;
  if (name.size() >= kNameSize)
    fail(GenCode::Argument, "attach index", "index file name " + std::string(name) + " too long for the journal",
         journalPath);
  if (slots.size() >= kMaxSlots)
    fail(GenCode::Limit, "attach index", "more than " + std::to_string(kMaxSlots) + " indexes on one table",
         journalPath);
  slots.push_back(Slot{std::string(name), Health::Unknown, 0});
  return slots.back();
}

void Journal::create(const std::string& path) {
  File f(path, OpenMode::CreateNew);
  Journal j(path);
  State fresh;
  j.writeState(fresh);
  j.file().sync();
}

Journal::Journal(const std::string& path) : file_(path, OpenMode::CreateOrOpen) {}

Journal::State Journal::readState(bool* fresh) const {
  char b[kStateSize];
  const std::size_t n = file_.readSome(0, b, kStateSize);
  State s;
  std::memcpy(s.bytes.data(), b, n);
  const bool ours = n == kStateSize && std::memcmp(b, kMagic, sizeof kMagic) == 0;
  if (fresh) *fresh = !ours;
  if (!ours) return s;
  s.counter = getLe64(b + 8);
  s.epoch = getLe64(b + 16);
  s.sequence = getLe64(b + 24);
  s.flags = getLe32(b + 32);
  s.next = std::max<std::uint64_t>(getLe32(b + 36), kStateSize);
  s.first = std::max<std::uint64_t>(getLe32(b + 72), kStateSize);
  s.indexChanges = getLe32(b + 76);
  s.inPlace.count = getLe32(b + kInPlaceAt);
  for (std::size_t i = 0; i < s.inPlace.recent.size(); ++i) s.inPlace.recent[i] = getLe32(b + kInPlaceAt + 4 + 4 * i);
  std::memcpy(s.dataBoot.data(), b + 40, 16);
  std::memcpy(s.indexBoot.data(), b + 56, 16);
  for (std::size_t i = 0; i < kMaxSlots; ++i) {
    const char* at = b + kSlotsAt + i * kSlotSize;
    if (at[0] == '\0') continue;
    Slot slot;
    slot.name.assign(at, strnlen(at, kNameSize));
    const auto health = static_cast<unsigned char>(at[kNameSize]);
    slot.health = health <= 2 ? static_cast<Health>(health) : Health::Unknown;
    slot.covered = getLe32(at + 28);
    s.slots.push_back(std::move(slot));
  }
  return s;
}

void Journal::writeState(State& s) {
  char b[kStateSize] = {};
  std::memcpy(b, kMagic, sizeof kMagic);
  putLe64(b + 8, s.counter);
  putLe64(b + 16, s.epoch);
  putLe64(b + 24, s.sequence);
  putLe32(b + 32, s.flags);
  putLe32(b + 36, static_cast<std::uint32_t>(s.next));
  putLe32(b + 72, static_cast<std::uint32_t>(s.first));
  putLe32(b + 76, s.indexChanges);
  putInPlace(b + kInPlaceAt, s.inPlace);
  std::memcpy(b + 40, s.dataBoot.data(), 16);
  std::memcpy(b + 56, s.indexBoot.data(), 16);
  for (std::size_t i = 0; i < s.slots.size() && i < kMaxSlots; ++i) {
    char* at = b + kSlotsAt + i * kSlotSize;
    std::memcpy(at, s.slots[i].name.data(), std::min(s.slots[i].name.size(), kNameSize - 1));
    at[kNameSize] = static_cast<char>(s.slots[i].health);
    putLe32(at + 28, s.slots[i].covered);
  }
  file_.writeAt(0, b, kStateSize);
  std::memcpy(s.bytes.data(), b, kStateSize);
}

void Journal::writeInPlace(State& s) {
  char b[kInPlaceSize];
  putInPlace(b, s.inPlace);
  file_.writeAt(kInPlaceAt, b, sizeof b);
  std::memcpy(s.bytes.data() + kInPlaceAt, b, sizeof b);
}

std::uint64_t Journal::entrySize(const std::vector<Change>& changes) {
  std::uint64_t size = kEntryHead;
  for (const auto& c : changes) size += kChangeHead + c.bytes.size();
  return size;
}

std::uint64_t Journal::writeEntry(const State& s, const std::vector<Change>& changes) {
  const std::size_t size = static_cast<std::size_t>(entrySize(changes));
  std::string e(size, '\0');
  std::memcpy(e.data(), kEntryMagic, 4);
  putLe32(e.data() + 4, static_cast<std::uint32_t>(size));
  putLe64(e.data() + 8, s.epoch);
  putLe64(e.data() + 16, s.sequence + 1);
  std::size_t at = kEntryHead;
  for (const auto& c : changes) {
    e[at] = static_cast<char>(c.target);
    putLe32(e.data() + at + 4, static_cast<std::uint32_t>(c.bytes.size()));
    putLe64(e.data() + at + 8, c.offset);
    std::memcpy(e.data() + at + kChangeHead, c.bytes.data(), c.bytes.size());
    at += kChangeHead + c.bytes.size();
  }
  putLe64(e.data() + 24, entryCheck(e));
  file_.writeAt(s.next, e);
  return size;
}

namespace {

// The entry `e` (its bytes as stored, `e.size()` of them as its length says),
// found at `offset`, when its check holds and its changes fit in it.
std::optional<Journal::Entry> parseEntry(std::string_view e, std::uint64_t offset, std::uint64_t sequence) {
  if (entryCheck(e) != getLe64(e.data() + 24)) return std::nullopt;
  Journal::Entry entry;
  entry.sequence = sequence;
  entry.end = offset + e.size();
  for (std::size_t at = kEntryHead; at < e.size();) {
    if (e.size() - at < kChangeHead) return std::nullopt;
    Journal::Change c;
    c.target = e[at] == 1 ? Journal::Target::Memo : Journal::Target::Table;
    const std::uint32_t n = getLe32(e.data() + at + 4);
    c.offset = getLe64(e.data() + at + 8);
    if (n > e.size() - at - kChangeHead) return std::nullopt;
    c.bytes = std::string(e.substr(at + kChangeHead, n));
    entry.changes.push_back(std::move(c));
    at += kChangeHead + n;
  }
  return entry;
}

// The length of the entry whose head is `head` when it is one of `epoch`
// with `sequence` (any sequence when none is asked for); 0 otherwise.
std::uint32_t entryLength(const char* head, std::uint64_t epoch, std::optional<std::uint64_t> sequence) {
  if (std::memcmp(head, kEntryMagic, 4) != 0) return 0;
  const std::uint32_t size = getLe32(head + 4);
  if (size < kEntryHead || size > kMaxEntry || getLe64(head + 8) != epoch) return 0;
  if (sequence && getLe64(head + 16) != *sequence) return 0;
  return size;
}

}  // namespace

std::optional<Journal::Entry> Journal::entryAt(std::uint64_t offset, std::uint64_t epoch,
                                               std::uint64_t sequence) const {
  char head[kEntryHead];
  if (file_.readSome(offset, head, kEntryHead) < kEntryHead) return std::nullopt;
  const std::uint32_t size = entryLength(head, epoch, sequence);
  if (size == 0) return std::nullopt;
  std::string e(size, '\0');
  if (file_.readSome(offset, e.data(), size) < size) return std::nullopt;
  return parseEntry(e, offset, sequence);
}

std::optional<std::vector<Journal::Entry>> Journal::entriesBetween(std::uint64_t from, std::uint64_t to,
                                                                   std::uint64_t epoch,
                                                                   std::optional<std::uint64_t> sequence) const {
  std::vector<Entry> out;
  if (to <= from) return out;
  std::string bytes(static_cast<std::size_t>(to - from), '\0');
  if (file_.readSome(from, bytes.data(), bytes.size()) < bytes.size()) return std::nullopt;
  for (std::size_t at = 0; at < bytes.size();) {
    if (bytes.size() - at < kEntryHead) return std::nullopt;
    const std::uint32_t size = entryLength(bytes.data() + at, epoch, sequence);
    if (size == 0 || size > bytes.size() - at) return std::nullopt;
    const std::uint64_t entrySequence = getLe64(bytes.data() + at + 16);
    auto e = parseEntry(std::string_view(bytes).substr(at, size), from + at, entrySequence);
    if (!e) return std::nullopt;
    out.push_back(std::move(*e));
    sequence = entrySequence + 1;
    at += size;
  }
  return out;
}

std::vector<Journal::Entry> Journal::allEntries(const State& s) const {
  std::vector<Journal::Entry> out;
  char head[kEntryHead];
  if (file_.readSome(s.first, head, kEntryHead) < kEntryHead) return out;
  std::uint64_t sequence = getLe64(head + 16);
  for (std::uint64_t at = s.first;;) {
    auto e = entryAt(at, s.epoch, sequence);
    if (!e) break;
    at = e->end;
    ++sequence;
    out.push_back(std::move(*e));
  }
  return out;
}

}  // namespace tavrix::store

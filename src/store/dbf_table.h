// DbfTable: a dBASE III table file (.dbf) — its header, its field
// descriptors and its fixed-width records. It knows bytes and record numbers;
// locking, journalling, memo texts and indexes are the record server's
// business: the class reads records and says which bytes change the file,
// and the record server writes them. The field layout is read once at
// opening; the record count is re-read by refresh() because other openings
// append.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"
#include "store/file.h"

namespace tavrix::store {

struct FieldDesc {
  std::string name;  // upper case as stored, at most 10 characters
  char type = 'C';          // C, N, F, D, L or M
  std::size_t length = 0;
  int decimals = 0;
  std::size_t offset = 0;   // position in the record; the deletion mark is byte 0
};

class DbfTable {
 public:
  // Creates a new empty table file; fails if the file exists.
  static void create(const std::string& path, const std::vector<FieldDesc>& fields,
                     std::uint8_t codePageMark);

  // allowCountBeyondEnd: see allowCountBeyondEnd().
  explicit DbfTable(const std::string& path, bool allowCountBeyondEnd = false);

  const std::string& path() const { return file_.path(); }
  File& file() { return file_; }
  const std::vector<FieldDesc>& fields() const { return fields_; }
  std::size_t recordLength() const { return recordLength_; }
  bool hasMemoFields() const;
  // The position of a field in fields(), matched without regard to case;
  // -1 when there is none.
  int fieldIndex(std::string_view name) const;

  // Re-reads the record count from the header (checked against the file's
  // size). Returns the count.
  std::uint32_t refresh();
  // While allowed, a count that reaches beyond the end of the file is taken
  // without complaint (and checked again once no longer allowed): after a
  // power cut the header's count may be on the disk and the records it
  // counts not, until the journal's entries are applied again.
  void allowCountBeyondEnd(bool allow) { allowBeyondEnd_ = allow; }
  // The records there are: the header's count, and the records this opening
  // appended beyond it and has not yet counted.
  std::uint32_t recordCount() const { return count_; }
  std::uint32_t countedRecords() const { return publishedCount_; }

  std::string blankRecord() const;
  // 1..recordCount(). Records are read some 4 KiB at a time, and the last
  // few runs read are kept until forgetRecords() or a write through this
  // object: the record server forgets them whenever it writes, and when it
  // takes its lock and finds the journal's state changed.
  std::string readRecord(std::uint32_t recNo) const;
  // The same, into `out` (reusing its room).
  void readRecordInto(std::uint32_t recNo, std::string& out) const;
  void forgetRecords() const {
    for (Run& r : runs_) r.count = 0;
  }
  // Forgets the kept run holding record recNo, if any.
  void forgetRecord(std::uint32_t recNo) const {
    for (Run& r : runs_)
      if (recNo >= r.first && recNo < r.first + r.count) r.count = 0;
  }
  // Writes `bytes` at file offset `offset`, which lies inside record recNo,
  // and into the kept run holding that record, so it need not be read again.
  void writeWithinRecord(std::uint32_t recNo, std::uint64_t offset, std::string_view bytes);
  // Records first .. first + count - 1, back to back.
  std::string readRecords(std::uint32_t first, std::uint32_t count) const;

  // Where record recNo starts; the end-of-file mark of a table of n records
  // stands where record n + 1 would.
  std::uint64_t recordOffset(std::uint32_t recNo) const;
  // The header bytes, from offset 1, that date the table today and make it
  // hold `count` records.
  static std::string countBytes(std::uint32_t count);
  static constexpr std::uint64_t kCountBytesAt = 1;
  // After the record server wrote countBytes(count): the count is `count`.
  void counted(std::uint32_t count);

  // A batch: writes the record, and the end-of-file mark, after the last
  // one, without counting it; returns its number. Other openings (and a
  // reader after a crash) do not see it until the header counts it.
  std::uint32_t appendUncounted(const std::string& record);
  // Forgets the records appended and not yet counted.
  void dropUncounted() { count_ = publishedCount_; }
  // Cuts the file after the counted records and their end-of-file mark.
  void cutAfterCounted();

 private:
  std::uint32_t takeCount(const unsigned char* countBytes, std::uint64_t fileSize);

  File file_;
  std::vector<FieldDesc> fields_;
  std::size_t headerLength_ = 0;
  std::size_t recordLength_ = 0;
  std::uint32_t count_ = 0;           // with records appended but not yet counted
  std::uint32_t publishedCount_ = 0;  // as in the header
  std::optional<std::uint32_t> checkedCount_;  // count last checked against the file size
  bool allowBeyondEnd_ = false;
  // The runs of records last read: records first .. first + count - 1
  // each; the oldest gives way to the next run read.
  struct Run {
    std::string bytes;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };
  static constexpr std::size_t kKeptRuns = 8;
  mutable std::array<Run, kKeptRuns> runs_;
  mutable std::size_t nextRun_ = 0;
};

// The number a numeric field's bytes hold, as strtod reads them.
double fieldNumber(std::string_view raw);

// Field values in and out of their stored bytes (memo fields excepted: their
// bytes are a block number, which the record server resolves).
//   N, F: right-aligned decimal digits; blank reads as 0.
//   C:    blank-padded text; a longer value is cut to the width without
//         splitting a two-byte EUC-KR character.
//   D:    YYYYMMDD; blank reads as the empty date.
//   L:    T/Y true, anything else false.
Value decodeField(const FieldDesc& field, std::string_view raw);
std::string encodeField(const FieldDesc& field, const Value& value, const std::string& file);

// `text` cut to at most `width` bytes, never between the two bytes of an
// EUC-KR character (lead byte 0xA1..0xFE), then blank-padded to `width`.
std::string fitText(std::string_view text, std::size_t width);

}  // namespace tavrix::store

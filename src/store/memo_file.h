// MemoFile: the dBASE III memo file (.dbt) beside a table. A memo is written
// once into fresh blocks, before the record that refers to it, and never
// changed in place; a record whose memo is edited points to a new memo, and
// the old blocks stay unused until the table is packed. So a reader never
// sees a memo half rewritten, and a memo reference read under the table lock
// can be followed after the lock is gone.
//
// The class reads memos and says which bytes store a new one; the record
// server writes them (through the table's journal, or straight to the file
// for a batch) together with the header's next free block.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/file.h"

namespace tavrix::store {

class MemoFile {
 public:
  static constexpr std::uint32_t kBlockSize = 512;

  // Creates an empty memo file; fails if the file exists.
  static void create(const std::string& path);

  explicit MemoFile(const std::string& path);

  const std::string& path() const { return file_.path(); }
  File& file() { return file_; }

  // The next free block, re-read from the file; one that lies beyond the
  // file's end is damage.
  std::uint32_t nextFree() const;

  // The text of the memo starting at `block`, up to its end mark. The last
  // few memos read (those up to 64 KiB) are kept until forgetKept(): as no
  // memo is changed in place, only another tool can make them stale.
  std::string read(std::uint32_t block) const;
  void forgetKept() const {
    for (auto& k : kept_) k.block = 0;
  }

  // The bytes that store `text` from a block boundary on: the text without
  // any 0x1A, the end mark 0x1A 0x1A, zero padding to whole blocks.
  static std::string blocksFor(std::string_view text);
  // The header bytes (at offset 0) that make `next` the next free block.
  static std::string nextFreeBytes(std::uint32_t next);

 private:
  std::string readFromFile(std::uint32_t block) const;

  File file_;
  struct Kept {
    std::uint32_t block = 0;  // 0: none
    std::string text;
  };
  static constexpr std::size_t kKeptBytes = 64 * 1024;
  mutable std::array<Kept, 8> kept_;
  mutable std::size_t nextKept_ = 0;
};

}  // namespace tavrix::store

// The dBASE III memo file, as this program reads and writes it.
//
//   The file is a sequence of 512-byte blocks. Block 0 is the header: the
//   next free block number (uint32, little-endian) at offset 0; bytes
//   4..255 are unused. A memo starts on a block boundary and ends with
//   0x1A 0x1A; it may run over several blocks. A table record refers to a
//   memo by its start block, written as right-aligned digits in the memo
//   field (blank: no memo). Since 0x1A ends a memo, a body never holds it.
//   Bytes 4..511 of the header block are left as other tools wrote them.
//
#include "store/memo_file.h"

#include <algorithm>
#include <cstring>

#include "store/coding.h"

namespace tavrix::store {

void MemoFile::create(const std::string& path) {
  std::string header(kBlockSize, '\0');
  header[0] = 1;
  File f(path, OpenMode::CreateNew);
  f.writeAt(0, header);
  f.sync();
}

MemoFile::MemoFile(const std::string& path) : file_(path, OpenMode::ReadWrite) {
  if (file_.size() < 4) fail(GenCode::Corruption, "open", "bad memo header: file too short", path);
}

std::uint32_t MemoFile::nextFree() const {
  unsigned char b[4];
  file_.readAt(0, b, 4);
  const std::uint32_t next = getLe32(b);
  if (next == 0 || static_cast<std::uint64_t>(next - 1) * kBlockSize > file_.size())
    fail(GenCode::Corruption, "read memo", "next free block " + std::to_string(next) + " beyond the file", path());
  return next;
}

std::string MemoFile::read(std::uint32_t block) const {
  if (block == 0) fail(GenCode::Corruption, "read memo", "memo block 0 is the header", path());
  for (const Kept& k : kept_)
    if (k.block == block) return k.text;
  std::string text = readFromFile(block);
  if (text.size() <= kKeptBytes) {
    kept_[nextKept_] = Kept{block, text};
    nextKept_ = (nextKept_ + 1) % kept_.size();
  }
  return text;
}

std::string MemoFile::readFromFile(std::uint32_t block) const {
  std::string text;
  char buf[kBlockSize];
  for (std::uint64_t at = static_cast<std::uint64_t>(block) * kBlockSize;; at += kBlockSize) {
    const std::size_t n = file_.readSome(at, buf, kBlockSize);
    const char* end = std::find(buf, buf + n, '\x1A');
    text.append(buf, static_cast<std::size_t>(end - buf));
    if (end != buf + n) return text;
    if (n < kBlockSize) break;  // the end of the file
  }
  if (text.empty())
    fail(GenCode::Corruption, "read memo", "memo block " + std::to_string(block) + " beyond the file", path());
  fail(GenCode::Corruption, "read memo", "memo at block " + std::to_string(block) + " has no end mark", path());
}

std::string MemoFile::blocksFor(std::string_view text) {
  std::string body;
  body.reserve(text.size() + 2);
  std::copy_if(text.begin(), text.end(), std::back_inserter(body), [](char c) { return c != '\x1A'; });
  body += "\x1A\x1A";
  body.resize((body.size() + kBlockSize - 1) / kBlockSize * kBlockSize, '\0');
  return body;
}

std::string MemoFile::nextFreeBytes(std::uint32_t next) {
  std::string b(4, '\0');
  putLe32(b.data(), next);
  return b;
}

}  // namespace tavrix::store

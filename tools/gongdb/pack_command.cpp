// pack: the table without its deleted records, the memo file without unused
// blocks, and the indexes rebuilt to match.
//
// Under the table lock (board requests wait for it), the new files are
// written beside the old ones under their staged names (Gong-new.dbf, ...,
// Gong-new.jnl), synced, and then put in place by the record server's
// replacement (replace_files.h), which a crash cannot leave half done: the
// next opening of the table, by the board or by gongdb, finishes it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "command.h"
#include "core/value.h"
#include "progress.h"
#include "store/dbf_table.h"
#include "store/gong_table.h"
#include "store/index_key.h"
#include "store/memo_file.h"
#include "store/ndx_index.h"
#include "store/replace_files.h"

namespace gongdb {

namespace {

using tavrix::gongPath;

// The files a pack makes: the staged names of the table's files.
std::vector<std::string> stagedFiles(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& f : tavrix::gongTableFiles(dir)) out.push_back(tavrix::store::stagedPath(f));
  return out;
}

void removeStaged(const std::string& dir) {
  for (const auto& f : stagedFiles(dir)) tavrix::store::removePath(f);
}

std::uint16_t get16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

void put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

struct PackResult {
  std::uint32_t kept = 0;
  std::uint32_t dropped = 0;
  std::uint32_t memoBlocksBefore = 0;
  std::uint32_t memoBlocksAfter = 0;
};

// Writes Gong-new.dbf and Gong-new.dbt: the live records byte for byte
// (every field, known or not, as it was) but with memo references moved to
// the new memo file; the header as it was, with the new count and date.
PackResult writeStagedTable(const std::string& dir) {
  namespace st = tavrix::store;
  PackResult result;
  st::DbfTable old(gongPath(dir, "Gong.dbf"));
  const std::uint32_t count = old.refresh();
  std::string header(32, '\0');
  old.file().readAt(0, header.data(), 32);
  header.resize(get16(header, 8));
  old.file().readAt(0, header.data(), header.size());

  std::optional<st::MemoFile> oldMemo, newMemo;
  std::uint32_t newMemoNext = 0;
  const std::string newMemoPath = gongPath(dir, "Gong-new.dbt");
  if (old.hasMemoFields()) {
    oldMemo.emplace(gongPath(dir, "Gong.dbt"));
    result.memoBlocksBefore = oldMemo->nextFree();
    st::MemoFile::create(newMemoPath);
    newMemo.emplace(newMemoPath);
    newMemoNext = 1;
  }

  const auto len = old.recordLength();
  std::string records;
  Progress progress("pack", count);
  for (std::uint32_t first = 1; first <= count; first += 4096) {
    const std::uint32_t n = std::min<std::uint32_t>(4096, count - first + 1);
    const std::string chunk = old.readRecords(first, n);
    for (std::uint32_t i = 0; i < n; ++i) {
      std::string rec = chunk.substr(i * len, len);
      if (rec[0] == '*') {
        ++result.dropped;
        continue;
      }
      for (const auto& f : old.fields()) {
        if (f.type != 'M') continue;
        const auto at = f.offset, width = f.length;
        const long long block = tavrix::leadingNumber(rec.substr(at, width));
        if (block <= 0) continue;
        const std::string blocks = st::MemoFile::blocksFor(oldMemo->read(static_cast<std::uint32_t>(block)));
        newMemo->file().writeAt(static_cast<std::uint64_t>(newMemoNext) * st::MemoFile::kBlockSize, blocks);
        const std::string moved = std::to_string(newMemoNext);
        newMemoNext += static_cast<std::uint32_t>(blocks.size() / st::MemoFile::kBlockSize);
        rec.replace(at, width, std::string(width - moved.size(), ' ') + moved);
      }
      records += rec;
      ++result.kept;
    }
    progress.advance(first + n - 1);
  }
  progress.finish();

  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  header[1] = static_cast<char>(tm.tm_year);
  header[2] = static_cast<char>(tm.tm_mon + 1);
  header[3] = static_cast<char>(tm.tm_mday);
  put32(header, 4, result.kept);
  st::File out(gongPath(dir, "Gong-new.dbf"), st::OpenMode::CreateNew);
  out.writeAt(0, header + records + '\x1A');
  out.sync();
  if (newMemo) {
    newMemo->file().writeAt(0, st::MemoFile::nextFreeBytes(newMemoNext));
    newMemo->file().sync();
    result.memoBlocksAfter = newMemoNext;
  }
  return result;
}

// Makes the staged indexes, with the key expressions of the old ones (or the
// usual ones where an old index is missing or unreadable), and fills them.
void writeStagedIndexes(const std::string& dir) {
  namespace st = tavrix::store;
  {
    st::DbfTable staged(gongPath(dir, "Gong-new.dbf"));
    for (const auto& i : tavrix::kGongIndexes) {
      std::string expression = i.expression;
      try {
        expression = st::NdxIndex(gongPath(dir, std::string(i.file) + ".ndx")).expression();
      } catch (const tavrix::Error&) {
        // Missing or damaged: the usual key will do.
      }
      const std::string path = gongPath(dir, std::string(i.file) + "-new.ndx");
      st::IndexKey key(expression, staged, path);
      st::NdxIndex::create(path, expression, key.length(), key.numeric());
    }
  }
  tavrix::DbServer db(gongPath(dir, "Gong-new"), /*shared=*/false);
  for (const auto& i : tavrix::kGongIndexes) db.setIndex(gongPath(dir, std::string(i.file) + "-new"));
  db.reindex();
  db.close();
  for (const auto& i : tavrix::kGongIndexes)
    st::File(gongPath(dir, std::string(i.file) + "-new.ndx"), st::OpenMode::ReadWrite).sync();
  st::File(gongPath(dir, "Gong-new.jnl"), st::OpenMode::ReadWrite).sync();
}

}  // namespace

int runPack(const Args& args) {
  const std::string& dir = args.dir;
  tavrix::DbServer db = tavrix::gongDbOpen(dir);
  auto lock = db.lock();
  removeStaged(dir);
  PackResult result;
  try {
    result = writeStagedTable(dir);
    writeStagedIndexes(dir);
  } catch (...) {
    removeStaged(dir);
    throw;
  }
  db.replaceFiles();
  db.close();
  std::printf("packed: kept %u records, dropped %u deleted; memo blocks %u -> %u; indexes rebuilt\n", result.kept,
              result.dropped, result.memoBlocksBefore, result.memoBlocksAfter);
  return 0;
}

}  // namespace gongdb

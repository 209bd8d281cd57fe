#include "store/gong_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>

#include <optional>
#include <vector>

#include "store/dbf_table.h"
#include "store/index_key.h"
#include "store/memo_file.h"
#include "store/journal.h"
#include "store/ndx_index.h"
#include "store/replace_files.h"

namespace tavrix {

namespace {

// Whether two key definitions key a table alike: same type and length, and
// the same key for a record of digits in no repeating pattern (so keys on
// different fields or parts differ).
bool sameKey(const store::IndexKey& a, const store::IndexKey& b, std::size_t recordLength) {
  if (a.numeric() != b.numeric() || a.length() != b.length()) return false;
  std::string probe(recordLength, ' ');
  std::uint32_t x = 12345;
  for (char& c : probe) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>('0' + (x >> 16) % 10);
  }
  return a.of(probe) == b.of(probe);
}

}  // namespace

void useBoardTableSettings() {
  setExclusiveOpening(false);
  setHideDeleted(true);
}

std::string gongPath(const std::string& dir, const std::string& name) {
  return (dir.empty() || dir == ".") ? name : dir + "/" + name;
}

DbServer gongDbOpen(const std::string& dir) {
  DbServer db(gongPath(dir, "Gong"));
  for (const auto& index : kGongIndexes) db.setIndex(gongPath(dir, index.file));
  db.setOrder(1);
  return db;
}

DbServer gongDbOpen() { return gongDbOpen(std::string()); }

namespace {

bool gKeepBoardTable = false;

std::optional<DbServer>& keptBoardTable() {
  static std::optional<DbServer> kept;
  return kept;
}

// How often a kept opening looks whether the names Gong.jnl and Gong.dbf
// still lead to its files, and whether the table or memo file changed in a
// way its journal does not show (another dBASE tool wrote it). Only files renamed
// into place while workers run (a restore done against the README's advice)
// change the names; every durable change looks again itself first
// (db_server.h), so such files cost at most the views counted within this
// time, never a notice.
constexpr long long kLookMillis = 100;
// File times come from a clock that moves in ticks of a few milliseconds:
// a change within the same tick as the time seen leaves it as it was, so a
// time this recent proves nothing yet.
constexpr std::int64_t kFileTimeTickNs = 20 * 1000 * 1000;

long long coarseMillis() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::int64_t realtimeNs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME_COARSE, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

DbServer takeBoardTable() {
  static long long lastLook = 0;
  // The table file as last seen, when that was long enough after its last change.
  static std::optional<DbServer::FileLook> settled;
  auto& kept = keptBoardTable();
  if (kept) {
    DbServer db = std::move(*kept);
    kept.reset();
    const long long now = coarseMillis();
    if (now - lastLook < kLookMillis) return db;
    DbServer::FileLook table;
    if (db.stillNamedBy("Gong", &table)) {
      lastLook = now;
      if (!settled || !(*settled == table)) db.forgetKeptRecords();
      settled.reset();
      const std::int64_t t = realtimeNs();
      if (t - table.modifiedNs > kFileTimeTickNs && t - table.memoModifiedNs > kFileTimeTickNs) settled = table;
      return db;
    }
  }
  DbServer db = gongDbOpen();
  lastLook = coarseMillis();
  settled.reset();
  return db;
}

void keepBoardTable(DbServer&& db) {
  if (gKeepBoardTable) {
    keptBoardTable().emplace(std::move(db));
  } else {
    db.close();
  }
}

void keepBoardTableBetweenRequests(bool keep) {
  gKeepBoardTable = keep;
  if (!keep) keptBoardTable().reset();
}

std::vector<std::string> gongTableFiles(const std::string& dir) {
  std::vector<std::string> files = {gongPath(dir, "Gong.dbf"), gongPath(dir, "Gong.dbt")};
  for (const auto& index : kGongIndexes) files.push_back(gongPath(dir, std::string(index.file) + ".ndx"));
  files.push_back(gongPath(dir, "Gong.jnl"));
  return files;
}

void createGongTable(const std::string& dir) {
  const std::vector<std::string> files = gongTableFiles(dir);
  if (store::pathExists(files[0])) store::fail(GenCode::Create, "create table", "file exists already", files[0], EEXIST);
  if (store::pathExists(files[1]) && store::MemoFile(files[1]).nextFree() > 1)
    store::fail(GenCode::Create, "create table", "a memo file with notices exists already", files[1], EEXIST);
  std::vector<std::string> staged;
  for (const auto& f : files) {
    staged.push_back(store::stagedPath(f));
    store::removePath(staged.back());
  }
  const std::vector<store::FieldDesc> fields = {{kNyno, 'N', 10, 0, 0},
                                                {kNydate, 'C', 10, 0, 0},
                                                {kTitle, 'C', 120, 0, 0},
                                                {kBigo, 'M', 10, 0, 0},
                                                {kQty, 'N', 10, 0, 0}};
  store::DbfTable::create(staged[0], fields, 0x79);
  store::MemoFile::create(staged[1]);
  {
    const store::DbfTable t(staged[0]);
    for (std::size_t i = 0; i < std::size(kGongIndexes); ++i) {
      const store::IndexKey key(kGongIndexes[i].expression, t, staged[2 + i]);
      store::NdxIndex::create(staged[2 + i], kGongIndexes[i].expression, key.length(), key.numeric());
    }
  }
  // The journal knows the empty indexes as sound, under their final names.
  store::Journal::create(staged[5]);
  {
    store::Journal j(staged[5]);
    store::Journal::State s = j.readState();
    for (const auto& index : kGongIndexes)
      s.slotFor(std::string(index.file) + ".ndx", j.path()).health = store::Journal::Health::Sound;
    j.writeState(s);
    j.file().sync();
  }
  store::syncFolderOf(files[0]);
  for (std::size_t i = files.size(); i-- > 0;) store::renamePath(staged[i], files[i]);
  store::syncFolderOf(files[0]);
}

void reindexGongTable(const std::string& dir) {
  DbServer db(gongPath(dir, "Gong"));
  {
    TableLock lock = db.lock();
    {
      const store::DbfTable t(gongPath(dir, "Gong.dbf"));
      for (const auto& index : kGongIndexes) {
        const std::string path = gongPath(dir, std::string(index.file) + ".ndx");
        const store::IndexKey key(index.expression, t, path);
        if (store::pathExists(path)) {
          try {
            store::NdxIndex existing(path);
            const store::IndexKey has(existing.expression(), t, path);
            if (sameKey(has, key, t.recordLength()) && existing.keyLength() == key.length() &&
                existing.numeric() == key.numeric())
              continue;
          } catch (const Error&) {
          }
        }
        // Missing, or a header that is no header of this index.
        store::NdxIndex::create(path, index.expression, key.length(), key.numeric(), /*overwrite=*/true);
      }
    }
    for (const auto& index : kGongIndexes) db.setIndex(gongPath(dir, index.file));
    db.reindex();
    db.commit();
  }
  db.close();
}

}  // namespace tavrix

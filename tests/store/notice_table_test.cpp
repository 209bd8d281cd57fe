// The notice table through the record server: numbering, deletion, editing
// and field conversions. (A table written by another dBASE tool is met in
// tests/gongdb/foreign_table_test.cpp, through the table tool and the board.)
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "core/error.h"
#include "store/db_server.h"
#include "store/dbf_table.h"
#include "store/file.h"
#include "store/gong_table.h"
#include "store_fixture.h"

namespace tavrix::test {
namespace {

class NoticeTable : public ::testing::Test {
 protected:
  void SetUp() override {
    setHideDeleted(true);
    createGongTable(dir.path());
  }
  void TearDown() override { store::setFileLayer(nullptr); }
  DbServer open() { return gongDbOpen(dir.path()); }
  void addNumbered(int n) {
    auto db = open();
    for (int i = 0; i < n; ++i) addNotice(db, "title " + std::to_string(i + 1), "body");
    db.close();
  }
  void deleteNumber(long n) {
    auto db = open();
    ASSERT_TRUE(db.seek(Value(n)));
    db.deleteRecord();
    db.close();
  }
  TempDir dir;
};

TEST_F(NoticeTable, FirstNoticeOnEmptyTableIsNumberOneWithNoViews) {
  auto db = open();
  db.goBottom();
  EXPECT_TRUE(db.eof());
  EXPECT_EQ(db.fieldGet("NYNO").number(), 0);
  EXPECT_EQ(db.fieldGet("TITLE").text(), std::string(120, ' '));
  EXPECT_EQ(db.fieldGet("BIGO").text(), "");
  EXPECT_EQ(addNotice(db, "first", "line 1\r\nline 2"), 1);
  db.close();

  auto again = open();
  ASSERT_TRUE(again.seek(Value(1)));
  EXPECT_EQ(again.fieldGet("QTY").number(), 0);
  EXPECT_EQ(again.fieldGet("NYDATE").text(), "2001-05-17");
  EXPECT_EQ(again.fieldGet("BIGO").text(), "line 1\r\nline 2");
  EXPECT_EQ(again.fieldGet("TITLE").text().substr(0, 6), "first ");
  EXPECT_TRUE(verifyGong(dir.path()).empty());
}

TEST_F(NoticeTable, NextNumberFollowsHighestLiveNotice) {
  struct Case {
    long deleted;
    long expectedNext;
  };
  for (const Case c : {Case{5, 5}, Case{3, 6}}) {
    SCOPED_TRACE(c.deleted);
    TempDir fresh;
    createGongTable(fresh.path());
    auto db = gongDbOpen(fresh.path());
    for (int i = 0; i < 5; ++i) addNotice(db, "t", "b");
    ASSERT_TRUE(db.seek(Value(c.deleted)));
    db.deleteRecord();
    EXPECT_EQ(addNotice(db, "new", "b"), c.expectedNext);
    db.close();
    EXPECT_TRUE(verifyGong(fresh.path()).empty());
  }
}

TEST_F(NoticeTable, DeletedNumberIsNotFound) {
  addNumbered(5);
  deleteNumber(3);
  auto db = open();
  EXPECT_FALSE(db.seek(Value(3)));
  EXPECT_TRUE(db.eof());
  EXPECT_EQ(db.fieldGet("NYNO").number(), 0);
  EXPECT_FALSE(db.seek(Value(3), true));  // soft: lands on the next live one
  EXPECT_EQ(db.fieldGet("NYNO").number(), 4);
  setHideDeleted(false);
  EXPECT_TRUE(db.seek(Value(3)));
  EXPECT_TRUE(db.deleted());
  setHideDeleted(true);
}

TEST_F(NoticeTable, EditChangesOnlyTitleAndBody) {
  addNumbered(3);
  {
    auto db = open();
    ASSERT_TRUE(countView(db, 2));
    ASSERT_TRUE(countView(db, 2));
    db.close();
  }
  auto db = open();
  ASSERT_TRUE(db.seek(Value(2)));
  const Value date = db.fieldGet("NYDATE");
  db.fieldPut("TITLE", Value("changed"));
  db.fieldPut("BIGO", Value("new body"));
  db.close();

  auto again = open();
  ASSERT_TRUE(again.seek(Value(2)));
  EXPECT_EQ(again.fieldGet("NYNO").number(), 2);
  EXPECT_EQ(again.fieldGet("QTY").number(), 2);
  EXPECT_EQ(asString(again.fieldGet("NYDATE")), asString(date));
  EXPECT_EQ(again.fieldGet("TITLE").text().substr(0, 8), "changed ");
  EXPECT_EQ(again.fieldGet("BIGO").text(), "new body");
  again.skip(1);
  EXPECT_EQ(again.fieldGet("NYNO").number(), 3);
  EXPECT_TRUE(verifyGong(dir.path()).empty());
}

TEST_F(NoticeTable, LongTitleIsCutWithoutSplittingAKoreanCharacter) {
  // 119 ASCII bytes, then a two-byte character that would straddle the end.
  const std::string title = std::string(119, 'a') + "\xB0\xA1" + "zz";
  auto db = open();
  addNotice(db, title, std::string("x\x1Ay"));
  db.close();
  auto again = open();
  ASSERT_TRUE(again.seek(Value(1)));
  EXPECT_EQ(again.fieldGet("TITLE").text(), std::string(119, 'a') + " ");
  EXPECT_EQ(again.fieldGet("BIGO").text(), "xy");  // 0x1A would end the memo
  EXPECT_EQ(store::fitText("\xB0\xA1\xB0\xA1", 3), "\xB0\xA1 ");
}

TEST_F(NoticeTable, PositionalAccessForARecordBrowse) {
  addNumbered(1);
  DbServer db(gongPath(dir.path(), "Gong"), true);
  ASSERT_EQ(db.fieldCount(), 5);
  const FieldInfo title = db.dataField(3);
  EXPECT_EQ(title.name, "TITLE");
  EXPECT_EQ(title.length, 120);
  EXPECT_EQ(title.type, 'C');
  db.goTop();
  EXPECT_EQ(db.recNo(), 1);
  EXPECT_EQ(db.fieldGet(1).number(), 1);
  EXPECT_EQ(db.fieldGet("nyno").number(), 1);  // names match in any case
  db.skip(1);
  EXPECT_TRUE(db.eof());
  EXPECT_EQ(db.recNo(), 0);
}

TEST_F(NoticeTable, ErrorsNameTheFailure) {
  auto db = open();
  try {
    db.fieldGet("NOSUCH");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.genCode, static_cast<std::uint32_t>(GenCode::NoField));
    EXPECT_EQ(e.subSystem, "DBSERVER");
  }
  try {
    DbServer missing(gongPath(dir.path(), "Nope"));
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.genCode, static_cast<std::uint32_t>(GenCode::Open));
    EXPECT_EQ(e.fileName, gongPath(dir.path(), "Nope.dbf"));
    EXPECT_EQ(e.osCode, static_cast<std::uint32_t>(ENOENT));
  }
  try {
    db.setIndex(gongPath(dir.path(), "Gong9"));
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.operation, "open");
    EXPECT_EQ(e.osCode, static_cast<std::uint32_t>(ENOENT));
  }
}

// An opening keeps the records it read while the journal shows no change;
// every change of another opening shows, a view counted in place included.
TEST_F(NoticeTable, KeptRecordsGiveWayToAnotherOpeningsChanges) {
  addNumbered(3);
  auto reader = open();
  auto writer = open();
  // Notice 1's counter lies inside a disk sector and is written in place;
  // notice 2's spans two sectors and goes through the journal.
  for (long number : {1L, 2L}) {
    EXPECT_EQ(viewsOf(reader, number), 0);
    EXPECT_EQ(viewsOf(reader, number), 0);
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(countView(writer, number));
      EXPECT_EQ(viewsOf(reader, number), i) << "notice " << number;
    }
  }
  addNotice(writer, "fourth", "body");
  {
    auto lock = reader.readLock();
    reader.goBottom();
    EXPECT_EQ(reader.fieldGet("NYNO").number(), 4);
  }
  reader.close();
  writer.close();
}

// Passes every call on to the operating system's layer, counting the syncs
// asked for; reports the boot it is told to.
class SyncCountingLayer final : public store::FileLayer {
 public:
  explicit SyncCountingLayer(store::FileLayer& os) : boot(os.bootId()), os_(os) {}
  store::BootId boot;
  int syncs = 0;
  bool passSyncs = true;  // false: counted only (for tests not about the disk)
  std::uint64_t journalBytesRead = 0;
  int open(const std::string& path, store::OpenMode mode) override {
    const int fd = os_.open(path, mode);
    if (fd >= 0 && path.size() > 4 && path.compare(path.size() - 4, 4, ".jnl") == 0) journals_.insert(fd);
    return fd;
  }
  void close(int fd) override {
    journals_.erase(fd);
    os_.close(fd);
  }
  long pread(int fd, void* data, std::size_t size, std::uint64_t offset) override {
    const long n = os_.pread(fd, data, size, offset);
    if (n > 0 && journals_.count(fd)) journalBytesRead += static_cast<std::uint64_t>(n);
    return n;
  }
  long pwrite(int fd, const void* data, std::size_t size, std::uint64_t offset) override {
    return os_.pwrite(fd, data, size, offset);
  }
  int fstat(int fd, store::FileStat& st) override { return os_.fstat(fd, st); }
  int stat(const std::string& path, store::FileStat& st) override { return os_.stat(path, st); }
  int truncate(int fd, std::uint64_t size) override { return os_.truncate(fd, size); }
  int sync(int fd) override {
    ++syncs;
    return passSyncs ? os_.sync(fd) : 0;
  }
  int lock(int fd, std::uint64_t offset, store::LockKind kind, bool wait) override {
    return os_.lock(fd, offset, kind, wait);
  }
  int unlock(int fd, std::uint64_t offset) override { return os_.unlock(fd, offset); }
  int rename(const std::string& from, const std::string& to) override { return os_.rename(from, to); }
  int unlink(const std::string& path) override { return os_.unlink(path); }
  int syncFolder(const std::string& folder) override { return os_.syncFolder(folder); }
  int setOwnerAndMode(int fd, const store::FileStat& like) override { return os_.setOwnerAndMode(fd, like); }
  store::BootId bootId() override { return boot; }

 private:
  store::FileLayer& os_;
  std::set<int> journals_;
};

// A view counted in place syncs the table and memo files (to start an
// epoch without entries) only when an entry of the epoch wrote its counter:
// not after entries that wrote other records, such as a counter spanning
// two sectors. Entries applied again after a restart (another boot) leave
// the counters written in place as they were.
TEST_F(NoticeTable, AViewInPlaceSyncsOnlyAfterAnEntryThatWroteItsCounter) {
  addNumbered(3);  // notice 2's counter spans two sectors; 1's and 3's do not
  SyncCountingLayer layer(store::fileLayer());
  store::setFileLayer(&layer);
  auto db = open();
  const struct {
    const char* what;
    std::function<void()> step;
    bool syncs;
  } steps[] = {
      {"view 1 after adding it", [&] { countView(db, 1); }, true},
      {"view 1 again", [&] { countView(db, 1); }, false},
      {"view 2 (through the journal)", [&] { countView(db, 2); }, true},
      {"view 1 after view 2's entry", [&] { countView(db, 1); }, false},
      {"edit 3",
       [&] {
         auto lock = db.lock();
         ASSERT_TRUE(db.seek(Value(3)));
         db.fieldPut("TITLE", Value("three, edited"));
       },
       true},
      {"view 1 after edit 3", [&] { countView(db, 1); }, false},
      {"view 3 after edit 3", [&] { countView(db, 3); }, true},
      {"view 3 again", [&] { countView(db, 3); }, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    const int before = layer.syncs;
    s.step();
    EXPECT_EQ(layer.syncs > before, s.syncs);
  }
  db.close();
  // A restart applies the epoch's entries again (view 2, edit 3) first.
  layer.boot[0] ^= 1;
  auto again = open();
  EXPECT_EQ(viewsOf(again, 1), 4);
  EXPECT_EQ(viewsOf(again, 2), 1);
  EXPECT_EQ(viewsOf(again, 3), 2);
  again.close();
  EXPECT_EQ(verifyGong(dir.path()), std::vector<std::string>{});
  store::setFileLayer(nullptr);
}

// What a view counted in place reads of the epoch's entries to decide is
// bounded: an opening behind more than 16 KiB of them (one that has just
// opened the table) starts an epoch without entries instead of reading
// them, and one that has read the entries of 1,024 changes does so too.
TEST_F(NoticeTable, WhatAViewReadsOfTheEpochIsBounded) {
  addNumbered(2);  // notice 2's counter spans two sectors
  SyncCountingLayer layer(store::fileLayer());
  layer.passSyncs = false;
  store::setFileLayer(&layer);
  auto db = open();
  countView(db, 1);  // the epoch of the two notices added ends here
  auto fresh = [&](int views2, bool syncs) {
    for (int i = 0; i < views2; ++i) countView(db, 2);  // 58 bytes of journal each
    auto other = open();
    const int before = layer.syncs;
    const std::uint64_t read = layer.journalBytesRead;
    countView(other, 1);
    EXPECT_EQ(layer.syncs > before, syncs) << views2 << " entries behind";
    EXPECT_LT(layer.journalBytesRead - read, 16u * 1024) << views2 << " entries behind";
    other.close();
  };
  fresh(10, false);
  fresh(300, true);
  // An opening that stays open reads only the entries added since.
  for (int i = 1; i <= 1024; ++i) {
    countView(db, 2);
    if (i % 128 == 0) {
      const int before = layer.syncs;
      countView(db, 1);
      EXPECT_EQ(layer.syncs, before) << i << " changes are remembered";
    }
  }
  countView(db, 2);
  int before = layer.syncs;
  countView(db, 1);
  EXPECT_GT(layer.syncs, before) << "the 1,025th is not";
  before = layer.syncs;
  countView(db, 1);
  EXPECT_EQ(layer.syncs, before);
  EXPECT_EQ(viewsOf(db, 1), 1 + 2 + 8 + 2);
  EXPECT_EQ(viewsOf(db, 2), 10 + 300 + 1025);
  db.close();
}

// go() reaches a record by its number, deleted or not; a number outside the
// table leaves no current record.
TEST_F(NoticeTable, GoReachesAnyRecordByItsNumber) {
  addNumbered(3);
  deleteNumber(2);
  auto db = open();
  struct Case {
    long record;
    bool eof, deleted;
    double number;
  } cases[] = {
      {1, false, false, 1}, {2, false, true, 2}, {3, false, false, 3}, {0, true, false, 0}, {4, true, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    db.go(c.record);
    EXPECT_EQ(db.eof(), c.eof);
    EXPECT_EQ(db.deleted(), c.deleted);
    EXPECT_EQ(db.fieldGet("NYNO").number(), c.number);
    EXPECT_EQ(db.recNo(), c.eof ? 0 : c.record);
  }
  db.close();
}

// The content mark stays while other openings only count views, and moves
// with any other change; no two openings share one.
TEST_F(NoticeTable, TheContentMarkMovesWithEverythingButCounters) {
  addNumbered(3);
  auto db = open();
  auto other = open();
  auto mark = [&] {
    TableLock lock = db.readLock();
    return db.contentMark();
  };
  ASSERT_TRUE(countView(other, 1));  // the first view after the notices starts the journal afresh
  const std::uint64_t before = mark();
  EXPECT_NE(before, 0u);
  for (long number : {1L, 3L, 1L}) ASSERT_TRUE(countView(other, number));
  EXPECT_EQ(mark(), before);
  {
    TableLock lock = other.readLock();
    EXPECT_NE(other.contentMark(), before);
  }
  addNotice(other, "fourth", "body");
  const std::uint64_t afterAdd = mark();
  EXPECT_NE(afterAdd, before);
  deleteNumber(4);
  EXPECT_NE(mark(), afterAdd);
  db.close();
  other.close();
}

// More views since the last look than the journal names records for: every
// kept record goes, those of other runs of records included.
TEST_F(NoticeTable, ManyViewsElsewhereMakeAllKeptRecordsGo) {
  addNumbered(60);
  auto reader = open();
  auto writer = open();
  ASSERT_TRUE(countView(writer, 3));   // the first view after the notices starts the journal afresh
  EXPECT_EQ(viewsOf(reader, 1), 0);    // two runs of records kept
  EXPECT_EQ(viewsOf(reader, 50), 0);
  for (long number : {50L, 1L, 1L, 1L}) ASSERT_TRUE(countView(writer, number));
  EXPECT_EQ(viewsOf(reader, 50), 1);
  EXPECT_EQ(viewsOf(reader, 1), 3);
  reader.close();
  writer.close();
}

// Files renamed into place under an open table (a restore done while it was
// open): a notice saved through the old opening is refused, not written into
// files nobody reads any more; the restored table is left as it came.
TEST_F(NoticeTable, ASaveIntoFilesRenamedAwayIsRefusedAndTheNewFilesKeepTheirNotices) {
  addNumbered(2);
  TempDir other;
  createGongTable(other.path());
  {
    auto restored = gongDbOpen(other.path());
    addNotice(restored, "restored", "from the backup");
    restored.close();
  }
  auto db = open();
  ASSERT_TRUE(db.seek(Value(2L)));
  for (const auto& file : gongTableFiles(other.path())) {
    const std::string name = std::filesystem::path(file).filename().string();
    std::filesystem::rename(file, dir.path() + "/" + name);
  }
  EXPECT_FALSE(db.stillNamedBy(gongPath(dir.path(), "Gong")));
  try {
    addNotice(db, "lost", "into the old files");
    FAIL() << "the save was taken";
  } catch (const Error& e) {
    EXPECT_EQ(e.genCode, static_cast<std::uint32_t>(GenCode::Open));
    EXPECT_NE(e.description.find("replaced"), std::string::npos) << e.description;
  }
  db.close();
  auto fresh = open();
  fresh.goBottom();
  EXPECT_EQ(fresh.fieldGet("NYNO").number(), 1);
  EXPECT_EQ(fresh.fieldGet("TITLE").text().substr(0, 8), "restored");
  fresh.close();
  EXPECT_TRUE(verifyGong(dir.path()).empty());
}

}  // namespace
}  // namespace tavrix::test

// Damaged files (the cases of support/damaged_files.h) end in the runtime
// error (Corruption, with the file named) or leave the table readable, never
// in a crash or an endless walk; the verifier names the damage either way.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/error.h"
#include "store_fixture.h"
#include "support/board.h"
#include "support/damaged_files.h"
#include "support/file_bytes.h"

namespace tavrix::test {
namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(CorruptFiles, GiveTheErrorNotACrashOrHangAndTheVerifierNamesTheDamage) {
  for (const DamagedFile& c : damagedFiles()) {
    SCOPED_TRACE(c.what);
    Board board;
    board.addRange(1, kDamagedNotices);
    const std::string path = board.dir() + "/" + c.file;
    c.damage(path);

    // Before anything opens the table: an opening may repair what it can.
    const std::vector<std::string> problems = verifyGong(board.dir());
    EXPECT_TRUE(std::any_of(problems.begin(), problems.end(),
                            [&](const std::string& p) { return p.find(c.reported) != std::string::npos; }))
        << "wanted: " << c.reported << "\ngot:\n"
        << joined(problems);

    int walked = 0;
    bool found = false;
    try {
      auto db = gongDbOpen(board.dir());
      db.goBottom();
      for (; walked < 50 && !db.bof(); ++walked) {
        db.fieldGet("BIGO");
        db.skip(-1);
      }
      found = db.seek(Value(20));
      EXPECT_FALSE(c.storeError) << "no error";
    } catch (const Error& e) {
      EXPECT_TRUE(c.storeError) << e.description;
      EXPECT_EQ(e.genCode, static_cast<std::uint32_t>(GenCode::Corruption)) << e.description;
      EXPECT_EQ(e.fileName, board.dir() + "/" + (c.named ? c.named : c.file)) << e.description;
      EXPECT_EQ(e.subSystem, "DBSERVER");
      EXPECT_FALSE(e.operation.empty());
      continue;
    }
    // Damage the walk does not meet leaves every notice in reach.
    EXPECT_EQ(walked, kDamagedNotices);
    EXPECT_TRUE(found);
  }
}

TEST(CorruptFiles, VerifierFindsAnIndexOutOfStepWithItsTable) {
  TempDir dir;
  createGongTable(dir.path());
  auto db = gongDbOpen(dir.path());
  for (int i = 0; i < 3; ++i) addNotice(db, "title", "body");
  db.close();
  // Record 2's number changed behind the index's back.
  const std::string dbf = dir.file("Gong.dbf");
  const std::size_t headerLength = 32 + 5 * 32 + 1;
  const std::size_t recordLength = 1 + 10 + 10 + 120 + 10 + 10;
  patch(dbf, headerLength + recordLength + 1, "        77");
  const auto problems = verifyGong(dir.path());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("Gong1.ndx: entry for record 2 has a key the record does not have"), std::string::npos)
      << problems[0];
}

}  // namespace
}  // namespace tavrix::test

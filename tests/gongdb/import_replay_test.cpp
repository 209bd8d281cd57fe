// Every input kept for the import fuzz target (fuzz/corpus/import and
// fuzz/regressions/import) goes through the target's own entry point, built
// with g++: it must end normally or in a refusal, with every property the
// entry point checks holding.
#include <gtest/gtest.h>

#include <filesystem>

#include "import_entry.h"
#include "support/temp_dir.h"

namespace tavrix::test {
namespace {

namespace fs = std::filesystem;

TEST(ImportFuzzReplay, EveryKeptInputEndsNormallyOrRefused) {
  TempDir scratch;
  const fuzz::Workspace ws(std::string(FUZZ_DIR) + "/baseline", scratch.path());
  int replayed = 0;
  for (const char* kind : {"regressions", "corpus"}) {
    const fs::path dir = fs::path(FUZZ_DIR) / kind / "import";
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir)) {
      SCOPED_TRACE(e.path().string());
      try {
        fuzz::importInput(readFile(e.path().string()), ws);
      } catch (const std::exception& ex) {
        ADD_FAILURE() << ex.what();
      }
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace tavrix::test

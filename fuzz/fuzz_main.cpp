// One libFuzzer target; FUZZ_TARGET names the entry point (entry_points.h,
// or with FUZZ_IMPORT the table tool's import, import_entry.h).
// Each process writes its inputs' files into a folder of its own, under
// $TAVRIX_FUZZ_SCRATCH when set, else /dev/shm.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "entry_points.h"
#ifdef FUZZ_IMPORT
#include "import_entry.h"
#endif

namespace {
tavrix::fuzz::Workspace* workspace = nullptr;

// The folder goes with a normal exit; after a crash it stays for a look.
void removeScratch() {
  std::system(("rm -rf '" + workspace->dir() + "'").c_str());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* root = std::getenv("TAVRIX_FUZZ_SCRATCH");
  const std::string dir = std::string(root && *root ? root : "/dev/shm") + "/tavrix-fuzz-" + std::to_string(::getpid());
  ::mkdir(dir.c_str(), 0700);
  workspace = new tavrix::fuzz::Workspace(FUZZ_BASELINE_DIR, dir);
  std::atexit(removeScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
#ifdef FUZZ_IMPORT
  tavrix::fuzz::importInput(input, *workspace);
#else
  tavrix::fuzz::runInput(FUZZ_TARGET, input, *workspace);
#endif
  return 0;
}

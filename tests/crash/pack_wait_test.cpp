// Board requests made while `gongdb pack` replaces the table's files wait
// for its lock and are then served from the old files or the new ones,
// never answered with the error report.
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/cgi_runner.h"
#include "support/temp_dir.h"

namespace tavrix::test {
namespace {

long long nowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

RunResult gongdb(const std::string& dir, std::vector<std::string> args) {
  RunOptions o;
  o.args = std::move(args);
  o.args.insert(o.args.end(), {"--dir", dir});
  o.env = {{"PATH", "/usr/bin:/bin"}, {"LC_TIME", "ko_KR.UTF-8"}};
  o.timeoutMs = 300000;
  return runProgram(GONGDB_EXE, o);
}

TEST(PackWait, BoardRequestsDuringAPackWaitForItAndAreServed) {
  TempDir d;
  ASSERT_EQ(gongdb(d.path(), {"create"}).exitCode, 0);
  ASSERT_EQ(gongdb(d.path(), {"seed", "20000"}).exitCode, 0);
  for (const char* n : {"17", "4000", "19999"}) {
    const RunResult del = cgiPost(std::string("action=GongDelOk2&page=1&nyno=") + n + "&pwd=1827364", d.path());
    ASSERT_EQ(del.out.find("An Error occured!"), std::string::npos) << del.out;
  }

  std::atomic<bool> done{false};
  std::atomic<long long> packStart{0};
  long long packEnd = 0;
  RunResult pack;
  std::thread packer([&] {
    packStart = nowMs();
    pack = gongdb(d.path(), {"pack"});
    packEnd = nowMs();
    done = true;
  });
  struct Answer {
    long long start;
    RunResult page;
  };
  std::vector<Answer> answers;
  while (!packStart) std::this_thread::yield();
  while (!done) {
    const long long start = nowMs();
    answers.push_back({start, cgiGet("action=GongList2&page=1", d.path())});
  }
  packer.join();

  ASSERT_EQ(pack.exitCode, 0) << pack.out << pack.err;
  int during = 0;
  for (const auto& a : answers) {
    SCOPED_TRACE("request started " + std::to_string(a.start - packStart) + " ms after the pack");
    // The page: either the old files' or the new ones', never the report.
    EXPECT_EQ(a.page.exitCode, 0);
    EXPECT_EQ(a.page.out.rfind("Content-type: text/html", 0), 0u) << a.page.out.substr(0, 300);
    EXPECT_EQ(a.page.out.find("An Error occured!"), std::string::npos) << a.page.out.substr(0, 600);
    if (a.start > packStart && a.start < packEnd) ++during;
  }
  EXPECT_GT(during, 0) << "no request was made while the pack ran";
  std::printf("%zu list pages during a pack of %lld ms, %d of them started while it ran\n", answers.size(),
              packEnd - packStart.load(), during);
}

}  // namespace
}  // namespace tavrix::test

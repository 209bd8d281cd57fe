// Power cuts, simulated. A file layer records every write, truncation,
// sync, creation, rename and removal the store makes while a run of board
// changes goes on. At every sync (before it takes effect) and at the end,
// the machine is cut off: the disk keeps what was synced, plus some of what
// was not, in several combinations —
//   - nothing unsynced;
//   - everything (as after a killed process);
//   - an ordered prefix of the unsynced writes;
//   - random 512-byte sectors of the unsynced writes, in any order;
// and the folder keeps its entries as of its last sync plus an ordered
// prefix of later creations, renames and removals. The next boot (another
// boot id) opens that disk. It must serve the list page, pass the check,
// hold every change that was answered before the cut, the change in flight
// whole or not at all, and view counters that rose by no more than the
// views counted. A cut during that repair is tried as well, at each of the
// repair's own syncs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "core/text.h"
#include "gongdb/command.h"
#include "frontend/start.h"
#include "store/file.h"
#include "store/gong_table.h"
#include "store/table_check.h"
#include "support/temp_dir.h"

namespace tavrix::test {
namespace {

namespace fs = std::filesystem;
using store::BootId;
using store::FileLayer;
using store::FileStat;
using store::LockKind;
using store::OpenMode;

constexpr std::uint64_t kSector = 512;

std::string baseName(const std::string& path) { return fs::path(path).filename().string(); }

// One change to the disk, in the order the store made it.
struct Event {
  enum Kind { Create, Write, Truncate, Sync, Rename, Unlink, SyncFolder } kind;
  int object = -1;           // the file (Create, Write, Truncate, Sync)
  std::string name, target;  // folder entries (Create, Rename, Unlink)
  std::uint64_t offset = 0;  // Write: where; Truncate: the new size
  std::string data;          // Write
};

// Passes every call to the operating system's layer and, while recording,
// notes each change to the disk. Reports the boot id it is given.
class RecordingLayer final : public FileLayer {
 public:
  RecordingLayer(FileLayer& os, const std::string& dir, BootId boot) : os_(os), boot_(boot) {
    for (const auto& e : fs::directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      const int object = static_cast<int>(initial.size());
      initial.push_back(bytes.str());
      names[e.path().filename().string()] = object;
    }
    initialNames = names;
  }

  std::vector<std::string> initial;         // each file's bytes at the start, by object
  std::map<std::string, int> initialNames;  // the folder at the start
  std::vector<Event> events;
  int objects() const { return static_cast<int>(initial.size()) + created_; }

  int open(const std::string& path, OpenMode mode) override {
    const int fd = os_.open(path, mode);
    if (fd < 0) return fd;
    const std::string name = baseName(path);
    auto it = names.find(name);
    int object;
    if (it != names.end()) {
      object = it->second;
    } else {
      object = objects();
      ++created_;
      names[name] = object;
      events.push_back({Event::Create, object, name, {}, 0, {}});
    }
    fds_[fd] = object;
    return fd;
  }
  void close(int fd) override {
    fds_.erase(fd);
    os_.close(fd);
  }
  long pread(int fd, void* data, std::size_t size, std::uint64_t offset) override {
    return os_.pread(fd, data, size, offset);
  }
  long pwrite(int fd, const void* data, std::size_t size, std::uint64_t offset) override {
    const long n = os_.pwrite(fd, data, size, offset);
    if (n > 0)
      events.push_back({Event::Write, fds_.at(fd), {}, {}, offset,
                        std::string(static_cast<const char*>(data), static_cast<std::size_t>(n))});
    return n;
  }
  int fstat(int fd, FileStat& st) override { return os_.fstat(fd, st); }
  int stat(const std::string& path, FileStat& st) override { return os_.stat(path, st); }
  int truncate(int fd, std::uint64_t size) override {
    const int r = os_.truncate(fd, size);
    if (r == 0) events.push_back({Event::Truncate, fds_.at(fd), {}, {}, size, {}});
    return r;
  }
  int sync(int fd) override {
    events.push_back({Event::Sync, fds_.at(fd), {}, {}, 0, {}});
    return os_.sync(fd);
  }
  int lock(int fd, std::uint64_t offset, LockKind kind, bool wait) override {
    return os_.lock(fd, offset, kind, wait);
  }
  int unlock(int fd, std::uint64_t offset) override { return os_.unlock(fd, offset); }
  int rename(const std::string& from, const std::string& to) override {
    const int r = os_.rename(from, to);
    if (r == 0) {
      const std::string a = baseName(from), b = baseName(to);
      names[b] = names.at(a);
      names.erase(a);
      events.push_back({Event::Rename, -1, a, b, 0, {}});
    }
    return r;
  }
  int unlink(const std::string& path) override {
    const int r = os_.unlink(path);
    if (r == 0) {
      names.erase(baseName(path));
      events.push_back({Event::Unlink, -1, baseName(path), {}, 0, {}});
    }
    return r;
  }
  int syncFolder(const std::string& folder) override {
    events.push_back({Event::SyncFolder, -1, {}, {}, 0, {}});
    return os_.syncFolder(folder);
  }
  int setOwnerAndMode(int fd, const FileStat& like) override { return os_.setOwnerAndMode(fd, like); }
  BootId bootId() override { return boot_; }

 private:
  FileLayer& os_;
  BootId boot_;
  std::map<int, int> fds_;
  std::map<std::string, int> names;
  int created_ = 0;
};

BootId bootNumbered(unsigned char n) {
  BootId id{};
  id.fill(0x5A);
  id[0] = n;
  return id;
}

// What survives a cut of the unsynced changes.
enum class Keep { Nothing, Everything, Prefix, Sectors };

void applyWrite(std::string& bytes, std::uint64_t offset, std::string_view data) {
  if (bytes.size() < offset + data.size()) bytes.resize(offset + data.size(), '\0');
  bytes.replace(offset, data.size(), data);
}

// The disk after a cut just before event `cut` took effect: file name ->
// bytes.
std::map<std::string, std::string> diskAfterCut(const RecordingLayer& rec, std::size_t cut, Keep keep,
                                                std::mt19937& rng) {
  struct Pending {
    const Event* event;
    int object;
  };
  std::vector<std::string> durable = rec.initial;
  durable.resize(static_cast<std::size_t>(rec.objects()));
  std::vector<std::vector<const Event*>> unsynced(durable.size());
  std::map<std::string, int> durableNames = rec.initialNames;
  std::vector<const Event*> folderChanges;  // since the last folder sync
  std::vector<Pending> order;               // every unsynced change, in order
  for (std::size_t i = 0; i < cut; ++i) {
    const Event& e = rec.events[i];
    switch (e.kind) {
      case Event::Write:
      case Event::Truncate:
        unsynced[static_cast<std::size_t>(e.object)].push_back(&e);
        order.push_back({&e, e.object});
        break;
      case Event::Sync: {
        auto& bytes = durable[static_cast<std::size_t>(e.object)];
        for (const Event* w : unsynced[static_cast<std::size_t>(e.object)]) {
          if (w->kind == Event::Write) applyWrite(bytes, w->offset, w->data);
          else bytes.resize(w->offset, '\0');
        }
        unsynced[static_cast<std::size_t>(e.object)].clear();
        std::erase_if(order, [&](const Pending& p) { return p.object == e.object; });
        break;
      }
      case Event::Create:
      case Event::Rename:
      case Event::Unlink:
        folderChanges.push_back(&e);
        break;
      case Event::SyncFolder:
        for (const Event* f : folderChanges) {
          if (f->kind == Event::Create) durableNames[f->name] = f->object;
          if (f->kind == Event::Rename) {
            durableNames[f->target] = durableNames.at(f->name);
            durableNames.erase(f->name);
          }
          if (f->kind == Event::Unlink) durableNames.erase(f->name);
        }
        folderChanges.clear();
        break;
    }
  }

  // The folder: its synced entries and an ordered prefix of the later ones.
  std::size_t folderKept = 0;
  if (keep == Keep::Everything) folderKept = folderChanges.size();
  if (keep == Keep::Prefix || keep == Keep::Sectors)
    folderKept = std::uniform_int_distribution<std::size_t>(0, folderChanges.size())(rng);
  std::map<std::string, int> folder = durableNames;
  for (std::size_t i = 0; i < folderKept; ++i) {
    const Event* f = folderChanges[i];
    if (f->kind == Event::Create) folder[f->name] = f->object;
    if (f->kind == Event::Rename) {
      auto it = folder.find(f->name);
      if (it != folder.end()) {
        folder[f->target] = it->second;
        folder.erase(f->name);
      }
    }
    if (f->kind == Event::Unlink) folder.erase(f->name);
  }

  // The files: their synced bytes and some of the unsynced changes.
  std::vector<std::string> bytes = durable;
  std::size_t prefix = order.size();
  if (keep == Keep::Nothing) prefix = 0;
  if (keep == Keep::Prefix) prefix = std::uniform_int_distribution<std::size_t>(0, order.size())(rng);
  for (std::size_t i = 0; i < prefix; ++i) {
    const Event& e = *order[i].event;
    auto& b = bytes[static_cast<std::size_t>(order[i].object)];
    if (e.kind == Event::Truncate) {
      if (keep != Keep::Sectors || rng() % 2) b.resize(e.offset, '\0');
      continue;
    }
    if (keep != Keep::Sectors) {
      applyWrite(b, e.offset, e.data);
      continue;
    }
    // Each 512-byte sector of the write reaches the disk or does not; a
    // file grown by a sector that did not keeps zeros there.
    std::uint64_t at = e.offset;
    const std::uint64_t end = e.offset + e.data.size();
    while (at < end) {
      const std::uint64_t next = std::min(end, (at / kSector + 1) * kSector);
      const std::string_view piece = std::string_view(e.data).substr(at - e.offset, next - at);
      if (rng() % 2) applyWrite(b, at, piece);
      else if (b.size() < next && rng() % 2) b.resize(next, '\0');
      at = next;
    }
  }
  std::map<std::string, std::string> disk;
  for (const auto& [name, object] : folder) disk[name] = bytes[static_cast<std::size_t>(object)];
  return disk;
}

// The cut points: every sync and folder sync, and the end.
std::vector<std::size_t> cutPoints(const RecordingLayer& rec) {
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < rec.events.size(); ++i)
    if (rec.events[i].kind == Event::Sync || rec.events[i].kind == Event::SyncFolder) cuts.push_back(i);
  cuts.push_back(rec.events.size());
  return cuts;
}

void writeDisk(const std::string& dir, const std::map<std::string, std::string>& disk) {
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  for (const auto& [name, bytes] : disk) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

// A notice as the board shows it; the counter is compared apart.
struct Notice {
  std::string title, body;
  long long views = 0;
};
using Notices = std::map<long long, Notice>;

Notices readNotices(const std::string& dir) {
  Notices out;
  auto db = gongDbOpen(dir);
  for (db.goTop(); !db.eof(); db.skip()) {
    out[static_cast<long long>(db.fieldGet(kNyno).number())] = {
        std::string(trimTrailingBlanks(db.fieldGet(kTitle).text())), db.fieldGet(kBigo).text(),
        static_cast<long long>(db.fieldGet(kQty).number())};
  }
  return out;
}

// The board's changes, each as it runs on the table and as it changes the
// model of what the board shows.
struct Step {
  std::string what;
  std::function<void(const std::string& dir)> run;
  std::function<void(Notices&)> model;
  bool durable = true;  // a counted view is not
};

std::string bodyOf(const std::string& seed, std::size_t size) {
  std::string body;
  while (body.size() < size) body += seed + " " + std::to_string(body.size()) + "\r\n";
  return body;
}

Step addStep(const std::string& title, std::size_t bodySize) {
  const std::string body = bodyOf(title, bodySize);
  return {"add " + title,
          [=](const std::string& dir) {
            auto db = gongDbOpen(dir);
            auto lock = db.lock();
            db.goBottom();
            const long long number = static_cast<long long>(db.fieldGet(kNyno).number()) + 1;
            db.append();
            db.fieldPut(kNyno, Value(number));
            db.fieldPut(kNydate, Value("2001-05-17"));
            db.fieldPut(kTitle, Value(title));
            db.fieldPut(kBigo, Value(body));
          },
          [=](Notices& n) { n[n.empty() ? 1 : n.rbegin()->first + 1] = {title, body, 0}; }};
}

Step batchStep(int count) {
  return {"batch of " + std::to_string(count),
          [=](const std::string& dir) {
            auto db = gongDbOpen(dir);
            {
              auto lock = db.lockForBatch();
              db.goBottom();
              long long last = static_cast<long long>(db.fieldGet(kNyno).number());
              for (int i = 0; i < count; ++i) {
                db.append();
                db.fieldPut(kNyno, Value(++last));
                db.fieldPut(kNydate, Value("2001-05-18"));
                db.fieldPut(kTitle, Value("batch " + std::to_string(last)));
                db.fieldPut(kBigo, Value(bodyOf("batch", 300 + 40 * static_cast<std::size_t>(i))));
              }
            }
            db.commit();
          },
          [=](Notices& n) {
            long long last = n.empty() ? 0 : n.rbegin()->first;
            for (int i = 0; i < count; ++i) {
              ++last;
              n[last] = {"batch " + std::to_string(last), bodyOf("batch", 300 + 40 * static_cast<std::size_t>(i)), 0};
            }
          }};
}

Step editStep(long long number, const std::string& title, std::size_t bodySize) {
  const std::string body = bodyOf(title, bodySize);
  return {"edit " + std::to_string(number),
          [=](const std::string& dir) {
            auto db = gongDbOpen(dir);
            auto lock = db.lock();
            ASSERT_TRUE(db.seek(Value(number)));
            db.fieldPut(kTitle, Value(title));
            db.fieldPut(kBigo, Value(body));
          },
          [=](Notices& n) {
            n.at(number).title = title;
            n.at(number).body = body;
          }};
}

Step deleteStep(long long number) {
  return {"delete " + std::to_string(number),
          [=](const std::string& dir) {
            auto db = gongDbOpen(dir);
            auto lock = db.lock();
            ASSERT_TRUE(db.seek(Value(number)));
            db.deleteRecord();
          },
          [=](Notices& n) { n.erase(number); }};
}

Step viewStep(long long number) {
  return {"view " + std::to_string(number),
          [=](const std::string& dir) {
            auto db = gongDbOpen(dir);
            auto lock = db.lock();
            ASSERT_TRUE(db.seek(Value(number)));
            db.fieldPut(kQty, Value(db.fieldGet(kQty).number() + 1));
          },
          [=](Notices& n) { ++n.at(number).views; },
          false};
}

// gongdb pack: deleted records and unused memo blocks go, the notices stay.
Step packStep() {
  return {"pack",
          [](const std::string& dir) {
            gongdb::Args args;
            args.dir = dir;
            ASSERT_EQ(gongdb::runPack(args), 0);
          },
          [](Notices&) {}};
}

class NoInput : public Input {
 public:
  std::size_t read(char*, std::size_t) override { return 0; }
  std::size_t readIfReady(char*, std::size_t) override { return 0; }
};

class TextOutput : public Output {
 public:
  std::string text;
  std::size_t write(std::string_view bytes) override {
    text += bytes;
    return bytes.size();
  }
  void flush() override {}
};

// The list page, served in `dir` as the program serves it; the page bytes.
std::string listPage(const std::string& dir) {
  const fs::path was = fs::current_path();
  fs::current_path(dir);
  std::vector<std::string> vars = {"GATEWAY_INTERFACE=CGI/1.1", "REQUEST_METHOD=GET", "QUERY_STRING=action=GongList2"};
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  NoInput in;
  TextOutput out, errorLog;
  serveRequest(Environment(envp.data()), in, out, errorLog);
  fs::current_path(was);
  return out.text;
}

std::vector<std::string> checkTable(const std::string& dir) {
  std::vector<std::string> indexes;
  for (const auto& i : kGongIndexes) indexes.push_back(gongPath(dir, i.file));
  return verifyTable(gongPath(dir, "Gong"), indexes);
}

// What may be on the disk after a cut during step `inFlight` (steps.size()
// when the cut came after the last one): every earlier step, and that one
// whole or not at all. Counters may have lost views, never gained any.
std::string judge(const Notices& start, const std::vector<Step>& steps, std::size_t inFlight, const Notices& found) {
  Notices before = start;
  for (std::size_t i = 0; i < inFlight && i < steps.size(); ++i) steps[i].model(before);
  Notices after = before;
  if (inFlight < steps.size()) steps[inFlight].model(after);
  auto sameButViews = [&](const Notices& want) {
    if (want.size() != found.size()) return false;
    for (const auto& [number, n] : want) {
      auto it = found.find(number);
      if (it == found.end() || it->second.title != n.title || it->second.body != n.body) return false;
      const auto was = start.find(number);
      if (it->second.views > n.views || it->second.views < (was == start.end() ? 0 : was->second.views)) return false;
    }
    return true;
  };
  if (sameButViews(before) || sameButViews(after)) return {};
  std::ostringstream o;
  o << "expected the changes up to " << (inFlight < steps.size() ? steps[inFlight].what : "the end")
    << " (that one whole or not at all); found " << found.size() << " notices:";
  for (const auto& [number, n] : found) o << " " << number << "=" << n.title.substr(0, 20) << "/" << n.views;
  return o.str();
}

class PowerCut : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { useBoardTableSettings(); }
  void TearDown() override { store::setFileLayer(nullptr); }
};

// Runs the steps with the recording layer; returns, for each event, the
// step it belongs to.
std::vector<std::size_t> record(RecordingLayer& rec, const std::string& dir, const std::vector<Step>& steps) {
  std::vector<std::size_t> stepOf;
  store::setFileLayer(&rec);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    steps[i].run(dir);
    stepOf.resize(rec.events.size(), i);
  }
  store::setFileLayer(nullptr);
  return stepOf;
}

TEST_F(PowerCut, EveryAnsweredChangeSurvivesAndTheBoardServesAfterEveryCut) {
  TempDir work;
  const std::string live = work.path() + "/live", disk = work.path() + "/disk", again = work.path() + "/again";
  for (const auto& d : {live, disk, again}) fs::create_directory(d);
  createGongTable(live);
  std::vector<Step> seed;
  for (int i = 1; i <= 12; ++i) seed.push_back(addStep("notice " + std::to_string(i), 100 * static_cast<std::size_t>(i)));
  for (const auto& s : seed) s.run(live);
  for (const auto& s : std::vector<Step>{viewStep(3), viewStep(3), deleteStep(9)}) s.run(live);
  const Notices start = readNotices(live);

  // New notices, edits that move the title index, deletions, counted views
  // (notice 2's counter spans two sectors, the others' do not),
  // a batch, bodies large enough to fill the journal past a checkpoint, and
  // a pack that replaces every file.
  const std::vector<Step> steps = {
      addStep("power A", 1500),
      editStep(5, "edited five", 2600),
      viewStep(3),
      deleteStep(7),
      viewStep(2),
      addStep("power B", 90),
      viewStep(3),
      editStep(2, "a title moved", 10),
      batchStep(5),
      viewStep(14),
      addStep("big one", 400000),
      addStep("big two", 400000),
      addStep("big three", 400000),
      editStep(13, "after the checkpoint", 700),
      deleteStep(4),
      packStep(),
      viewStep(1),
      addStep("after the pack", 300),
      editStep(6, "edited after the pack", 40),
  };
  RecordingLayer rec(store::fileLayer(), live, store::fileLayer().bootId());
  const std::vector<std::size_t> stepOf = record(rec, live, steps);
  ASSERT_EQ(judge(start, steps, steps.size(), readNotices(live)), "") << "the run without a cut";

  // Three rounds of combinations by default; TAVRIX_POWER_CUT_ROUNDS asks
  // for more.
  const char* roundsWanted = getenv("TAVRIX_POWER_CUT_ROUNDS");
  const int rounds = roundsWanted ? std::max(1, std::atoi(roundsWanted)) : 3;
  int cuts = 0, repairCuts = 0;
  std::vector<std::string> failures;
  auto verify = [&](const std::string& dir, std::size_t inFlight, const std::string& where) {
    const std::string page = listPage(dir);
    if (page.rfind("Content-type: text/html", 0) != 0 || page.find("An Error occured!") != std::string::npos) {
      failures.push_back(where + ": the list page is not a page: " + page.substr(0, 400));
      return;
    }
    if (auto problems = checkTable(dir); !problems.empty()) {
      failures.push_back(where + ": check: " + problems.front());
      return;
    }
    if (auto verdict = judge(start, steps, inFlight, readNotices(dir)); !verdict.empty())
      failures.push_back(where + ": " + verdict);
  };

  const std::vector<Keep> keeps = {Keep::Nothing, Keep::Everything, Keep::Prefix, Keep::Prefix,
                                   Keep::Sectors, Keep::Sectors,    Keep::Sectors};
  const std::vector<std::size_t> points = cutPoints(rec);
  for (int round = 0; round < rounds; ++round) {
    std::mt19937 rng(20261212u + static_cast<unsigned>(round));
    for (std::size_t p = 0; p < points.size(); ++p) {
      const std::size_t cut = points[p];
      const std::size_t inFlight = cut < rec.events.size() ? stepOf[cut] : steps.size();
      for (std::size_t k = 0; k < keeps.size(); ++k) {
        const std::string where = "round " + std::to_string(round + 1) + ", cut " + std::to_string(p + 1) + " of " + std::to_string(points.size()) + " (" +
                                  (inFlight < steps.size() ? steps[inFlight].what : "after the last step") +
                                  "), combination " + std::to_string(k + 1);
        const auto image = diskAfterCut(rec, cut, keeps[k], rng);
        writeDisk(disk, image);
        ++cuts;
        // The next boot's first request repairs, recorded so that a cut can
        // fall inside that repair too.
        RecordingLayer repair(store::fileLayer(), disk, bootNumbered(1));
        store::setFileLayer(&repair);
        verify(disk, inFlight, where);
        store::setFileLayer(nullptr);
        if (k != 1 && k != 4) continue;  // repairs cut after a few of the combinations
        const std::vector<std::size_t> repairPoints = cutPoints(repair);
        for (std::size_t q = 0; q + 1 < repairPoints.size(); ++q) {
          for (Keep keepAgain : {Keep::Nothing, Keep::Sectors}) {
            writeDisk(again, diskAfterCut(repair, repairPoints[q], keepAgain, rng));
            ++repairCuts;
            RecordingLayer third(store::fileLayer(), again, bootNumbered(2));
            store::setFileLayer(&third);
            verify(again, inFlight, where + ", repair cut at its sync " + std::to_string(q + 1));
            store::setFileLayer(nullptr);
          }
        }
      }
    }
  }
  std::cout << "power cuts simulated: " << cuts << " during the changes, " << repairCuts
            << " during the repairs that followed; " << failures.size() << " failures\n";
  for (std::size_t i = 0; i < failures.size() && i < 20; ++i) ADD_FAILURE() << failures[i];
  EXPECT_GT(points.size(), steps.size()) << "every durable change syncs at least once";
}

}  // namespace
}  // namespace tavrix::test

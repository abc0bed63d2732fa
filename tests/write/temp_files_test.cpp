// Writes that leave nothing half-written: backups and saves go through
// temporary files of their own, failures remove them, and the leftovers of a
// killed save are cleared by the next one.
#include "platform/temp_files.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <thread>

#include "files/helpers.h"
#include "platform/process.h"
#include "util/thread.h"
#include "write/rebuild.h"

namespace pelterra {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// File size limits are POSIX resource limits: Linux only.
#ifndef _WIN32
// Lets this process write files of at most `bytes` bytes while it lives:
// writes past that fail as they do on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

// A backup whose write fails keeps the older backup and leaves no partial
// file; the save's own failing write leaves the target as it was.
TEST(TempFiles, AnInterruptedBackupLeavesNothingBehind) {
  TempDir dir;
  const fs::path mod = dir / "mod.jar";
  const std::string original(200000, 'm');
  writeFile(mod, original);
  writeFile(dir / "mod.jar.bak", "good old backup");
  {
    FileSizeLimit limit(4096);
    EXPECT_EQ(makeBackup(mod.string()), "");
    Status st = writeThroughTemp(mod.string(), std::string(300000, 'n'));
    ASSERT_FALSE(st);
  }
  EXPECT_EQ(readFile(dir / "mod.jar.bak"), "good old backup");
  EXPECT_EQ(readFile(mod), original);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"mod.jar", "mod.jar.bak"}));
}
#endif

// Two saves of one file at once both succeed, and the file holds one of them whole.
TEST(TempFiles, ConcurrentSavesOfOneFileBothSucceed) {
  TempDir dir;
  const fs::path mod = dir / "mod.jar";
  writeFile(mod, "first");
  const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
  std::atomic<int> failures{0};
  auto saver = [&](const std::string& bytes) {
    for (int i = 0; i < 20; ++i)
      if (!writeThroughTemp(mod.string(), bytes)) ++failures;
  };
  pelterra::Thread ta([&] { saver(a); }), tb([&] { saver(b); });
  ta.join();
  tb.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string now = readFile(mod);
  EXPECT_TRUE(now == a || now == b);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"mod.jar"});
}

// The temporary files beside a target that the next save sweeps: only those
// of the target itself (matched whole: "mod.jar.bak"'s are another target's)
// whose writer is gone or that have lain untouched for long. A live writer's
// file stays, so several processes may write one target at once.
TEST(TempFiles, TheSweepTakesOnlyTemporaryFilesNobodyIsWriting) {
  TempDir dir;
  const fs::path mod = dir / "mod.jar";
  writeFile(mod, "old");
  const std::string self = std::to_string(platform::currentProcessId());
  // No system gives a process this identifier.
  const std::string gone = "2147483646";
  struct Case {
    std::string name;
    bool aged;
    bool swept;
  };
  std::vector<Case> cases = {
      {"mod.jar." + gone + "-0000beef-1.pttmp", false, true},  // its writer is gone
      {"mod.jar." + self + "-0000beef-2.pttmp", false, true},  // this process, not writing it
      {"mod.jar.pttmp", false, false},                         // an earlier version's, writer unknown
      {"mod.jar.1a2b3c4d-7.pttmp", false, false},
      {"mod.jar.1a2b3c4d-8.pttmp", true, true},
      {"mod.jar.bak." + gone + "-0000beef-1.pttmp", true, false},  // the backup's, not the jar's
      {"mod.jar.x" + gone + "-0000beef-1.pttmp", true, false},
      {"mod.jar.bak", true, false},
      {"other.jar.pttmp", true, false},
      {"mod.jarx.pttmp", true, false},
      {"mod.jar.txt", true, false},
  };
#ifndef _WIN32
  // Another live writer's (the test runner), and one it left untouched for long.
  const std::string live = std::to_string(getppid());
  cases.push_back({"mod.jar." + live + "-0000beef-3.pttmp", false, false});
  cases.push_back({"mod.jar." + live + "-0000beef-4.pttmp", true, true});
#endif
  const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(3);
  for (const Case& c : cases) {
    writeFile(dir / c.name, "partial");
    if (c.aged) fs::last_write_time(dir / c.name, longAgo);
  }
  ASSERT_TRUE(writeThroughTemp(mod.string(), std::string("new")));
  EXPECT_EQ(readFile(mod), "new");
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.swept) << c.name;
}

// A target in a folder that is not there: the error names that folder, not
// a temporary file the user never asked for.
TEST(TempFiles, AMissingFolderIsNamed) {
  TempDir dir;
  const fs::path target = dir / "no" / "such" / "out.zip";
  Status st = writeThroughTemp(target.string(), std::string("x"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text,
            "cannot write " + target.string() + ": the folder " + target.parent_path().string() + " does not exist");
  EXPECT_FALSE(fs::exists(dir / "no"));
}

// Killed once the temporary file is open, or before its rename: the target
// keeps its old bytes whole.
TEST(TempFiles, AWriteCutShortLeavesTheTargetWhole) {
  TempDir dir;
  const fs::path mod = dir / "mod.jar";
  writeFile(mod, "the user's file");
  {
    testutil::KillWrites kill(platform::WriteStep::Opened, [](const std::string&) { return true; });
    EXPECT_FALSE(writeThroughTemp(mod.string(), std::string("new")));
  }
  EXPECT_EQ(readFile(mod), "the user's file");
}

}  // namespace
}  // namespace pelterra

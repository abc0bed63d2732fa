// Writes that leave nothing half-written: backups and saves go through
// temporary files of their own, failures remove them, and the leftovers of a
// killed save are cleared by the next one.
#include "write/temp_files.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <thread>

#include "files/helpers.h"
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
  std::thread ta(saver, std::cref(a)), tb(saver, std::cref(b));
  ta.join();
  tb.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string now = readFile(mod);
  EXPECT_TRUE(now == a || now == b);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"mod.jar"});
}

// Temporary files a killed save left beside the target go with the next save;
// other files, and temporary files of other targets, stay.
TEST(TempFiles, StaleTemporaryFilesGoWithTheNextSave) {
  TempDir dir;
  const fs::path mod = dir / "mod.jar";
  writeFile(mod, "old");
  for (const char* stale : {"mod.jar.pttmp", "mod.jar.1a2b3c4d-7.pttmp", "mod.jar.bak.0000beef-1.pttmp"})
    writeFile(dir / stale, "partial");
  for (const char* kept : {"mod.jar.bak", "other.jar.pttmp", "mod.jarx.pttmp", "mod.jar.txt"}) writeFile(dir / kept, "x");
  ASSERT_TRUE(writeThroughTemp(mod.string(), std::string("new")));
  EXPECT_EQ(readFile(mod), "new");
  EXPECT_EQ(namesIn(dir.path()),
            (std::vector<std::string>{"mod.jar", "mod.jar.bak", "mod.jar.txt", "mod.jarx.pttmp", "other.jar.pttmp"}));
}

}  // namespace
}  // namespace pelterra

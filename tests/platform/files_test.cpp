// The platform's file calls with names outside ASCII, replacing, and where
// the settings live.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/paths.h"
#include "test_util.h"
#include "util/paths.h"

using namespace pelterra;
using testutil::ScopedEnv;
namespace fs = std::filesystem;

namespace {

// The names the folder really holds, as UTF-8.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  // The folder entry's native name is turned back into UTF-8 text, so the expected lists can be
  // written as plain literals on each system.
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(utf8Text(e.path().filename()));
  // A directory iterator gives entries in no set order, so the names are sorted by byte value to
  // make lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(PlatformFiles, NonAsciiNamesRoundTrip) {
  testutil::TempDir dir;
  const std::string folder = utf8Text(dir.path());
  for (const char* name : {"Grüße ü.jar", "日本語 モッド.jar", "Ελληνικά.png", "emoji 🙂.json"}) {
    SCOPED_TRACE(name);
    // Each file's contents include its own name, so a read that landed on another of the four
    // files would not compare equal.
    const std::string path = folder + "/" + name;
    ASSERT_TRUE(platform::writeWholeFile(path, std::string("bytes of ") + name, true));
    Result<std::string> back = platform::readWholeFile(path);
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(*back, std::string("bytes of ") + name);
    // The name on the disk is the name given, not its bytes in some code page.
    EXPECT_TRUE(fs::exists(nativePath(path)));
  }
  // Byte order puts G (0x47) before e (0x65), then Greek (0xCE) and Japanese (0xE6), which is not
  // the order of writing. Comparing the whole list also shows that the writes left no extra files.
  EXPECT_EQ(namesIn(dir.path()),
            (std::vector<std::string>{"Grüße ü.jar", "emoji 🙂.json", "Ελληνικά.png", "日本語 モッド.jar"}));
}

TEST(PlatformFiles, WriteInPartsAndReplace) {
  testutil::TempDir dir;
  const std::string folder = utf8Text(dir.path());
  const std::string target = folder + "/Grüße ü.jar";
  const std::string temp = folder + "/.Grüße ü.jar.tmp";
  ASSERT_TRUE(platform::writeWholeFile(target, "old contents, longer than the new", true));
  // 3 << 20 is 3,145,728 bytes; with "new " and " end" the file comes to 3,145,736. The empty part
  // must add nothing and must not end the write early. The parts are views, so big has to outlive
  // the call.
  std::string big(3 << 20, 'x');
  std::vector<std::string_view> parts{"new ", "", big, " end"};
  ASSERT_TRUE(platform::writeWholeFile(temp, parts, true));
  ASSERT_TRUE(platform::replaceFile(temp, target));
  Result<std::string> back = platform::readWholeFile(target);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, "new " + big + " end");
  // Only the target name is left: the temporary file was moved over the old one, not copied.
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Grüße ü.jar"});
  // Writing again cuts the file to the new length.
  ASSERT_TRUE(platform::writeWholeFile(target, "short", false));
  EXPECT_EQ(*platform::readWholeFile(target), "short");
}

TEST(PlatformFiles, FailuresNameTheOperationAndPath) {
  testutil::TempDir dir;
  const std::string folder = utf8Text(dir.path());
  const std::string missing = folder + "/nö such.jar";
  Result<std::string> r = platform::readWholeFile(missing);
  ASSERT_FALSE(r);
  // Only the start is compared, because the reason after the colon is left open here.
  EXPECT_TRUE(r.error().text.starts_with("open " + missing + ": ")) << r.error().text;
  // The parent folder is missing, so the write fails at its open step and does not create the
  // folder.
  Status w = platform::writeWholeFile(folder + "/no folder/x.jar", "x", false);
  ASSERT_FALSE(w);
  EXPECT_TRUE(w.error().text.starts_with("open " + folder + "/no folder/x.jar: ")) << w.error().text;
  Status m = platform::replaceFile(missing, folder + "/b.jar");
  ASSERT_FALSE(m);
  // A failed replace names both paths, the source first.
  EXPECT_TRUE(m.error().text.starts_with("rename " + missing + " " + folder + "/b.jar: ")) << m.error().text;
  // Nothing was made by the failed calls.
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(PlatformPaths, SettingsFolderFollowsTheEnvironment) {
  testutil::TempDir dir;
  // The folder is named but not made here; the expected values follow from the variables' text
  // alone.
  const std::string place = utf8Text(dir.path() / "Grüße");
#ifdef _WIN32
  // Settings and the game's own folder live in the roaming profile.
  ScopedEnv appData("APPDATA", place);
  ScopedEnv profile("USERPROFILE", place + "\\home");
  EXPECT_EQ(platform::userConfigDir(), place);
  EXPECT_EQ(platform::homeDir(), place + "\\home");
#else
  ScopedEnv xdg("XDG_CONFIG_HOME", place);
  ScopedEnv home("HOME", place + "/home");
  EXPECT_EQ(platform::userConfigDir(), place);
  EXPECT_EQ(platform::homeDir(), place + "/home");
  {
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask, so the result falls back to
    // .config under the HOME set above.
    ScopedEnv relative("XDG_CONFIG_HOME", "relative/dir");
    EXPECT_EQ(platform::userConfigDir(), place + "/home/.config");
  }
#endif
}

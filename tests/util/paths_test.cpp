/*
 * Checks how paths are joined and how they are split into folder, last part and extension. The
 * split helpers follow different rules for entry names, for native paths and for paths that may
 * use either separator, so one table puts the same kinds of input to them side by side. Where the
 * answer depends on the system, a constant set at compile time picks the expected value.
 */
#include "util/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelterra {
namespace {

TEST(JoinRelative, JoinsEveryPart) {
  EXPECT_EQ(joinRelative("/base", "a/b/c.png"), std::filesystem::path("/base") / "a" / "b" / "c.png");
#ifdef _WIN32
  // Path equality compares part by part and accepts either separator on Windows, so the text is
  // compared too. The joined parts get a backslash, while the base keeps the slash it was given.
  EXPECT_EQ(utf8Text(joinRelative("/base", "ß/ü.png")), "/base\\ß\\ü.png");
#else
  EXPECT_EQ(utf8Text(joinRelative("/base", "ß/ü.png")), "/base/ß/ü.png");
#endif
}

#ifdef _WIN32
constexpr bool kBackslashSeparates = true;
#else
constexpr bool kBackslashSeparates = false;
#endif

// Every path-part question in one table. The private copies these helpers
// replaced disagreed on "\": entry names keep it as a character (zip names
// use "/"), native paths split at it where the system does.
TEST(PathParts, AnswerEachKindOfPath) {
  using Fn = std::string (*)(std::string_view);
  // The helpers differ in what they return, so each is wrapped to give a std::string. The lambdas
  // capture nothing, which is what lets them convert to the plain function pointer Fn.
  const Fn entryLast = [](std::string_view p) { return std::string(entryLastPart(p)); };
  const Fn entryDir = [](std::string_view p) { return std::string(entryFolder(p)); };
  const Fn nativeLast = [](std::string_view p) { return nativeLastPart(p); };
  const Fn nativeDir = [](std::string_view p) { return nativeFolder(p); };
  const Fn anyLast = [](std::string_view p) { return std::string(lastPartOfAnyPath(p)); };
  const Fn noExt = [](std::string_view p) { return std::string(withoutExtension(p)); };
  const Fn ext = [](std::string_view p) { return std::string(extensionOf(p)); };
  struct Case {
    const char* what;
    Fn fn;
    std::string in, want;
  };
  // Where "\" does not separate, the whole text is a single name and comes back unchanged.
  const std::string bs = kBackslashSeparates ? "x.jar" : "C:\\mods\\x.jar";
  // Entry names and native paths differ at the edges. A final "/" leaves an entry with an empty
  // last part, while a native path passes it and gives "mods"; a bare name has the folder "" as an
  // entry but "." as a native path. Extensions come without their dot and in their own case, and a
  // dot inside a folder name does not start one. In ".hidden" the only dot does, so nothing is
  // left before it.
  const std::vector<Case> cases = {
      {"entry last part", entryLast, "assets/a/b.png", "b.png"},
      {"entry last part at the top", entryLast, "b.png", "b.png"},
      {"entry last part of a folder entry", entryLast, "data/wolf/", ""},
      {"entry last part keeps \\", entryLast, "assets/a\\b.png", "a\\b.png"},
      {"entry last part of nothing", entryLast, "", ""},
      {"entry folder", entryDir, "assets/a/b.png", "assets/a"},
      {"entry folder at the top is empty", entryDir, "b.png", ""},
      {"entry folder of a folder entry", entryDir, "data/wolf/", "data/wolf"},
      {"entry folder ignores \\", entryDir, "a\\b.png", ""},
      {"native last part", nativeLast, "/home/me/mods/x.jar", "x.jar"},
      {"native last part of a bare name", nativeLast, "x.jar", "x.jar"},
      {"native last part passes a final separator", nativeLast, "/home/me/mods/", "mods"},
      {"native last part with \\", nativeLast, "C:\\mods\\x.jar", bs},
      {"native last part of a non-ASCII name", nativeLast, "/tmp/ßü/Wölfe.jar", "Wölfe.jar"},
      {"any path's last part (/)", anyLast, "folder/My.JAR", "My.JAR"},
      {"any path's last part (\\)", anyLast, "C:\\mods\\x.jar", "x.jar"},
      {"any path's last part of a bare name", anyLast, "x.jar", "x.jar"},
      {"native folder", nativeDir, "/home/me/x.jar", "/home/me"},
      {"native folder of a bare name", nativeDir, "x.jar", "."},
      {"native folder of nothing", nativeDir, "", "."},
      {"native folder with \\", nativeDir, "mods\\x.jar", kBackslashSeparates ? "mods" : "."},
      {"without extension", noExt, "mod.jar", "mod"},
      {"without only the last extension", noExt, "model.bbs.json", "model.bbs"},
      {"without extension, none there", noExt, "README", "README"},
      {"without extension keeps a dotted folder (/)", noExt, "my.pack/model", "my.pack/model"},
      {"without extension keeps a dotted folder (\\)", noExt, "my.pack\\model", "my.pack\\model"},
      {"without extension of a dot name", noExt, ".hidden", ""},
      {"extension", ext, "steve.BBMODEL", "BBMODEL"},
      {"extension of a dotted folder's file", ext, "v1.2/readme", ""},
      {"extension of a dotted folder's file (\\)", ext, "v1.2\\readme", ""},
      {"extension after a final dot", ext, "odd.", ""},
      {"extension of a nested entry", ext, "top/x.bbmodel", "bbmodel"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.fn(c.in), c.want) << c.what << ": " << c.in;
}

}  // namespace
}  // namespace pelterra

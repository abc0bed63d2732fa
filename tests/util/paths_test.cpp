#include "util/paths.h"

#include <gtest/gtest.h>

namespace pelterra {
namespace {

TEST(IsSafeRelativePath, StaysInsideTheFolder) {
  struct Case {
    std::string path;
    bool safe;
  };
  const Case cases[] = {
      {"a.png", true},
      {"models/dragon/skin.png", true},
      {"Fire Dragon (2)/dragon.png", true},
      {"..a/b..", true},
      {"a/...", true},
      {"ünïcode/ß.png", true},
      {"", false},
      {"/etc/passwd", false},
      {"..", false},
      {"../x.png", false},
      {"a/../../x.png", false},
      {"a/..", false},
      {".", false},
      {"./a", false},
      {"a//b", false},
      {"a/", false},
      {"C:/Windows/x", false},
      {"C:x", false},
      {"a/b:stream", false},
      {"a\\..\\..\\x", false},
      {"\\\\server\\share", false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isSafeRelativePath(c.path), c.safe) << c.path;
}

TEST(JoinRelative, JoinsEveryPart) {
  EXPECT_EQ(joinRelative("/base", "a/b/c.png"), std::filesystem::path("/base") / "a" / "b" / "c.png");
  EXPECT_EQ(utf8Text(joinRelative("/base", "ß/ü.png")), "/base/ß/ü.png");
}

}  // namespace
}  // namespace pelterra

#include "util/safe_path.h"

#include <gtest/gtest.h>

#include <string>

namespace pelterra {
namespace {

TEST(SafePath, TableOfPaths) {
  struct Case {
    std::string path;
    bool safe;
  };
  const Case cases[] = {
      {"skin.png", true},
      {"npcs/guard/model.bbs.json", true},
      // Empty and "." parts, any ":" and any "\\" are refused: one rule for
      // every check that guards a write, and nothing Windows would read
      // otherwise.
      {"a//b.png", false},
      {"./a.png", false},
      {"a/./b.png", false},
      {"a/", false},
      {"a\\b.png", false},
      {"..a/b..png", true},  // dots inside a name are just a name
      {"a/...", true},
      {"ab:c.png", false},  // an alternate data stream on Windows
      {"a:b.png", false},   // drive-relative on Windows
      {"", false},
      {"..", false},
      {"../evil.png", false},
      {"a/../../evil.png", false},
      {"a/..", false},
      {"..\\evil.png", false},
      {"a\\..\\evil.png", false},
      {"/abs.png", false},
      {"\\abs.png", false},
      {"\\\\host\\share\\x.png", false},
      {"C:/x.png", false},
      {"c:x.png", false},
      {"Z:", false},
      {"1:/x.png", false},
      {std::string("a\0b.png", 7), false},
      {std::string("skin.png\0", 9), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isSafeRelativePath(c.path), c.safe) << '"' << c.path << '"';
}

}  // namespace
}  // namespace pelterra

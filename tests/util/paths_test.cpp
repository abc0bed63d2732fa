#include "util/paths.h"

#include <gtest/gtest.h>

namespace pelterra {
namespace {

TEST(JoinRelative, JoinsEveryPart) {
  EXPECT_EQ(joinRelative("/base", "a/b/c.png"), std::filesystem::path("/base") / "a" / "b" / "c.png");
#ifdef _WIN32
  EXPECT_EQ(utf8Text(joinRelative("/base", "ß/ü.png")), "/base\\ß\\ü.png");
#else
  EXPECT_EQ(utf8Text(joinRelative("/base", "ß/ü.png")), "/base/ß/ü.png");
#endif
}

}  // namespace
}  // namespace pelterra

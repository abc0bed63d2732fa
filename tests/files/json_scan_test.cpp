// The streaming scanner reads through the one JSON reader, so it refuses
// nesting past the reader's limit as every other JSON read does.
#include "files/json_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace pelterra {
namespace {

// Counts the members of the top-level object and nothing inside them.
struct TopCounter {
  int members = 0;
  int open(int ctx, bool) { return ctx == jsonscan::kTop ? 1 : jsonscan::kSkip; }
  void close(int) {}
  void key(int, std::string&) { ++members; }
  void scalar(int, jsonscan::Scalar&) {}
};

TEST(JsonScan, NestingPastTheReadersLimitIsNotOneWholeValue) {
  struct Case {
    std::size_t levels;  // lists inside the top-level object
    bool whole;
  } cases[] = {{0, true}, {kMaxJsonDepth - 1, true}, {kMaxJsonDepth, false}, {100000, false}};
  for (const Case& c : cases) {
    const std::string text = R"({"a":1,"b":)" + std::string(c.levels, '[') + "0" + std::string(c.levels, ']') + "}";
    TopCounter r;
    EXPECT_EQ(jsonscan::scanJson(text, r), c.whole) << c.levels;
    if (c.whole) EXPECT_EQ(r.members, 2) << c.levels;
  }
}

}  // namespace
}  // namespace pelterra

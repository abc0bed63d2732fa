/*
 * Checks a byte string kept as separate pieces, and the file writer that takes such a list of
 * pieces. The first test compares a chain's joined text, size, walked parts and taken bytes with
 * one expected string. The second writes pieces to a temporary folder and reads the file back.
 */
#include "util/byte_chain.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "files/helpers.h"
#include "platform/files.h"

using namespace pelterra;

namespace {

TEST(ByteChain, SplicesGoWhereTheyWereMade) {
  struct Case {
    std::string own;
    std::vector<std::pair<std::size_t, std::string>> splices;
    std::string joined;
    std::size_t parts;
  };
  // Offsets count in the chain's own bytes, not in the grown text: "abc" with "<" at 0 still takes
  // ">" at 3. Splices at one offset keep call order and an empty one adds no part, so the fourth
  // case is ab, 12, 34, cd.
  const std::vector<Case> cases = {
      {"", {}, "", 0},
      {"abc", {}, "abc", 1},
      {"abc", {{0, "<"}, {3, ">"}}, "<abc>", 3},
      {"abcd", {{2, "12"}, {2, "34"}, {2, ""}}, "ab1234cd", 4},
      {"", {{0, "x"}, {0, "y"}}, "xy", 2},
  };
  for (const Case& c : cases) {
    ByteChain chain(c.own);
    for (const auto& [at, bytes] : c.splices) chain.splice(at, bytes);
    EXPECT_EQ(chain.joined(), c.joined) << c.joined;
    EXPECT_EQ(chain.size(), c.joined.size()) << c.joined;
    std::string fromParts;
    for (std::string_view p : chain.parts()) {
      EXPECT_FALSE(p.empty()) << c.joined;
      fromParts += p;
    }
    EXPECT_EQ(fromParts, c.joined);
    EXPECT_EQ(chain.parts().size(), c.parts) << c.joined;
    // Must come last, since taking the bytes leaves the chain empty.
    EXPECT_EQ(chain.take(), c.joined);
    EXPECT_TRUE(chain.empty());
  }
}

// Thousands of parts, empty ones among them, go out in batches in order.
TEST(WriteWholeFile, PartsAreWrittenInOrder) {
  pelterra::testing::TempDir dir;
  std::vector<std::string> blocks;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    blocks.push_back(i % 7 == 0 ? std::string()
                                : std::string(static_cast<std::size_t>(i % 50 + 1), char('a' + i % 26)));
    expected += blocks.back();
  }
  blocks.push_back(std::string(3 << 20, 'z'));  // larger than one write may take
  expected += blocks.back();
  // The views point into the strings of blocks, so they are made only after the last push_back;
  // growing the vector could move the strings away from under them.
  std::vector<std::string_view> parts(blocks.begin(), blocks.end());
  const std::string path = (dir / "out.bin").string();
  ASSERT_TRUE(platform::writeWholeFile(path, parts, true));
  EXPECT_EQ(pelterra::testing::readFile(dir / "out.bin"), expected);
  ASSERT_TRUE(platform::writeWholeFile(path, std::span<const std::string_view>(), false));
  EXPECT_EQ(std::filesystem::file_size(dir / "out.bin"), 0u);

  auto err = platform::writeWholeFile((dir / "no/such/folder/x").string(), parts, false);
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().text.rfind("open ", 0), 0u) << err.error().text;
}

}  // namespace

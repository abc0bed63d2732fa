#include "files/png.h"

#include <gtest/gtest.h>

#include "files/helpers.h"

using namespace pelterra;

TEST(PngSize, FromTheHeaderWithItsChecks) {
  std::string png = pelterra::testing::makePng(64, 32);
  auto size = decodePNGSize(png);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 64);
  EXPECT_EQ(size->height, 32);
  std::string badCrc = png;
  badCrc[29] ^= 1;
  std::string zeroWidth = pelterra::testing::makePng(0, 5);
  for (const std::string& bad : {std::string(), std::string("\x89PNG\r\n\x1a\n"), png.substr(0, 30), badCrc,
                                 std::string("GIF89a") + png, zeroWidth})
    EXPECT_FALSE(decodePNGSize(bad));
}


/*
 * Checks how the animation settings kept beside a texture become a frame size, a frame count and a
 * play list. The tests hand JSON text and the image's size to one reader, then compare the
 * result's fields, its error text or the JSON written back from it. The reader's answer has two
 * layers, an error or a success that may hold no animation, so the outer layer is settled before
 * the inner one is read. The last test takes its input from the corpus folder and is skipped where
 * that is missing.
 */
#include "files/mcmeta.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "files/png.h"
#include "test_util.h"

namespace pelterra {
namespace {

using Frames = std::vector<TextureFrame>;

TEST(TextureAnimation, Cases) {
  struct Case {
    const char* what;
    const char* json;
    int w, h;
    // The count is of whole frames that fit the image, not of entries played: a 16×48 image has 3
    // frames even where the list plays 4.
    int frameWidth, frameHeight, frameCount;
    // Pairs of frame index and time in playing order; an index may repeat.
    Frames frames;
    int frametime;
    bool interpolate;
    // Warnings, not dropped entries: five bad entries in one list still give a single warning. A
    // time of 0 is no reason to drop an entry, which then takes the default time.
    std::size_t warnings;
  };
  // A size that does not divide the image is accepted with a warning: 16×24 frames in 16×64 give 2
  // whole frames and leave 16 rows over. Sizes and times that make no sense fall back without one.
  const Case cases[] = {
      {"a vertical strip, every default",
       R"({"animation":{}})",
       16,
       64,
       16,
       16,
       4,
       {{0, 1}, {1, 1}, {2, 1}, {3, 1}},
       1,
       false,
       0},
      {"a horizontal strip runs left to right",
       R"({"animation":{"frametime":3}})",
       48,
       16,
       16,
       16,
       3,
       {{0, 3}, {1, 3}, {2, 3}},
       3,
       false,
       0},
      {"frame time and blending",
       R"({"animation":{"frametime":8,"interpolate":true}})",
       16,
       32,
       16,
       16,
       2,
       {{0, 8}, {1, 8}},
       8,
       true,
       0},
      {"frames as indices and objects, each taking the default time unless it has its own",
       R"({"animation":{"frametime":2,"frames":[0,{"index":2,"time":5},{"index":1},1]}})",
       16,
       48,
       16,
       16,
       3,
       {{0, 2}, {2, 5}, {1, 2}, {1, 2}},
       2,
       false,
       0},
      {"frames outside the image are dropped and counted",
       R"({"animation":{"frames":[0,3,-1,1.5,"1",{"time":4},{"index":1,"time":0}]}})",
       16,
       32,
       16,
       16,
       2,
       {{0, 1}, {1, 1}},
       1,
       false,
       1},
      {"frames not square",
       R"({"animation":{"width":32,"height":16}})",
       32,
       64,
       32,
       16,
       4,
       {{0, 1}, {1, 1}, {2, 1}, {3, 1}},
       1,
       false,
       0},
      {"one side given: square frames of it",
       R"({"animation":{"width":8}})",
       16,
       16,
       8,
       8,
       4,
       {{0, 1}, {1, 1}, {2, 1}, {3, 1}},
       1,
       false,
       0},
      {"frames that do not divide the image",
       R"({"animation":{"height":24,"width":16}})",
       16,
       64,
       16,
       24,
       2,
       {{0, 1}, {1, 1}},
       1,
       false,
       1},
      {"nonsense sizes and times fall back to the defaults",
       R"({"animation":{"width":-4,"height":"x","frametime":0,"interpolate":"yes"}})",
       16,
       32,
       16,
       16,
       2,
       {{0, 1}, {1, 1}},
       1,
       false,
       0},
      {"an empty list of frames means every frame",
       R"({"animation":{"frames":[]}})",
       16,
       32,
       16,
       16,
       2,
       {{0, 1}, {1, 1}},
       1,
       false,
       0},
  };
  for (const Case& c : cases) {
    auto r = readTextureAnimation(c.json, c.w, c.h);
    // Stops the whole test at the first failing case, since the lines below dereference both
    // layers.
    ASSERT_TRUE(r) << c.what << ": " << r.error().text;
    ASSERT_TRUE(r->has_value()) << c.what;
    const TextureAnimation& a = **r;
    EXPECT_EQ(a.frameWidth, c.frameWidth) << c.what;
    EXPECT_EQ(a.frameHeight, c.frameHeight) << c.what;
    EXPECT_EQ(a.frameCount, c.frameCount) << c.what;
    EXPECT_EQ(a.frames, c.frames) << c.what;
    EXPECT_EQ(a.frametime, c.frametime) << c.what;
    EXPECT_EQ(a.interpolate, c.interpolate) << c.what;
    EXPECT_EQ(a.warnings.size(), c.warnings) << c.what;
  }
}

// JSON without an animation is a success holding nothing, unlike text that is not JSON.
TEST(TextureAnimation, NoAnimationAndErrors) {
  auto none = readTextureAnimation(R"({"glowsections":{"sections":[]}})", 16, 16);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  auto notJson = readTextureAnimation("{animation", 16, 16);
  ASSERT_FALSE(notJson);
  EXPECT_NE(notJson.error().text.find("not JSON"), std::string::npos);
  // The height of 32 would fit the 64 rows; the width of 32 against 16 is what makes this fail.
  auto tooBig = readTextureAnimation(R"({"animation":{"width":32,"height":32}})", 16, 64);
  ASSERT_FALSE(tooBig);
  EXPECT_EQ(tooBig.error().text, "a frame of 32×32 does not fit the image of 16×64");
  EXPECT_FALSE(readTextureAnimation(R"({"animation":{}})", 0, 16));
}

TEST(TextureAnimation, DocForm) {
  // Frame 1 has no time of its own and so is written out with the default of 4, while frame 0
  // keeps its 9.
  auto r = readTextureAnimation(R"({"animation":{"frametime":4,"frames":[1,{"index":0,"time":9}]}})", 16, 32);
  ASSERT_TRUE(r && r->has_value());
  // Compared as text, so the order of the keys counts too.
  EXPECT_EQ(writeDoc(textureAnimationDoc(**r)),
            R"({"frameHeight":16,"frameWidth":16,"frames":[{"index":1,"time":4},{"index":0,"time":9}],)"
            R"("frametime":4,"interpolate":false})");
}

// The animated textures of real mods read as their authors meant them.
TEST(TextureAnimation, RealMods) {
  namespace fs = std::filesystem;
  const fs::path mods = testutil::corpusDir() / "mods";
  if (!fs::exists(mods)) GTEST_SKIP() << "corpus not found";
  struct Case {
    const char* png;
    int frames, frametime;
    bool interpolate;
  };
  // A frame count of -1 marks a texture whose values are not compared; it must still read without
  // warnings.
  const Case cases[] = {
      {"farmersdelight-1.20/resources/assets/farmersdelight/textures/block/stove_top_on.png", 4, 8, true},
      {"farmersdelight-1.20/resources/assets/farmersdelight/textures/block/stove_front_on.png", -1, -1, false},
      {"geckolib-neoforge-1.20.4/resources/assets/geckolib/textures/item/armor/gecko_armor.png", 3, 10, true},
      {"mca-fabric/resources/assets/mca/textures/item/baby_boy.png", 4, 20, false},
  };
  for (const Case& c : cases) {
    const std::string png = testutil::readFile(mods / c.png);
    auto size = decodePNGSize(png);
    ASSERT_TRUE(size) << c.png;
    // The settings file's name is the image's full name with .mcmeta added, and the frame count
    // depends on the size taken from the PNG header.
    auto r =
        readTextureAnimation(testutil::readFile(mods / (std::string(c.png) + ".mcmeta")), size->width, size->height);
    ASSERT_TRUE(r && r->has_value()) << c.png;
    EXPECT_TRUE((*r)->warnings.empty()) << c.png;
    if (c.frames < 0) continue;  // only that it reads
    EXPECT_EQ((*r)->frames.size(), static_cast<std::size_t>(c.frames)) << c.png;
    EXPECT_EQ((*r)->frametime, c.frametime) << c.png;
    EXPECT_EQ((*r)->interpolate, c.interpolate) << c.png;
  }
}

}  // namespace
}  // namespace pelterra

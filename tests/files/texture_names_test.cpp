/*
 * Checks what is read from texture paths alone, with no image opened: which texture a glow layer
 * belongs to, which words a file name holds, and how closely a loose texture matches a model's
 * own. Each test compares fixed paths with expected answers.
 */
#include "files/texture_names.h"

#include <gtest/gtest.h>

namespace pelterra {
namespace {

TEST(TextureNames, GlowLayers) {
  // The ending needs a name before it, so _glow.png has no base, and a leading glow_ does not
  // count.
  const struct {
    const char* path;
    const char* base;  // null: not a glow layer
  } cases[] = {
      {"assets/geckolib/textures/item/armor/gecko_armor_glowmask.png",
       "assets/geckolib/textures/item/armor/gecko_armor.png"},
      {"assets/m/textures/entity/bat_glow.png", "assets/m/textures/entity/bat.png"},
      {"assets/m/textures/entity/golem_e.png", "assets/m/textures/entity/golem.png"},
      {"assets/m/textures/entity/glow.png", nullptr},
      {"assets/m/textures/entity/_glow.png", nullptr},
      {"assets/m/textures/entity/glow_squid.png", nullptr},
      {"assets/m/textures/entity/bat_glow.png.mcmeta", nullptr},
      {"assets/m/textures/entity/tree.png", nullptr},
  };
  for (const auto& c : cases) {
    auto base = glowBaseOf(c.path);
    // A null must not reach the string comparison, so the misses are compared with nullopt.
    if (c.base) EXPECT_EQ(base, c.base) << c.path;
    else EXPECT_EQ(base, std::nullopt) << c.path;
  }
}

// Folders, extension, capitals and the digit in sleep2 fall away. Three letters are enough for a
// word, as in red, while e, v2 and on leave nothing.
TEST(TextureNames, Words) {
  EXPECT_EQ(nameWords("a/b/Baby_bear-sleep2.png"), (std::vector<std::string>{"baby", "bear", "sleep"}));
  EXPECT_EQ(nameWords("crib_red.png"), (std::vector<std::string>{"crib", "red"}));
  EXPECT_EQ(nameWords("x/e_v2_on.png"), std::vector<std::string>{});
}

TEST(TextureNames, VariantsRankByFolderThenStem) {
  struct Case {
    const char* loose;
    const char* model;
    int tier;  // affinity / 100
  };
  // Sharing the folder outweighs sharing a word: snow beside the model gets 2, bear_winter
  // elsewhere gets 1. A model's own texture is no variant of itself and gets 0.
  const Case cases[] = {
      {"assets/m/textures/entity/bear/bear_sleep.png", "assets/m/textures/entity/bear/bear.png", 3},
      {"assets/m/textures/entity/bear/baby_bear.png", "assets/m/textures/entity/bear/bear.png", 3},
      {"assets/m/textures/entity/bear/snow.png", "assets/m/textures/entity/bear/bear.png", 2},
      {"assets/m/textures/entity/seasonal/bear_winter.png", "assets/m/textures/entity/bear/bear.png", 1},
      {"assets/m/textures/entity/wolf/wolf_angry.png", "assets/m/textures/entity/bear/bear.png", 0},
      {"assets/m/textures/entity/bear/bear.png", "assets/m/textures/entity/bear/bear.png", 0},
  };
  // The division drops the part below 100, which ranks textures within a tier.
  for (const Case& c : cases) EXPECT_EQ(variantAffinity(c.loose, c.model) / 100, c.tier) << c.loose;
  // Within a tier, more shared words first.
  EXPECT_GT(variantAffinity("e/crib/crib_red_wood.png", "e/crib/crib_red.png"),
            variantAffinity("e/crib/crib_blue_wood.png", "e/crib/crib_red.png"));
}

}  // namespace
}  // namespace pelterra

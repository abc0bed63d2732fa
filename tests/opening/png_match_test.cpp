// The PNG-to-texture rule, over the table of cases the page's test runs too.
#include "opening/png_match.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "files/helpers.h"

namespace pelterra {
namespace {

using nlohmann::json;

TEST(PngMatch, FollowsTheSharedTable) {
  // The path starts from a source directory fixed at build time, so the test does not depend on
  // where it is run.
  const std::string text = testing::readFile(std::filesystem::path(PELTERRA_SOURCE_DIR) / "tests/png_match_cases.json");
  json shared = json::parse(text);
  Catalog cat;
  // Only the path and name are filled in; the other texture fields keep their defaults.
  for (const auto& [path, t] : shared["catalog"]["textures"].items()) {
    TexInfo info;
    info.Path = path;
    info.Name = t["name"].get<std::string>();
    cat.Textures[path] = info;
  }
  for (const json& m : shared["catalog"]["models"]) {
    ModelInfo model;
    model.ID = m["id"].get<std::string>();
    model.Display = m["display"].get<std::string>();
    for (const json& s : m["slots"]) model.Slots.push_back(ModelSlot{0, s["texture"].get<std::string>(), {}, 0});
    cat.Models.push_back(model);
  }
  // Without this, a missing or empty list of cases would run no checks and still pass.
  ASSERT_GT(shared["cases"].size(), 10u);
  for (const json& c : shared["cases"]) {
    const std::string name = c["name"].get<std::string>();
    // A null target means that no texture should match, which the function reports as an empty
    // string.
    const std::string want = c["target"].is_null() ? "" : c["target"].get<std::string>();
    EXPECT_EQ(matchPngToTexture(cat, name), want) << name;
  }
}

}  // namespace
}  // namespace pelterra

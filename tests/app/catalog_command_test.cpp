// `pelterra catalog FILE`, run as a user would run it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "files/helpers.h"

namespace pelterra {
namespace {

using testing::readFile;
using testing::run;
using testing::shellQuote;
using testing::TempDir;
using testing::writeFile;

using testing::Outcome;

Outcome catalog(const TempDir& dir, const std::string& file) {
  return testing::runCaptured(dir, PELTERRA_BINARY, "catalog " + shellQuote(file));
}

TEST(CatalogCommand, PrintsTheCatalogueOfAJar) {
  TempDir dir;
  auto jar = dir / "My Mod.jar";
  writeFile(
      jar, testing::makeZip(
               {{"fabric.mod.json", R"({"id":"mm","name":"My Mod","version":"1.2"})"},
                {"assets/mm/textures/entity/hero.png", testing::makePng(64, 64)},
                {"assets/mm/lang/en_us.json", R"({"entity.mm.hero":"The Hero"})"},
                {"assets/mm/qon/hero.json",
                 R"({"tex":["mm:textures/entity/hero.png"],)"
                 R"("bones":[{"n":"head"},{"n":"body"},{"n":"arm"}],"quads":{"0":[)" +
                     testing::boxRecords({testing::kPlayerHead, testing::kPlayerBody, testing::kPlayerArm}) + "]}}"}}));
  Outcome o = catalog(dir, jar.string());
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  auto j = nlohmann::ordered_json::parse(o.out);
  EXPECT_EQ(j["fileName"], "My Mod.jar");
  EXPECT_EQ(j["filePath"], jar.string());
  EXPECT_EQ(j["modId"], "mm");
  EXPECT_EQ(j["entries"], 4);
  EXPECT_EQ(j["textures"]["assets/mm/textures/entity/hero.png"]["kind"], "skin");
  EXPECT_EQ(j["models"][0]["display"], "The Hero");
  EXPECT_EQ(j["models"][0]["category"], "character");
}

// Blockbench documents open by their name or, under any name, by their content.
TEST(CatalogCommand, OpensBlockbenchDocuments) {
  TempDir dir;
  const std::string player = readFile(testing::corpusDir() / "bbmodel/quantum-voxel/player.bbmodel");
  ASSERT_FALSE(player.empty());
  writeFile(dir / "Hero Model.bbmodel", player);
  writeFile(dir / "hero.json", player);
  const std::pair<std::string, std::string> cases[] = {{"Hero Model.bbmodel", "Hero Model"}, {"hero.json", "hero"}};
  for (const auto& [file, display] : cases) {
    Outcome o = catalog(dir, (dir / file).string());
    ASSERT_EQ(o.status, 0) << file << ": " << o.err;
    auto j = nlohmann::ordered_json::parse(o.out);
    EXPECT_EQ(j["kind"], "bbmodel") << file;
    EXPECT_EQ(j["fileName"], file);
    EXPECT_EQ(j["filePath"], (dir / file).string());
    EXPECT_EQ(j["sizeBytes"], player.size());
    ASSERT_EQ(j["models"].size(), 1u) << file;
    EXPECT_EQ(j["models"][0]["display"], display);
    EXPECT_EQ(j["models"][0]["category"], "character");
  }
  writeFile(dir / "slab.bbmodel", readFile(testing::corpusDir() / "bbmodel/quantum-voxel/slab_bottom.bbmodel"));
  Outcome o = catalog(dir, (dir / "slab.bbmodel").string());
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "this .bbmodel has no textures to change\n");
}

TEST(CatalogCommand, FailuresGoToStandardErrorWithStatusOne) {
  TempDir dir;
  writeFile(dir / "notzip.jar", "just text");
  writeFile(dir / "empty.jar", testing::makeZip({{"a.class", "x"}}));
  const std::pair<std::string, std::string> cases[] = {
      {(dir / "notzip.jar").string(), "this is not a valid .jar / zip file: "},
      {(dir / "empty.jar").string(), "no textures (assets/*/textures/*.png) were found in this jar"},
      {(dir / "missing.jar").string(), "missing.jar: "},
  };
  for (const auto& [file, message] : cases) {
    Outcome o = catalog(dir, file);
    EXPECT_EQ(o.status, 1) << file;
    EXPECT_EQ(o.out, "") << file;
    EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
  }
}

// A BBS model with one textured face.
const char* kBbsDoc = R"({"model":{"groups":{"body":{"origin":[0,0,0],"rotate":[0,0,0],)"
                      R"("cubes":[{"from":[0,0,0],"size":[8,8,8],"uvs":{"front":[0,0,8,8]}}]}},"texture":[64,64]}})";

TEST(CatalogCommand, OpensFoldersBbsFilesAndModelsZips) {
  TempDir dir;
  writeFile(dir / "models/hero/model.bbs.json", kBbsDoc);
  writeFile(dir / "models/hero/skin.png", testing::makePng(64, 64));
  writeFile(dir / "models/guard.bbs.json", kBbsDoc);
  writeFile(dir / "models/guard.png", testing::makePng(64, 64, 1));
  writeFile(dir / "Heroes.zip",
            testing::makeZip(
                {{"hero/model.bbs.json", kBbsDoc}, {"hero/skin.png", testing::makePng(64, 64)}, {"../evil.png", "x"}}));
  struct Case {
    std::string path, fileName;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {(dir / "models").string(), "models", {"guard", "hero"}},
      {(dir / "models").string() + "/", "models", {"guard", "hero"}},
      {(dir / "models/guard.bbs.json").string(), "models", {"guard"}},
      {(dir / "Heroes.zip").string(), "Heroes.zip", {"hero"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Outcome o = catalog(dir, c.path);
    ASSERT_EQ(o.status, 0) << o.err;
    auto j = nlohmann::ordered_json::parse(o.out);
    EXPECT_EQ(j["kind"], "pack");
    EXPECT_EQ(j["fileName"], c.fileName);
    EXPECT_EQ(j["filePath"], c.path);
    std::vector<std::string> ids;
    for (const auto& m : j["models"]) ids.push_back(m["id"]);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST(CatalogCommand, AFolderWithoutModelsFails) {
  TempDir dir;
  writeFile(dir / "empty/readme.txt", "nothing here");
  Outcome o = catalog(dir, (dir / "empty").string());
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "no model.bbs.json or .bbmodel files were found here\n");
}

}  // namespace
}  // namespace pelterra

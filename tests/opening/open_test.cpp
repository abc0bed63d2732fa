/*
 * Checks what opening a jar gives: the error text for input that cannot be opened, and for a good
 * archive the record, its entry index and the catalogue built from it. Small cases zip a few
 * literal entries in memory, while the inner-model case fills a Jar by hand so that it can add
 * entries and metadata before the catalogue is built. The fixture at the end packs whole mod trees
 * from the corpus and looks up known models and textures in their catalogues.
 */
#include "opening/open.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "files/helpers.h"
#include "files/zip.h"
#include "opening/catalog_builder.h"

namespace pelterra {
namespace {

using testing::makePng;
using testing::makeZip;

// Returns the first model with this id, or null. The pointer leads into c.Models, so it is good
// only while that list stays unchanged. Callers that use -> on the result at once rely on the
// model being there.
const ModelInfo* model(const Catalog& c, std::string_view id) {
  for (const ModelInfo& m : c.Models)
    if (m.ID == id) return &m;
  return nullptr;
}

// Gives a minimal model document with one texture, one bone and one quad record under key "0". The
// texture name is pasted in without JSON escaping, so it must hold no quote or backslash.
std::string qon(const std::string& tex) {
  return R"({"tex":[")" + tex +
         R"("],"bones":[{"n":"body"}],"quads":{"0":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1]}})";
}

TEST(OpenJar, RefusesWhatIsNotAZipOrHasNoTextures) {
  // Three ways to be no zip: nothing at all, a start that only resembles a zip signature, and 3000
  // bytes with no zip record in them.
  for (const std::string& bytes : {std::string(), std::string("PK!"), std::string(3000, 'z')}) {
    auto jar = OpenJar("x.jar", bytes);
    ASSERT_FALSE(jar);
    EXPECT_TRUE(jar.error().text.starts_with("this is not a valid .jar / zip file: ")) << jar.error().text;
    // The text must be longer than its prefix, so that some reason follows the colon.
    EXPECT_GT(jar.error().text.size(), std::string("this is not a valid .jar / zip file: ").size());
  }
  // A readable zip with a PNG in it still fails here, because the folder is "texture" and the rule
  // wants "textures".
  auto jar = OpenJar("x.jar", makeZip({{"com/x/A.class", "\xca\xfe\xba\xbe"},
                                       {"assets/m/lang/en_us.json", "{}"},
                                       {"assets/m/texture/a.png", makePng(4, 4)}}));
  ASSERT_FALSE(jar);
  EXPECT_EQ(jar.error().text, "no textures (assets/*/textures/*.png) were found in this jar");
}

TEST(OpenJar, FillsTheRecordAndItsCatalogue) {
  // The two entries of one name differ in size, 4 and 8 pixels, so the width found later tells
  // which one was read.
  std::string image = makeZip({{"META-INF/mods.toml", "[[mods]]\nmodId=\"m\"\n"},
                               {"assets/m/", ""},
                               {"assets/m/textures/a.png", makePng(4, 4)},
                               {"assets/m/textures/a.png", makePng(8, 8)}});
  auto jar = OpenJar("mod-1.0.jar", image);
  ASSERT_TRUE(jar) << jar.error().text;
  // The first star unwraps the result, the second the pointer it holds.
  const Jar& j = **jar;
  EXPECT_EQ(j.FileName, "mod-1.0.jar");
  EXPECT_EQ(j.bytes(), image);
  EXPECT_EQ(j.kind(), OpenedKind::ModJar);
  EXPECT_EQ(j.zr.entries().size(), 4u);
  // Three distinct names, since the repeated texture takes one place here; the order list below
  // keeps both.
  EXPECT_EQ(j.files.size(), 3u);
  EXPECT_EQ(j.order, (std::vector<std::string>{"META-INF/mods.toml", "assets/m/", "assets/m/textures/a.png",
                                               "assets/m/textures/a.png"}));
  // Of two entries with one name, the later is the one read.
  EXPECT_EQ(j.entry("assets/m/textures/a.png"), &j.zr.entries()[3]);
  EXPECT_EQ(j.Catalog.Textures.at("assets/m/textures/a.png").W, 8);
  EXPECT_EQ(j.Catalog.FileName, "mod-1.0.jar");
  EXPECT_EQ(j.Catalog.ModID, "m");
  // Of the four entries, the repeated name counts once and the folder not at all, which leaves 2.
  EXPECT_EQ(j.Catalog.Entries, 2);  // files only: "assets/m/" is a folder
  EXPECT_EQ(j.Catalog.SizeBytes, static_cast<std::int64_t>(image.size()));
  EXPECT_EQ(catalogJson(j, "t1", "/mods/mod-1.0.jar")["fileName"], "mod-1.0.jar");
  EXPECT_EQ(catalogJson(j, "t1", "/mods/mod-1.0.jar")["tab"], "t1");
  EXPECT_EQ(catalogJson(j, "t1", "/mods/mod-1.0.jar")["filePath"], "/mods/mod-1.0.jar");
  EXPECT_FALSE(j.BB);
  EXPECT_TRUE(j.bbInner.empty());
}

// Models converted from inner Blockbench files take their names and
// categories from their bbMeta records.
TEST(InnerBBModels, MetaRecordsSetDisplayAndCategory) {
  Jar jar;
  ASSERT_TRUE(
      jar.loadZip(std::make_shared<const std::string>(makeZip({{"assets/m/textures/t.png", makePng(4, 4)}})), true));
  struct Inner {
    std::string id, base;
    bool humanoid;
  };
  const Inner inner[] = {
      {"scene_castle", "scene_Castle", false},
      {"scene_castle_", "Scene_Castle", false},
      {"robot", "robot_Mk2", true},
      {"s01_hall", "s01_hall", true},  // "scene_" decides before the humanoid flag; this one is no scene_ id
  };
  for (const Inner& i : inner) {
    // The file name without ".json" becomes the model id, and bbMeta is keyed by that same id.
    addVirtual(jar, "assets/m/pelterra_bbmodels/" + i.id + ".json", qon("m:textures/t.png"));
    jar.bbMeta[i.id] = bbInnerMeta{i.base, i.humanoid, "assets/m/models/" + i.base + ".bbmodel", nullptr};
  }
  // A model elsewhere with a bbMeta id is left alone.
  addVirtual(jar, "assets/m/qon/robot_x.json", qon("m:textures/t.png"));
  // Were this record applied, the name and the humanoid flag would both show in the checks on
  // robot_x below.
  jar.bbMeta["robot_x"] = bbInnerMeta{"Other Name", true, "", nullptr};
  // The entries have to be in the jar before the catalogue is built, and the metadata is applied
  // after it, because it changes models already listed there.
  jar.Catalog = buildCatalog(jar);
  applyInnerBBMeta(jar);
  const Catalog& c = jar.Catalog;
  // The display name comes from the base, not the id: "scene_Castle" loses its "scene_" and the
  // rest follows the dot.
  EXPECT_EQ(model(c, "scene_castle")->Display, "Scene \u00b7 Castle");
  EXPECT_EQ(model(c, "scene_castle")->Category, "scene");
  // The base "Scene_Castle" has a capital S, so its first word is not taken as the prefix and
  // stays in the name.
  EXPECT_EQ(model(c, "scene_castle_")->Display, "Scene \u00b7 Scene Castle");
  EXPECT_EQ(model(c, "robot")->Display, "Robot Mk2");
  EXPECT_EQ(model(c, "robot")->Category, "character");
  EXPECT_TRUE(model(c, "robot")->Humanoid);
  EXPECT_EQ(model(c, "s01_hall")->Display, "S01 Hall");
  EXPECT_EQ(model(c, "s01_hall")->Category, "character");
  EXPECT_EQ(model(c, "robot_x")->Display, "Robot X");
  EXPECT_EQ(model(c, "robot_x")->Category, "prop");
  std::vector<std::string> ids;
  for (const auto& m : c.Models) ids.push_back(m.ID);
  // Characters come first, then props, then scenes, although the scenes were added first: the list
  // must be in order by the categories the metadata set.
  EXPECT_EQ(ids, (std::vector<std::string>{"robot", "s01_hall", "robot_x", "scene_castle", "scene_castle_"}));
}

// ------------------------------------------------------------ real mods

class CorpusJar : public ::testing::Test {
 protected:
  // Zips a mod tree of the corpus in place with the zip command.
  std::shared_ptr<const Jar> open(const std::string& mod) {
    auto tree = testing::corpusDir() / "mods" / mod / "resources";
    // A missing corpus fails the test instead of skipping it, and the null return stops the caller
    // at its ASSERT_TRUE.
    if (!std::filesystem::exists(tree)) {
      ADD_FAILURE() << "corpus missing: " << tree;
      return nullptr;
    }
#ifdef _WIN32
    // No zip command on Windows: the tree goes through the project's own writer.
    zip::Writer writer;
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree)) {
      if (!e.is_regular_file()) continue;
      // Entry names are relative to the tree and use forward slashes, which zip names need and
      // native Windows paths lack.
      std::u8string name = e.path().lexically_relative(tree).generic_u8string();
      zip::FileHeader header;
      header.name.assign(name.begin(), name.end());
      EXPECT_TRUE(writer.add(header, testing::readFile(e.path())));
    }
    Result<std::string> bytes = writer.finish();
    EXPECT_TRUE(bytes);
    // If the writer failed, empty bytes go in, so the error is reported below and no failed result
    // is dereferenced.
    auto jar = OpenJar(mod + ".jar", bytes ? *bytes : std::string());
#else
    auto jarPath = dir_ / (mod + ".jar");
    // Changing into the tree first makes the entry names start at its contents and not at the path
    // leading to it.
    EXPECT_EQ(testing::run("cd " + testing::shellQuote(tree.string()) + " && zip -q -r " +
                           testing::shellQuote(jarPath.string()) + " ."),
              0);
    auto jar = OpenJar(mod + ".jar", testing::readFile(jarPath));
#endif
    // An EXPECT, as gtest's ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(jar) << (jar ? "" : jar.error().text);
    return jar ? *jar : nullptr;
  }
  testing::TempDir dir_;
};

TEST_F(CorpusJar, FabricModWithItemAndBlockModels) {
  auto jar = open("mca-fabric");
  ASSERT_TRUE(jar);
  const Catalog& c = jar->Catalog;
  EXPECT_EQ(c.ModID, "mca");
  EXPECT_EQ(c.ModName, "Minecraft Comes Alive");
  EXPECT_EQ(c.Version, "${version}");
  EXPECT_EQ(c.Authors, "");
  EXPECT_EQ(c.Lang.entries().at("item.mca.baby_boy"), "Unnamed Baby Boy");  // en_us, not ja_jp
  const TexInfo& baby = c.Textures.at("assets/mca/textures/item/baby_boy.png");
  EXPECT_EQ(baby.W, 16);
  EXPECT_EQ(baby.H, 64);
  EXPECT_EQ(baby.Kind, "item");
  EXPECT_NE(std::find(baby.JSONRefs.begin(), baby.JSONRefs.end(), "assets/mca/models/item/baby_boy.json"),
            baby.JSONRefs.end());
  const TexInfo& headstone = c.Textures.at("assets/mca/textures/block/upright_headstone.png");
  std::vector<std::string> refs = headstone.JSONRefs;
  // Sorted in a copy, so the check covers which files refer to the texture and not the order they
  // were found in.
  std::sort(refs.begin(), refs.end());
  EXPECT_EQ(refs, (std::vector<std::string>{"assets/mca/blockstates/upright_headstone.json",
                                            "assets/mca/models/block/upright_headstone.json",
                                            "assets/mca/models/item/upright_headstone.json"}));
  const TexInfo& guard = c.Textures.at("assets/mca/textures/entity/villager/profession/guard.png");
  EXPECT_EQ(guard.Kind, "skin");
  EXPECT_EQ(guard.Folder, "entity/villager/profession");
  // Skins outside textures/ are not textures.
  for (const auto& [path, t] : c.Textures) EXPECT_EQ(path.find("assets/mca/skins/"), std::string::npos) << path;
  // Its models are the game's block and item models.
  for (const ModelInfo& m : c.Models) EXPECT_TRUE(m.Format == "block" || m.Format == "item") << m.ID;
  const ModelInfo* stone = model(c, "block:mca:upright_headstone");
  ASSERT_TRUE(stone);
  EXPECT_EQ(stone->Slots.at(0).Texture, "assets/mca/textures/block/upright_headstone.png");
}

TEST_F(CorpusJar, ForgeModWithGeometryFiles) {
  auto jar = open("geckolib-neoforge-1.20.4");
  ASSERT_TRUE(jar);
  const Catalog& c = jar->Catalog;
  // The source tree still carries its build placeholders.
  EXPECT_EQ(c.ModID, "${mod_id}");
  EXPECT_EQ(c.Authors, "${mod_authors}");
  const ModelInfo* box = model(c, "jack_in_the_box");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->Display, "Jack-in-the-Box");  // an "item." language key
  const ModelInfo* zombie = model(c, "mutant_zombie");
  ASSERT_TRUE(zombie);
  EXPECT_EQ(zombie->Display, "Mutant Zombie");
  const ModelInfo* bike = model(c, "bike");
  ASSERT_TRUE(bike);
  EXPECT_EQ(bike->Format, "geo");
  EXPECT_EQ(bike->BoneCount, 11);
  EXPECT_EQ(bike->QuadCount, 72);
  EXPECT_EQ(bike->Slots[0].Texture, "assets/geckolib/textures/entity/bike.png");
  const ModelInfo* botarium = model(c, "botarium");
  ASSERT_TRUE(botarium);
  EXPECT_EQ(botarium->Slots[0].Texture, "assets/geckolib/textures/entity/botarium.png");
  EXPECT_FALSE(model(c, "rocket"));  // no texture of that name
  // The model file is called box.json, so this reference cannot come from matching file names.
  EXPECT_EQ(c.Textures.at("assets/geckolib/textures/block/botarium_side.png").JSONRefs,
            (std::vector<std::string>{"assets/geckolib/models/block/box.json"}));
  // Comparing each neighbouring pair proves the whole list ordered by category; equal neighbours
  // are allowed.
  for (std::size_t i = 1; i < c.Models.size(); ++i)
    EXPECT_LE(catOrder(c.Models[i - 1].Category), catOrder(c.Models[i].Category));
}

}  // namespace
}  // namespace pelterra

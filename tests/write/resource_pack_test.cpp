// Resource packs written from a jar built here, and read back onto a later
// version of that jar in which one texture moved and one was removed.
#include "write/resource_pack.h"

#include <gtest/gtest.h>

#include "files/helpers.h"
#include "opening/jar.h"
#include "files/zip.h"

namespace pelterra {
namespace {

using nlohmann::json;
using testing::makePng;
using testing::makeZip;

const std::string kDragon = makePng(16, 16, 1), kWolf = makePng(16, 16, 2), kBear = makePng(16, 16, 3),
                  kLogo = makePng(32, 32, 4);
const std::string kDragonPath = "assets/m/textures/entity/dragon.png";
const std::string kWolfPath = "assets/m/textures/entity/wolf.png";
const std::string kBearPath = "assets/m/textures/entity/bear.png";

std::string qon(const std::string& texture) {
  return R"({"tex":["m:textures/entity/)" + texture + R"("],"bones":[{"n":"head"},{"n":"body"}],"quads":{"0":[]}})";
}

const std::string kToml =
    "modLoader=\"javafml\"\nlogoFile=\"logo.png\"\n[[mods]]\nmodId=\"m\"\ndisplayName=\"Demo Mod\"\n"
    "version=\"1.2.3\"\n[[dependencies.m]]\nmodId=\"minecraft\"\nversionRange=\"[1.20.1,1.21)\"\n";

// Version 1.2 of the mod: three creatures, English and German names.
std::shared_ptr<const Jar> version12() {
  auto jar = OpenJar("demo-1.2.jar", makeZip({
                                         {"META-INF/mods.toml", kToml},
                                         {"logo.png", kLogo},
                                         {kDragonPath, kDragon},
                                         {kWolfPath, kWolf},
                                         {kBearPath, kBear},
                                         {"assets/m/qon/dragon.json", qon("dragon.png")},
                                         {"assets/m/qon/bear.json", qon("bear.png")},
                                         {"assets/m/lang/en_us.json",
                                          R"({"entity.m.dragon":"Dragon","entity.m.bear":"Bear","item.m.dragon_egg":"Dragon Egg","gui.m.title":"Zoo"})"},
                                         {"assets/m/lang/de_de.json", R"({"entity.m.dragon":"Drache","entity.m.bear":"Bär"})"},
                                         {"com/m/Dragon.class", "\xca\xfe\xba\xbe"},
                                     }));
  EXPECT_TRUE(jar) << jar.error().text;
  return *jar;
}

// Version 1.3: the dragon's texture moved into a folder, the wolf is gone.
std::shared_ptr<const Jar> version13() {
  auto jar = OpenJar("demo-1.3.jar", makeZip({
                                         {"META-INF/mods.toml", kToml},
                                         {"assets/m/textures/entity/dragon/dragon.png", kDragon},
                                         {kBearPath, kBear},
                                         {"assets/m/qon/dragon.json", qon("dragon/dragon.png")},
                                         {"assets/m/qon/bear.json", qon("bear.png")},
                                         {"assets/m/lang/en_us.json", R"({"entity.m.dragon":"Dragon","entity.m.bear":"Bear"})"},
                                     }));
  EXPECT_TRUE(jar) << jar.error().text;
  return *jar;
}

std::map<std::string, std::string> entriesOf(const std::string& zipBytes) {
  auto zr = zip::Reader::open(std::make_shared<const std::string>(zipBytes));
  EXPECT_TRUE(zr) << zr.error().text;
  std::map<std::string, std::string> out;
  for (const zip::Entry& e : zr->entries()) out[e.name] = *zr->read(e);
  return out;
}

TEST(ResourcePack, HoldsOnlyTheChangesWithItsMetadata) {
  auto jar = version12();
  const std::string newDragon = makePng(16, 16, 9), newWolf = makePng(16, 16, 8);
  auto pack = buildResourcePack(*jar, {{kDragonPath, newDragon}, {kWolfPath, newWolf}}, Renames{{"dragon", "wyvern"}},
                                1700000000);
  ASSERT_TRUE(pack) << pack.error().text;
  EXPECT_EQ(pack->textures, 2);
  EXPECT_EQ(pack->langKeys, 2);
  EXPECT_EQ(pack->langFiles, (std::vector<std::string>{"assets/m/lang/en_us.json"}));
  EXPECT_EQ(pack->modName, "Demo Mod");

  auto files = entriesOf(pack->bytes);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"assets/m/lang/en_us.json", kDragonPath,
                                             kWolfPath, "pack.mcmeta", "pack.png"}));
  EXPECT_EQ(files[kDragonPath], newDragon);
  EXPECT_EQ(files["pack.png"], kLogo);
  EXPECT_EQ(json::parse(files["pack.mcmeta"]),
            json::parse(R"({"pack":{"pack_format":15,"description":"Demo Mod 1.2.3 reskin, made with Pelterra",)"
                        R"("supported_formats":[15,32]}})"));
  // Only the changed keys, the keys themselves kept: the code still looks
  // the names up under the old ones.
  EXPECT_EQ(json::parse(files["assets/m/lang/en_us.json"]),
            json::parse(R"({"entity.m.dragon":"Wyvern","item.m.dragon_egg":"Wyvern Egg"})"));
}

TEST(ResourcePack, RefusesWhatCannotBeAPack) {
  auto jar = version12();
  auto empty = buildResourcePack(*jar, {}, Renames{}, 0);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text,
            "nothing to put in a resource pack: no changed texture is under assets/ and no rename changes a translation");
  auto bad = buildResourcePack(*jar, {{kDragonPath, kDragon}}, Renames{{"dragon", "Big Dragon"}}, 0);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text, "names may only use a-z, 0-9 and _ (got \"dragon\" → \"Big Dragon\")");
}

TEST(ResourcePack, AppliedToAnUpdatedModReportsWhatMovedOrWent) {
  auto v12 = version12();
  const std::string newDragon = makePng(16, 16, 9), newWolf = makePng(16, 16, 8), newBear = makePng(16, 16, 7);
  auto pack = buildResourcePack(*v12, {{kDragonPath, newDragon}, {kWolfPath, newWolf}, {kBearPath, newBear}},
                                Renames{{"dragon", "wyvern"}}, 1700000000);
  ASSERT_TRUE(pack) << pack.error().text;
  auto files = packFilesFromZip(pack->bytes);
  ASSERT_TRUE(files) << files.error().text;

  PackMatch m = matchResourcePack(*version13(), *files);
  EXPECT_EQ(m.textures, (Replacements{{kBearPath, newBear}}));
  EXPECT_EQ(m.unmatched, (std::vector<std::string>{kDragonPath, kWolfPath}));
  EXPECT_EQ(m.renames, (std::map<std::string, std::string>{{"dragon", "wyvern"}}));
  EXPECT_EQ(m.unchanged, 0);

  // On the version it was made from, everything matches.
  PackMatch same = matchResourcePack(*v12, *files);
  EXPECT_EQ(same.textures.size(), 3u);
  EXPECT_TRUE(same.unmatched.empty());
}

TEST(ResourcePack, MatchingCountsSameImagesAndLeavesOtherFilesAlone) {
  auto jar = version12();
  FileSet pack = {{"pack.mcmeta", "{}"},
                  {"pack.png", kLogo},
                  {kBearPath, kBear},
                  {"assets/m/qon/bear.json", "{}"},
                  {"assets/m/lang/fr_fr.json", R"({"entity.m.bear":"Ours"})"},
                  {"assets/m/lang/en_us.json", R"({"entity.m.bear":"Bear","entity.m.dragon":"Ancient Drake!"})"},
                  {"assets/x/sounds/roar.ogg", "ogg"}};
  PackMatch m = matchResourcePack(*jar, pack);
  EXPECT_TRUE(m.textures.empty());
  EXPECT_EQ(m.unchanged, 1);
  EXPECT_EQ(m.renames, (std::map<std::string, std::string>{{"dragon", "ancient_drake"}}));
  EXPECT_EQ(m.skipped, (std::vector<std::string>{"assets/m/qon/bear.json"}));
  EXPECT_EQ(m.unmatched, (std::vector<std::string>{"assets/m/lang/fr_fr.json", "assets/x/sounds/roar.ogg"}));
}

TEST(ResourcePack, AZippedPackFolderIsReadFromInside) {
  std::string zipped = makeZip({{"My Pack/pack.mcmeta", "{}"}, {"My Pack/" + kBearPath, kBear}});
  auto files = packFilesFromZip(zipped);
  ASSERT_TRUE(files) << files.error().text;
  EXPECT_EQ(files->size(), 2u);
  EXPECT_TRUE(files->contains(kBearPath));
  // Without pack.mcmeta in it the folder is part of the paths.
  auto loose = packFilesFromZip(makeZip({{"skins/bear.png", kBear}}));
  ASSERT_TRUE(loose);
  EXPECT_TRUE(loose->contains("skins/bear.png"));
}

TEST(ResourcePack, FileNameFromTheModsName) {
  EXPECT_EQ(resourcePackFileName(*version12()), "Demo Mod reskin.zip");
  auto fabric = OpenJar("x.jar", makeZip({{"fabric.mod.json", R"({"id":"zz","name":"Zoo: Deluxe?"})"},
                                          {kBearPath, kBear}}));
  ASSERT_TRUE(fabric);
  EXPECT_EQ(resourcePackFileName(**fabric), "Zoo_ Deluxe_ reskin.zip");
}

}  // namespace
}  // namespace pelterra

// Resource packs written from a jar built here, and read back onto a later
// version of that jar in which one texture moved and one was removed.
#include "write/resource_pack.h"

#include <gtest/gtest.h>

#include "files/helpers.h"
#include "files/zip.h"
#include "opening/jar.h"
#include "opening/open.h"
#include "opening/size_caps.h"

namespace pelterra {
namespace {

using nlohmann::json;
using testing::makePng;
using testing::makeZip;

// The last argument keeps the images apart, so that a texture found under the wrong path would be
// noticed by its bytes.
const std::string kDragon = makePng(16, 16, 1), kWolf = makePng(16, 16, 2), kBear = makePng(16, 16, 3),
                  kLogo = makePng(32, 32, 4);
const std::string kDragonPath = "assets/m/textures/entity/dragon.png";
const std::string kWolfPath = "assets/m/textures/entity/wolf.png";
const std::string kBearPath = "assets/m/textures/entity/bear.png";

// The smallest model the tests need. "dragon.png" becomes m:textures/entity/dragon.png, which
// stands for assets/m/textures/entity/dragon.png, so the argument must be the path below entity/.
std::string qon(const std::string& texture) {
  return R"({"tex":["m:textures/entity/)" + texture + R"("],"bones":[{"n":"head"},{"n":"body"}],"quads":{"0":[]}})";
}

// Other tests depend on these values: the display name and version appear in the pack's
// description and file name, the logo becomes pack.png, and the Minecraft range decides the pack
// formats.
const std::string kToml =
    "modLoader=\"javafml\"\nlogoFile=\"logo.png\"\n[[mods]]\nmodId=\"m\"\ndisplayName=\"Demo Mod\"\n"
    "version=\"1.2.3\"\n[[dependencies.m]]\nmodId=\"minecraft\"\nversionRange=\"[1.20.1,1.21)\"\n";

// Version 1.2 of the mod: three creatures, English and German names.
std::shared_ptr<const Jar> version12() {
  // The wolf has a texture but no model and no translation, so it can be repainted while no name
  // belongs to it.
  auto jar = OpenJar(
      "demo-1.2.jar",
      makeZip({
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
  // The bear keeps its path, model and name, so it is the texture that still matches. The dragon's
  // model points at the new folder, and its translation key is unchanged.
  auto jar = OpenJar("demo-1.3.jar",
                     makeZip({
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
  // A map sorts by name, so the tests list the expected entries in that order and not in the order
  // they were written.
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
  // The two keys are entity.m.dragon and item.m.dragon_egg. The bear and the title don't contain
  // the word, and the German file says "Drache", so it has nothing to replace and is left out of
  // the pack.
  EXPECT_EQ(pack->langKeys, 2);
  EXPECT_EQ(pack->langFiles, (std::vector<std::string>{"assets/m/lang/en_us.json"}));
  EXPECT_EQ(pack->modName, "Demo Mod");

  auto files = entriesOf(pack->bytes);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  // The unchanged bear texture, the models and the class file are absent; just changes, metadata
  // and the logo are written.
  EXPECT_EQ(names,
            (std::vector<std::string>{"assets/m/lang/en_us.json", kDragonPath, kWolfPath, "pack.mcmeta", "pack.png"}));
  EXPECT_EQ(files[kDragonPath], newDragon);
  EXPECT_EQ(files["pack.png"], kLogo);
  // The range [1.20.1,1.21) leaves out 1.21 itself. Format 15 belongs to 1.20.1 and 32 to the last
  // 1.20 releases, so the pack states 15 and supports 15 to 32.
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
  // With neither a texture nor a rename there would be an archive of metadata alone, which is
  // reported as an error.
  auto empty = buildResourcePack(*jar, {}, Renames{}, 0);
  ASSERT_FALSE(empty);
  EXPECT_EQ(
      empty.error().text,
      "nothing to put in a resource pack: no changed texture is under assets/ and no rename changes a translation");
  // The new name has capitals and a space. The whole build is refused, although the texture given
  // with it could have been packed.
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

  // Goes the whole way round: the pack built from 1.2 is read from its bytes and matched against a
  // jar in which two of its three paths no longer exist.
  auto matched = matchResourcePack(*version13(), *files);
  ASSERT_TRUE(matched) << matched.error().text;
  const PackMatch& m = *matched;
  EXPECT_EQ(m.textures, (Replacements{{kBearPath, newBear}}));
  // Textures are matched by path. The dragon's image does exist in 1.3 under a new folder, but it
  // is not followed there; it is reported beside the wolf, which is gone.
  EXPECT_EQ(m.unmatched, (std::vector<std::string>{kDragonPath, kWolfPath}));
  // The rename is worked out from the translations: the mod says "Dragon" and the pack "Wyvern"
  // under the same key. It holds even though the dragon's texture did not match.
  EXPECT_EQ(m.renames, (std::map<std::string, std::string>{{"dragon", "wyvern"}}));
  EXPECT_EQ(m.unchanged, 0);

  // On the version it was made from, everything matches.
  PackMatch same = *matchResourcePack(*v12, *files);
  // Matching the same files against 1.2 shows that the misses above come from the changed jar and
  // not from reading the pack.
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
  auto matched = matchResourcePack(*jar, pack);
  ASSERT_TRUE(matched) << matched.error().text;
  const PackMatch& m = *matched;
  EXPECT_TRUE(m.textures.empty());
  // The bear's image equals the mod's own, so it is counted here and not offered as a replacement.
  EXPECT_EQ(m.unchanged, 1);
  // A display name is turned into a plain one: "Ancient Drake!" is put in lower case, the space
  // becomes an underscore and the exclamation mark is dropped. "Bear" equals the mod's own name
  // and gives no rename.
  EXPECT_EQ(m.renames, (std::map<std::string, std::string>{{"dragon", "ancient_drake"}}));
  // The mod has this path, but the file is neither a texture nor a translation, so it is set aside
  // rather than applied.
  EXPECT_EQ(m.skipped, (std::vector<std::string>{"assets/m/qon/bear.json"}));
  // The mod has neither path. The French file gives no rename because there is no text of the
  // mod's to compare it with. pack.mcmeta and pack.png are in no list, as they belong to the pack
  // itself.
  EXPECT_EQ(m.unmatched, (std::vector<std::string>{"assets/m/lang/fr_fr.json", "assets/x/sounds/roar.ogg"}));
}

TEST(ResourcePack, AZippedPackFolderIsReadFromInside) {
  std::string zipped = makeZip({{"My Pack/pack.mcmeta", "{}"}, {"My Pack/" + kBearPath, kBear}});
  auto files = packFilesFromZip(zipped);
  ASSERT_TRUE(files) << files.error().text;
  // The folder name is cut off both paths, so they compare with the mod's paths as they are.
  EXPECT_EQ(files->size(), 2u);
  EXPECT_TRUE(files->contains(kBearPath));
  // Without pack.mcmeta in it the folder is part of the paths.
  auto loose = packFilesFromZip(makeZip({{"skins/bear.png", kBear}}));
  ASSERT_TRUE(loose);
  EXPECT_TRUE(loose->contains("skins/bear.png"));
}

TEST(ResourcePack, FileNameFromTheModsName) {
  EXPECT_EQ(resourcePackFileName(*version12()), "Demo Mod reskin.zip");
  auto fabric =
      OpenJar("x.jar", makeZip({{"fabric.mod.json", R"({"id":"zz","name":"Zoo: Deluxe?"})"}, {kBearPath, kBear}}));
  ASSERT_TRUE(fabric);
  // The colon and the question mark, which file names can't hold on Windows, each become an
  // underscore: "Zoo: Deluxe?" gives "Zoo_ Deluxe_".
  EXPECT_EQ(resourcePackFileName(**fabric), "Zoo_ Deluxe_ reskin.zip");
}

// An archive whose one entry claims `declared` bytes but holds a few: only
// a reader that inflates it would notice.
std::string zipClaiming(const std::string& name, std::uint64_t declared, const std::string& other,
                        const std::string& otherBytes) {
  zip::Writer w;
  zip::FileHeader h;
  h.name = other;
  // The function returns a string, so ASSERT can't be used here. Going on with half an archive
  // would give misleading failures later.
  if (!w.add(h, otherBytes)) std::abort();
  zip::FileHeader big;
  big.name = name;
  big.method = zip::kStore;
  big.compressedSize = 4;
  // The header is written as given: four stored bytes that claim to be `declared` bytes. This lets
  // a test claim a gigabyte without making one.
  big.uncompressedSize = declared;
  if (!w.addRaw(big, "OggS", "")) std::abort();
  return *w.finish();
}

TEST(ResourcePack, OnlyTheFilesUsedAreReadAndTheirTotalIsCapped) {
  // A sound that claims a gigabyte is listed, never inflated.
  auto files = packFilesFromZip(zipClaiming("assets/x/sounds/roar.ogg", 1ull << 30, kBearPath, kBear));
  ASSERT_TRUE(files) << files.error().text;
  // A file that isn't read keeps its path with empty contents, so matching can still report it.
  EXPECT_EQ(*files, (FileSet{{"assets/x/sounds/roar.ogg", ""}, {kBearPath, kBear}}));
  // Applying reads only the PNGs at the mod's texture paths.
  auto jar = version12();
  // This path lies where textures go, but the jar has none there. The filter made from the jar
  // leaves it unread, so its claimed size does no harm.
  auto applied = packFilesFromZip(zipClaiming("assets/m/textures/entity/gone.png", 1ull << 30, kBearPath, kBear),
                                  appliedPackFiles(*jar));
  ASSERT_TRUE(applied) << applied.error().text;
  EXPECT_EQ(applied->at("assets/m/textures/entity/gone.png"), "");
  // A used file that claims more than one may hold is refused unread.
  auto claimed = packFilesFromZip(zipClaiming(kDragonPath, kPackFileCap + 1, kBearPath, kBear));
  ASSERT_FALSE(claimed);
  EXPECT_EQ(claimed.error().text, "this pack is too big to read at once");

  // Three images, each within the cap for one file, over the cap for all.
  std::string big("\x89PNG\r\n\x1a\n", 8);
  // Three times a third of the cap plus 1024 is about 3072 bytes over the total, even after the
  // division rounds down.
  big.resize(kPackTotalCap / 3 + 1024, '\0');
  const std::string three = makeZip({{kDragonPath, big}, {kWolfPath, big}, {kBearPath, big}});
  auto all = packFilesFromZip(three);
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().text, "this pack is too big to read at once");
  // The same archive is accepted when the filter picks one image: the total counts what is read,
  // not what is listed.
  auto one = packFilesFromZip(three, [](std::string_view path) { return path == kBearPath; });
  ASSERT_TRUE(one) << one.error().text;
  EXPECT_EQ(one->at(kBearPath).size(), big.size());
  EXPECT_EQ(one->at(kDragonPath), "");
}

TEST(ResourcePack, MetadataOverTheCatalogueCapIsPassedOver) {
  // Spaces before the closing brace are valid JSON, so both cases describe the same mod. The
  // second is longer than the cap by its padding plus the text, and size is the one thing that
  // differs.
  const std::string padding(kMetadataCap, ' ');
  struct Case {
    std::string fabric;
    bool logo;
  } cases[] = {{R"({"id":"zz","name":"Zoo","icon":"logo.png"})", true},
               {R"({"id":"zz","name":"Zoo","icon":"logo.png")" + padding + "}", false}};
  for (const Case& c : cases) {
    auto jar = OpenJar("zoo.jar", makeZip({{"fabric.mod.json", c.fabric}, {"logo.png", kLogo}, {kBearPath, kBear}}));
    ASSERT_TRUE(jar) << jar.error().text;
    // The wolf's image at the bear's path is a real change, so the pack can be built whether or
    // not the metadata is read.
    auto pack = buildResourcePack(**jar, {{kBearPath, kWolf}}, Renames{}, 0);
    ASSERT_TRUE(pack) << pack.error().text;
    // The icon is named in the metadata. When that is passed over, the pack is still built, but
    // without pack.png.
    EXPECT_EQ(entriesOf(pack->bytes).contains("pack.png"), c.logo) << c.fabric.size();
  }
}

TEST(ResourcePack, LanguageFilesReadAsADecodedObjectHasThem) {
  auto jar = version12();
  const std::string en = "assets/m/lang/en_us.json";
  // 600 nested arrays exceed the limit of 512 levels. The text is well formed, so the depth is the
  // reason for the error.
  const std::string deep = "{\"entity.m.dragon\":" + std::string(600, '[') + std::string(600, ']') + "}";
  struct Case {
    std::string theirs;
    std::map<std::string, std::string> renames;
    // An empty text means the match must succeed. An array at the top or cut-off JSON gives no
    // renames and no error; in this table the deep nesting alone fails the match.
    std::string error;
  } cases[] = {
      {R"({"entity.m.dragon":"Wyrm"})", {{"dragon", "wyrm"}}, ""},
      // Of equal keys the last one counts, whatever its kind.
      {R"({"entity.m.dragon":"Wyrm","entity.m.dragon":{"x":1}})", {}, ""},
      {R"({"entity.m.dragon":1,"entity.m.dragon":"Wyrm"})", {{"dragon", "wyrm"}}, ""},
      // The same name as the mod's own is no rename; nested values are no names.
      {R"({"entity.m.dragon":"Dragon","entity.m.bear":["Grizzly"]})", {}, ""},
      {R"(["entity.m.dragon","Wyrm"])", {}, ""},
      {R"({"entity.m.dragon":"Wyrm",)", {}, ""},
      {deep, {}, en + ": nesting deeper than 512 levels"},
  };
  for (const Case& c : cases) {
    auto m = matchResourcePack(*jar, FileSet{{en, c.theirs}});
    if (!c.error.empty()) {
      ASSERT_FALSE(m) << c.theirs;
      EXPECT_EQ(m.error().text, c.error);
      // A failed match has no renames to compare, so the checks below are skipped for it.
      continue;
    }
    ASSERT_TRUE(m) << c.theirs << ": " << m.error().text;
    EXPECT_EQ(m->renames, c.renames) << c.theirs;
  }
}

}  // namespace
}  // namespace pelterra

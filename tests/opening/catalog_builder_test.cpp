/*
 * Builds small archives in memory and checks the catalogue that buildCatalog makes of them, field
 * by field and as the JSON from toJson. Data takes one path: pairs of entry path and content are
 * zipped, loaded into a Jar and handed to the builder; two tests load the Jar themselves, to pass
 * a budget or to damage the zip image first. The model files come from small generators that give
 * just enough geometry for the rule under test. Tests share no state, but the order of entries
 * within an archive can matter, since it settles ties between models.
 */
#include "opening/catalog_builder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "files/helpers.h"
#include "opening/budget.h"
#include "opening/jar.h"
#include "platform/crypto.h"
#include "util/text.h"

namespace pelterra {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The catalogue of an archive holding `entries`, without the opener's
// refusal of files that have no textures.
Catalog catalogOf(const Entries& entries) {
  // A failed load is recorded without stopping, as this function returns a value and a fatal
  // assertion needs a void one. The checks in the calling test then run on whatever the builder
  // makes of the unloaded jar.
  Jar jar;
  jar.FileName = "test.jar";
  EXPECT_TRUE(jar.loadZip(std::make_shared<const std::string>(testing::makeZip(entries)), true));
  return buildCatalog(jar);
}

// A quad model with one slot per texture reference and the given bones;
// every slot gets `quads` records on bone 0.
std::string qon(const std::vector<std::string>& tex, const std::vector<std::string>& bones, int quads = 1) {
  nlohmann::json doc;
  doc["tex"] = tex;
  // Set to an array outright so that a model without bones is written as "bones":[]. Left to the
  // loop alone, an empty list would put no "bones" key in the document.
  doc["bones"] = nlohmann::json::array();
  for (const auto& b : bones) doc["bones"].push_back({{"n", b}});
  doc["quads"] = nlohmann::json::object();
  for (std::size_t i = 0; i < tex.size(); ++i) {
    // A record is 24 numbers, so quads = 2 gives 48 for the slot. With all of them zero, whatever
    // number in a record picks the bone is 0 as well.
    std::vector<double> nums(static_cast<std::size_t>(24 * quads), 0.0);
    // Slots are keyed by their index written as text: the first texture's quads are under "0", the
    // second's under "1".
    doc["quads"][std::to_string(i)] = nums;
  }
  return doc.dump();
}

// A quad model standing as a player: head, body and an arm where a
// player's are.
std::string standing(const std::string& tex) {
  // The JSON is joined from raw pieces without escaping, so the texture name must hold no quotes
  // or backslashes. All the boxes go into slot 0, the one that draws with this texture.
  return R"({"tex":[")" + tex + R"("],"bones":[{"n":"Head"},{"n":"Body"},{"n":"LeftArm"}],"quads":{"0":[)" +
         testing::boxRecords({testing::kPlayerHead, testing::kPlayerBody, testing::kPlayerArm}) + "]}}";
}

// Finds a model by its exact id. The pointer leads into c.Models, so the catalogue must outlive it
// and its model list must not change meanwhile. Null means that no model has the id, which some
// tests check for on purpose.
const ModelInfo* model(const Catalog& c, std::string_view id) {
  for (const ModelInfo& m : c.Models)
    if (m.ID == id) return &m;
  return nullptr;
}

// Settles which of the two metadata files names the mod. A modId inside [[mods]] makes the Forge
// file win; without one, the Fabric file replaces id, name and version together, even with empty
// values, and leaves the authors alone.
TEST(BuildCatalog, ModsTomlAndFabricMetadata) {
  const std::string fabric = R"({"id":"fab","name":"Fabric Mod","version":"2.0"})";
  const std::string png = testing::makePng(16, 16);
  struct Case {
    const char* what;
    Entries extra;
    std::vector<std::string> want;  // id, name, version, authors
  };
  // In the row where Fabric overwrites all three, "T" and "9" from the Forge file are lost
  // although Fabric has no name and its version is the number 3, not a string: both end up empty,
  // while author "A" stays. In the row with equal keys, name ends as an object and so reads as
  // empty, while version ends as the string "3".
  const Case cases[] = {
      {"forge",
       {{"META-INF/mods.toml",
         "[[mods]]\nmodId=\"f\"\ndisplayName=\"Forge Mod\"\nversion=\"1\"\n"
         "authors=\"Me, You\"\n"}},
       {"f", "Forge Mod", "1", "Me, You"}},
      {"id above [[mods]]", {{"META-INF/mods.toml", "modId=\"early\"\n[[mods]]\nversion=\"1\"\n"}}, {"", "", "1", ""}},
      {"no [[mods]]: fabric decides",
       {{"META-INF/mods.toml", "modId=\"x\"\n"}, {"fabric.mod.json", fabric}},
       {"fab", "Fabric Mod", "2.0", ""}},
      {"forge id wins over fabric",
       {{"META-INF/mods.toml", "[[mods]]\nmodId=\"f\"\n"}, {"fabric.mod.json", fabric}},
       {"f", "", "", ""}},
      {"forge without id: fabric overwrites all three",
       {{"META-INF/mods.toml", "[[mods]]\ndisplayName=\"T\"\nversion=\"9\"\nauthors=\"A\"\n"},
        {"fabric.mod.json", R"({"id":"fab","version":3})"}},
       {"fab", "", "", "A"}},
      {"fabric not JSON", {{"fabric.mod.json", "{nope"}}, {"", "", "", ""}},
      {"fabric not an object", {{"fabric.mod.json", "[1,2]"}}, {"", "", "", ""}},
      {"fabric: only top-level members count, the last of equal keys wins",
       {{"fabric.mod.json",
         R"({"meta":{"id":"inner","name":"Inner"},"id":"first","id":"fab","name":"N","name":{"x":1},)"
         R"("version":[1],"version":"3"})"}},
       {"fab", "", "3", ""}},
      {"fabric with a trailing fault", {{"fabric.mod.json", fabric + "}"}}, {"", "", "", ""}},
  };
  for (const Case& k : cases) {
    // A copy, because the table is const and a texture is added to the archive of each case.
    Entries e = k.extra;
    e.emplace_back("assets/m/textures/a.png", png);
    Catalog c = catalogOf(e);
    // Comparing the four fields as one list shows them together on failure, in the order id, name,
    // version, authors.
    EXPECT_EQ((std::vector<std::string>{c.ModID, c.ModName, c.Version, c.Authors}), k.want) << k.what;
  }
}

// A texture path needs "assets/", a namespace and "textures/" in exactly that letter case, but its
// extension may be in capitals. Whether the content is really a PNG does not decide if it is
// listed.
TEST(BuildCatalog, WhichPathsAreTexturesAndTheirFields) {
  const std::string png = testing::makePng(32, 16);
  // Just two of the seven entries qualify. The others fail on a capital in "Assets", on "texture"
  // in the singular, on a missing namespace, on being a folder, and on lying under "data/".
  Catalog c = catalogOf({
      {"assets/ns/textures/x.PNG", png},
      {"Assets/ns/textures/y.png", png},
      {"assets/ns/texture/z.png", png},
      {"assets/textures/w.png", png},
      {"assets/ns/textures/entity/big/v.png", "not a png"},
      {"assets/ns/textures/dir/", ""},
      {"data/ns/textures/u.png", png},
  });
  std::vector<std::string> paths;
  for (const auto& [p, t] : c.Textures) paths.push_back(p);
  // Textures are walked in path order, not archive order: "entity/big/v.png" comes before "x.PNG"
  // although it was added later.
  EXPECT_EQ(paths, (std::vector<std::string>{"assets/ns/textures/entity/big/v.png", "assets/ns/textures/x.PNG"}));
  const TexInfo& x = c.Textures.at("assets/ns/textures/x.PNG");
  EXPECT_EQ(x.Name, "x.PNG");
  EXPECT_EQ(x.Namespace, "ns");
  // The folder is counted from below "textures/", so a file directly in there has an empty one,
  // while v.png further down gets "entity/big" without a closing slash.
  EXPECT_EQ(x.Folder, "");
  EXPECT_EQ(x.W, 32);
  EXPECT_EQ(x.H, 16);
  EXPECT_EQ(x.Bytes, static_cast<std::int64_t>(png.size()));
  // The hash is the first 8 bytes of the SHA-1 of the whole file, hence 16 hex digits. The digest
  // is a temporary that lives to the end of the full expression, long enough for the span over it.
  EXPECT_EQ(x.Hash, platform::hexLower(std::span<const std::uint8_t>(platform::sha1(png).data(), 8)));
  EXPECT_EQ(x.Hash.size(), 16u);
  const TexInfo& v = c.Textures.at("assets/ns/textures/entity/big/v.png");
  EXPECT_EQ(v.Folder, "entity/big");
  // The content is no PNG, so no size could be read from it; the texture stays in the catalogue
  // with width 0.
  EXPECT_EQ(v.W, 0);
  EXPECT_EQ(c.Entries, 6);  // the folder entry is no file
}

// Copies are matched by content across the archive. In a small group a texture lists the others by
// path order and never itself, whatever order the archive has them in.
TEST(BuildCatalog, IdenticalTexturesListEachOther) {
  // The third argument varies the image content, so a and b have the same dimensions but different
  // bytes.
  const std::string a = testing::makePng(16, 16, 1), b = testing::makePng(16, 16, 2);
  Catalog c = catalogOf({{"assets/n/textures/c.png", a},
                         {"assets/n/textures/a.png", a},
                         {"assets/n/textures/other.png", b},
                         {"assets/n/textures/b.png", a}});
  EXPECT_EQ(c.Textures.at("assets/n/textures/c.png").Copies,
            (std::vector<std::string>{"assets/n/textures/a.png", "assets/n/textures/b.png"}));
  EXPECT_EQ(c.Textures.at("assets/n/textures/a.png").Copies,
            (std::vector<std::string>{"assets/n/textures/b.png", "assets/n/textures/c.png"}));
  EXPECT_TRUE(c.Textures.at("assets/n/textures/other.png").Copies.empty());
  // The group form is for larger sets. Here it is absent from the catalogue and its keys are left
  // out of the JSON entirely, rather than written as null.
  EXPECT_TRUE(c.CopyGroups.empty());
  EXPECT_FALSE(toJson(c).contains("copyGroups"));
  EXPECT_FALSE(toJson(c.Textures.at("assets/n/textures/a.png")).contains("copyGroup"));
}

// A group larger than kListedCopyGroup is listed once, and each member names
// it instead of listing the others: n copies cost n, not n * n.
TEST(BuildCatalog, LargeGroupsOfIdenticalTexturesAreListedOnce) {
  const std::string same = testing::makePng(1, 1);
  Entries entries;
  std::vector<std::string> paths;
  // One more than kListedCopyGroup is the smallest group that takes the shared form. The
  // zero-padded numbers make the order of creation the same as the order by path, so `paths` can
  // be compared with the group as it stands.
  for (std::size_t i = 0; i < kListedCopyGroup + 1; ++i) {
    paths.push_back(fmt::format("assets/n/textures/c/t{:03}.png", i));
    entries.emplace_back(paths.back(), same);
  }
  entries.emplace_back("assets/n/textures/other.png", testing::makePng(2, 2));
  Catalog c = catalogOf(entries);
  // Fatal, because the next line dereferences begin(), which is not allowed on an empty map.
  ASSERT_EQ(c.CopyGroups.size(), 1u);
  const auto& [hash, group] = *c.CopyGroups.begin();
  EXPECT_EQ(group, paths);
  for (const std::string& p : paths) {
    // The key of the shared list is what a member stores, so a reader follows CopyGroup into
    // CopyGroups to find the other paths. Copies stays empty then: a texture uses one form or the
    // other.
    EXPECT_EQ(c.Textures.at(p).CopyGroup, hash);
    EXPECT_TRUE(c.Textures.at(p).Copies.empty());
  }
  EXPECT_TRUE(c.Textures.at("assets/n/textures/other.png").CopyGroup.empty());
  nlohmann::ordered_json j = toJson(c);
  EXPECT_EQ(j["copyGroups"][hash], paths);
  // An empty Copies is still written, as null, while copyGroup appears just on textures that
  // belong to a large group.
  EXPECT_EQ(j["textures"][paths[0]]["copies"], nullptr);
  EXPECT_EQ(j["textures"][paths[0]]["copyGroup"], hash);
  EXPECT_FALSE(j["textures"]["assets/n/textures/other.png"].contains("copyGroup"));
}

// What the open's budget has no room for is left out with a note; the rest
// of the catalogue is built as ever.
TEST(BuildCatalog, WhatTheBudgetCannotCoverIsSkippedWithANote) {
  const std::string png = testing::makePng(16, 16);
  Jar jar;
  jar.FileName = "test.jar";
  Entries entries = {{"assets/n/textures/a.png", png}};
  // With a.png this makes 41 textures. The seeds 1 to 40 give the images different content, and
  // they all lie in one jar that is loaded once and built from several times.
  for (int i = 0; i < 40; ++i)
    entries.emplace_back(fmt::format("assets/n/textures/b{:02}.png", i), testing::makePng(16, 16, i + 1));
  ASSERT_TRUE(jar.loadZip(std::make_shared<const std::string>(testing::makeZip(entries)), true));
  struct Case {
    const char* what;
    OpenBudget::Limits limits;
  };
  const std::uint64_t oneRead = png.size();
  // Each row makes one limit tight and leaves the others ample, so that limit alone causes the
  // skipping. Ten times the size of a.png pays for about ten reads, as the other images may
  // compress to slightly different sizes.
  const Case cases[] = {
      {"bytes inflated", {.inflatedBytes = 10 * oneRead, .heldBytes = 1 << 20, .derivedBytes = 1 << 20}},
      {"derived data kept", {.inflatedBytes = 1 << 30, .heldBytes = 1 << 20, .derivedBytes = 8 * 1024}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A fresh budget for every case, since what a build has spent is not given back and would
    // shrink the room for the next one.
    OpenBudget budget(k.limits);
    Catalog c = buildCatalog(jar, budget);
    // Bounds instead of an exact number, because how many fit depends on the size of each file and
    // of the data kept for it. At least one must get in and at least one must be left out.
    EXPECT_GT(c.Textures.size(), 0u);
    EXPECT_LT(c.Textures.size(), 41u);
    // The count in the note must make up the difference to 41: if 10 textures were kept, it has to
    // say "31 file(s) skipped as too large:".
    EXPECT_NE(c.Warning.find(fmt::format("{} file(s) skipped as too large:", 41 - c.Textures.size())),
              std::string::npos)
        << c.Warning;
    EXPECT_NE(c.Warning.find("(over what one open may read and keep)"), std::string::npos) << c.Warning;
  }
  // The same jar without a tight budget gives the full 41, so the losses above come from the
  // limits and not from the archive.
  EXPECT_EQ(buildCatalog(jar).Textures.size(), 41u);
}

// The kind follows from size, folder, name and the models that draw the texture. A 64x64 image in
// the gui folder stays "gui", but one with "skin" in its name becomes a skin even there.
TEST(BuildCatalog, TextureKinds) {
  auto humanoid = standing("hero.png");
  Catalog c = catalogOf({
      {"assets/n/textures/entity/villager/v.png", testing::makePng(64, 32)},
      {"assets/n/textures/block/skin_alt.png", testing::makePng(64, 64)},
      {"assets/n/textures/entity/big.png", testing::makePng(128, 128)},
      {"assets/n/textures/items/tools/pick.png", testing::makePng(16, 16)},
      {"assets/n/textures/gui/panel.png", testing::makePng(64, 64)},
      {"assets/n/textures/gui/skin_gui.png", testing::makePng(64, 64)},
      {"assets/n/textures/gui/wide.png", testing::makePng(64, 48)},
      {"assets/n/textures/qon/hero.png", testing::makePng(64, 64)},
      {"assets/n/textures/qon/hero_big.png", testing::makePng(128, 128)},
      {"assets/n/qon/hero.json", humanoid},
      {"assets/n/qon/hero2.json", standing("hero_big.png")},
  });
  // Size can rule a skin out: hero.png and hero_big.png are both drawn by a model shaped like a
  // player, yet the 128x128 one is a plain "texture", and so is entity/big.png of the same size. A
  // 64x32 image under entity/ does count as a skin.
  const std::pair<const char*, const char*> want[] = {
      {"entity/villager/v.png", "skin"}, {"block/skin_alt.png", "skin"}, {"entity/big.png", "texture"},
      {"items/tools/pick.png", "item"},  {"gui/panel.png", "gui"},       {"gui/skin_gui.png", "skin"},
      {"gui/wide.png", "gui"},           {"qon/hero.png", "skin"},       {"qon/hero_big.png", "texture"},
  };
  for (const auto& [path, kind] : want)
    EXPECT_EQ(c.Textures.at(std::string("assets/n/textures/") + path).Kind, kind) << path;
}

TEST(BuildCatalog, ClassFilesNameTexturesByFileName) {
  // The length 6 is needed because the header holds a zero byte, at which a plain C string would
  // end. The separators are added as single characters for the same kind of reason: "\0" as a
  // string would add nothing, and in "\x01abc.png" the escape would swallow the letters a, b and c
  // as further hex digits.
  std::string cls = std::string("\xca\xfe\xba\xbe\x00\x01", 6) + "  mymod:textures/entity/dragon.png " + '\0' +
                    "dragon.png" + '\x01' + "abc.png";
  const std::string png = testing::makePng(8, 8);
  Catalog c = catalogOf({
      {"assets/mymod/textures/entity/dragon.png", png},
      {"assets/other/textures/x/dragon.png", testing::makePng(8, 8, 3)},
      {"assets/mymod/textures/abc.png", png},
      {"com/example/DragonRenderer.class", cls},
      {"com/other/DragonRenderer.class", cls},
      {"com/example/Unrelated.class", "nothing here"},
  });
  // Two classes in different packages have this name, and it is listed once. The strings are
  // matched by file name alone, so dragon.png in the namespace "other" gets the reference too,
  // although the class spells out mymod's path.
  std::vector<std::string> want = {"DragonRenderer"};
  EXPECT_EQ(c.Textures.at("assets/mymod/textures/entity/dragon.png").CodeRefs, want);
  EXPECT_EQ(c.Textures.at("assets/other/textures/x/dragon.png").CodeRefs, want);
  // A seven-byte run right after a control byte still counts.
  EXPECT_EQ(c.Textures.at("assets/mymod/textures/abc.png").CodeRefs, want);
}

// A texture may be named with or without namespace, "textures/" prefix and extension. A name
// without namespace is looked up in that of the file it stands in, which is why the model under
// assets/other does not count as a user of mymod's ruby.png.
TEST(BuildCatalog, JsonFilesReferenceTextures) {
  const std::string png = testing::makePng(16, 16);
  Catalog c = catalogOf({
      {"assets/mymod/textures/item/ruby.png", png},
      {"assets/mymod/textures/block/ore.png", testing::makePng(16, 16, 1)},
      {"assets/mymod/textures/gui/icons/x.png", testing::makePng(16, 16, 2)},
      {"assets/mymod/models/item/ruby.json", R"({"parent":"item/generated","textures":{"layer0":"mymod:item/ruby"}})"},
      {"assets/mymod/models/item/ruby2.json", R"({"textures":{"layer0":"item/ruby","again":"item/ruby"}})"},
      {"assets/mymod/models/block/ore.json", R"({"textures":{"all":"mymod:block/ore.png"}})"},
      {"assets/mymod/blockstates/x.json", R"({"t":"mymod:textures/gui/icons/x.png"})"},
      {"assets/mymod/lang/en_us.json", R"({"k":"mymod:item/ruby"})"},
      {"assets/other/models/item/ruby.json", R"({"layer0":"item/ruby"})"},
      {"data/mymod/recipes/ruby.json", R"({"result":"mymod:item/ruby"})"},
  });
  // ruby2.json names the texture twice and is listed once. The language file and the recipe under
  // data/ hold the very same string but are not taken as references.
  EXPECT_EQ(c.Textures.at("assets/mymod/textures/item/ruby.png").JSONRefs,
            (std::vector<std::string>{"assets/mymod/models/item/ruby.json", "assets/mymod/models/item/ruby2.json"}));
  EXPECT_EQ(c.Textures.at("assets/mymod/textures/block/ore.png").JSONRefs,
            (std::vector<std::string>{"assets/mymod/models/block/ore.json"}));
  EXPECT_EQ(c.Textures.at("assets/mymod/textures/gui/icons/x.png").JSONRefs,
            (std::vector<std::string>{"assets/mymod/blockstates/x.json"}));
}

// A stone variant is tied to its base by id, in both directions: StoneOf on the variant, StoneID
// on the base.
TEST(BuildCatalog, StoneVariantsPairWithTheirBase) {
  const std::string png = testing::makePng(16, 16);
  Entries base = {{"assets/n/textures/qon/t.png", png}};
  // Builds a catalogue with one small model per id, archived in the order given. All of them draw
  // with the same texture, so nothing but the ids can pair them.
  auto with = [&](std::vector<std::string> ids) {
    Entries e = base;
    for (const auto& id : ids) e.emplace_back("assets/n/qon/" + id + ".json", qon({"t.png"}, {"body"}));
    return catalogOf(e);
  };
  {
    Catalog c = with({"golem", "golem_stone"});
    EXPECT_EQ(model(c, "golem")->StoneID, "golem_stone");
    EXPECT_EQ(model(c, "golem_stone")->StoneOf, "golem");
    EXPECT_EQ(model(c, "golem_stone")->Display, "Golem (Petrified)");
  }
  {
    // There is no plain "golem" here, but a single other model begins with that stem, so it serves
    // as the base.
    Catalog c = with({"golem_red", "golem_stone"});
    EXPECT_EQ(model(c, "golem_stone")->StoneOf, "golem_red");
    EXPECT_EQ(model(c, "golem_red")->StoneID, "golem_stone");
  }
  {
    // With two candidates, red and blue, the choice would be arbitrary, so neither is paired and
    // both links stay empty.
    Catalog c = with({"golem_red", "golem_blue", "golem_stone"});
    EXPECT_EQ(model(c, "golem_stone")->StoneOf, "");
    EXPECT_EQ(model(c, "golem_red")->StoneID, "");
  }
  {
    // The suffixes "_petrified" and "_stoned" count as well. Both variants point to golem, but
    // golem has room for one StoneID.
    Catalog c = with({"golem", "golem_petrified", "golem_stoned"});
    EXPECT_EQ(model(c, "golem_petrified")->StoneOf, "golem");
    EXPECT_EQ(model(c, "golem_stoned")->StoneOf, "golem");
    EXPECT_EQ(model(c, "golem")->StoneID, "golem_stoned");  // the last variant in found order
  }
  {
    // Ids of the form s01_ are left out of the pairing even when the exact base is present.
    Catalog c = with({"s01_hall", "s01_hall_stone"});
    EXPECT_EQ(model(c, "s01_hall_stone")->StoneOf, "");
    EXPECT_EQ(model(c, "s01_hall")->StoneID, "");
  }
}

// The tables of all namespaces are merged into one, and for a key found twice the later file wins,
// so b's "Dragon Two" replaces a's "Dragon One".
TEST(BuildCatalog, LanguageTablesMergeAndNameModels) {
  const std::string png = testing::makePng(16, 16);
  Catalog c = catalogOf({
      {"assets/n/textures/qon/t.png", png},
      {"assets/a/lang/en_us.json", R"({"entity.n.dragon":"Dragon One","entity.n.wolf":"Wolf"})"},
      {"assets/b/lang/en_us.json", R"({"entity.n.dragon":"Dragon Two"})"},
      {"assets/c/lang/en_us.json", R"({"entity.n.wolf":"Bad Wolf","count":3})"},  // not all strings: ignored
      {"assets/d/lang/EN_US.json", R"({"entity.n.wolf":"Other"})"},
      {"assets/n/qon/dragon.json", qon({"t.png"}, {"body"})},
      {"assets/n/qon/red_wolf.json", qon({"t.png"}, {"body"})},
  });
  EXPECT_EQ(model(c, "dragon")->Display, "Dragon Two");
  // No key names red_wolf, so the entry for "wolf" is used. It is still a's value: c's file is
  // dropped whole because "count" is a number, and d's is not read because its name is in
  // capitals.
  EXPECT_EQ(model(c, "red_wolf")->Display, "Wolf");
  EXPECT_EQ(model(c, "dragon")->Category, "creature");
}

TEST(BuildCatalog, LanguageFilesAreReadAsDecodedObjects) {
  // Of equal keys the last one counts, so a file is all strings exactly when
  // each key's last value is.
  const std::string png = testing::makePng(16, 16);
  struct Case {
    const char* lang;
    const char* want;  // the model's display
  };
  // "Dragon" is the name made from the model's id, so in this table it means that the language
  // file was rejected as a whole. In the third row the entry for the dragon is fine in itself but
  // is lost because another key holds an array.
  const Case cases[] = {
      {R"({"entity.n.dragon":7,"entity.n.dragon":"Last Wins"})", "Last Wins"},
      {R"({"entity.n.dragon":"First","entity.n.dragon":{"a":"b"}})", "Dragon"},
      {R"({"entity.n.dragon":"Fine","other":["x"]})", "Dragon"},
      {R"({"entity.n.dragon":"Fine","other":null})", "Dragon"},
      {R"({"entity.n.dragon":"Fine"} x)", "Dragon"},
      {R"(["entity.n.dragon","Fine"])", "Dragon"},
      {R"({"entity.n.dragon":"Fine","entity.n.dragon":"Finer"})", "Finer"},
  };
  for (const Case& k : cases) {
    Catalog c = catalogOf({
        {"assets/n/textures/qon/t.png", png},
        {"assets/n/lang/en_us.json", k.lang},
        {"assets/n/qon/dragon.json", qon({"t.png"}, {"body"})},
    });
    EXPECT_EQ(model(c, "dragon")->Display, k.want) << k.lang;
  }
}

// The two lists follow different orders: the catalogue groups its models before sorting by name,
// while a texture lists its models by id alone.
TEST(BuildCatalog, ModelsAreSortedAndListedOnTheirTextures) {
  const std::string png = testing::makePng(16, 16);
  Catalog c = catalogOf({
      {"assets/n/textures/qon/t.png", png},
      {"assets/n/qon/zeta.json", qon({"t.png"}, {"body"})},
      {"assets/n/qon/alpha.json", qon({"t.png"}, {"body"})},
      {"assets/n/qon/hero.json", standing("t.png")},
      {"assets/n/qon/s02_ruins.json", standing("t.png")},
      {"assets/n/qon/red_monster.json", qon({"t.png"}, {"body"})},
  });
  std::vector<std::string> ids;
  for (const auto& m : c.Models) ids.push_back(m.ID);
  // By name alone alpha would come first and s02_ruins before zeta. The player-shaped hero leads
  // instead, then red_monster, then the plain models in alphabetical order, and the s02_ model is
  // last.
  EXPECT_EQ(ids, (std::vector<std::string>{"hero", "red_monster", "alpha", "zeta", "s02_ruins"}));
  EXPECT_EQ(c.Textures.at("assets/n/textures/qon/t.png").Models,
            (std::vector<std::string>{"alpha", "hero", "red_monster", "s02_ruins", "zeta"}));
}

// The readers only read; the builder lists each model's id on the textures
// its slots draw with, once per texture, and on no texture the catalogue
// does not have.
TEST(BuildCatalog, ModelIdsAreListedOnTheTexturesTheirSlotsDrawWith) {
  // One file with two geometries gives two models, bird and bird_baby, and each finds the texture
  // that has its own name.
  const std::string bird = R"({"format_version":"1.12.0","minecraft:geometry":[
      {"description":{"identifier":"geometry.bird"},"bones":[{"name":"body","cubes":[{}]}]},
      {"description":{"identifier":"geometry.bird_baby"},"bones":[{"name":"body","cubes":[{}]}]}]})";
  Catalog c = catalogOf({
      {"assets/n/textures/qon/t.png", testing::makePng(16, 16)},
      {"assets/n/textures/qon/u.png", testing::makePng(16, 16, 2)},
      {"assets/n/textures/entity/bird.png", testing::makePng(16, 16, 3)},
      {"assets/n/textures/entity/bird_baby.png", testing::makePng(16, 16, 4)},
      {"assets/n/textures/entity/lone.png", testing::makePng(16, 16, 5)},
      {"assets/n/qon/crate.json", qon({"t.png", "t.png", "missing.png", "u.png"}, {"body"})},
      {"assets/n/qon/barrel.json", qon({"u.png"}, {"body"})},
      {"assets/n/geo/bird.geo.json", bird},
  });
  // crate has t.png in two slots and is listed there once. lone.png is drawn by no model and must
  // be present with an empty list.
  const std::map<std::string, std::vector<std::string>> want = {
      {"assets/n/textures/qon/t.png", {"crate"}},      {"assets/n/textures/qon/u.png", {"barrel", "crate"}},
      {"assets/n/textures/entity/bird.png", {"bird"}}, {"assets/n/textures/entity/bird_baby.png", {"bird_baby"}},
      {"assets/n/textures/entity/lone.png", {}},
  };
  for (const auto& [path, ids] : want) EXPECT_EQ(c.Textures.at(path).Models, ids) << path;
  // Equal sizes prove that crate's reference to missing.png did not add a texture to the
  // catalogue.
  EXPECT_EQ(c.Textures.size(), want.size());
}

// Two geometry files that give one id are one model: the one that draws
// more faces, else the first met; the other no longer counts as a user of
// its texture.
TEST(BuildCatalog, OneGeometryModelPerId) {
  // Writes a geometry file with the given number of cubes. The identifier is the same in every
  // file, so the ids "lion" and "zebra" have to come from the file names, with endings such as
  // ".v1.0" cut off.
  auto geo = [](int cubes) {
    std::string list;
    for (int i = 0; i < cubes; ++i) list += i ? ",{}" : "{}";
    return R"({"format_version":"1.12.0","minecraft:geometry":[{"description":{"identifier":"geometry.x"},)"
           R"("bones":[{"name":"body","cubes":[)" +
           list + "]}]}]}";
  };
  const std::string png = testing::makePng(16, 16);
  // The lion files have 1, 3 and 2 cubes, so the second wins whatever its place. The zebra files
  // tie at 2 cubes, and the one archived first is kept; by path order zebra.geo.json would have
  // come first.
  Catalog c = catalogOf({
      {"assets/a/textures/entity/lion.png", png},
      {"assets/b/textures/entity/lion.png", testing::makePng(16, 16, 3)},
      {"assets/a/textures/entity/zebra.png", testing::makePng(16, 16, 4)},
      {"assets/a/geo/entity/lion.geo.json", geo(1)},
      {"assets/b/geckolib/models/entity/lion.geo.json", geo(3)},
      {"assets/a/geo/lion.geo.json", geo(2)},
      {"assets/a/geo/zebra.v1.0.geo.json", geo(2)},
      {"assets/a/geo/zebra.geo.json", geo(2)},
  });
  std::vector<std::string> ids;
  for (const ModelInfo& m : c.Models) ids.push_back(m.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"lion", "zebra"}));
  const ModelInfo* lion = model(c, "lion");
  ASSERT_NE(lion, nullptr);
  EXPECT_EQ(lion->Path, "assets/b/geckolib/models/entity/lion.geo.json");
  // A cube draws six faces: 3 * 6 = 18, against 6 and 12 for the two files that lost.
  EXPECT_EQ(lion->QuadCount, 18);
  EXPECT_EQ(lion->Slots[0].Texture, "assets/b/textures/entity/lion.png");
  EXPECT_EQ(c.Textures.at("assets/b/textures/entity/lion.png").Models, (std::vector<std::string>{"lion"}));
  // The losing lion files lie in namespace a, beside this texture. It must not go on naming a
  // model that no longer draws with it.
  EXPECT_TRUE(c.Textures.at("assets/a/textures/entity/lion.png").Models.empty());
  EXPECT_EQ(model(c, "zebra")->Path, "assets/a/geo/zebra.v1.0.geo.json");
  EXPECT_EQ(c.Textures.at("assets/a/textures/entity/zebra.png").Models, (std::vector<std::string>{"zebra"}));
}

// Pins the JSON down to the order of its fields, so renaming, moving or newly omitting a field
// shows up here. Comparing the dumped text is what makes the order count.
TEST(BuildCatalog, JsonFormKeepsFieldOrderNullsAndOmissions) {
  Catalog c = catalogOf({
      {"assets/n/textures/qon/t.png", testing::makePng(16, 16)},
      {"assets/n/textures/b.png", testing::makePng(4, 4)},
      {"assets/n/textures/a.png", testing::makePng(4, 4, 9)},
      {"assets/n/qon/golem.json", qon({"t.png"}, {})},
      {"assets/n/qon/golem_stone.json", qon({"t.png"}, {})},
  });
  nlohmann::ordered_json j = toJson(c);
  std::vector<std::string> keys;
  for (auto& [k, v] : j.items()) keys.push_back(k);
  // "warning" is not among the keys, because an empty warning is left out. Once it is set below, a
  // new call of toJson writes it; j was made earlier and does not change.
  EXPECT_EQ(keys, (std::vector<std::string>{"fileName", "filePath", "modId", "modName", "version", "authors", "tab",
                                            "kind", "entries", "sizeBytes", "textures", "models"}));
  c.Warning = "careful";
  EXPECT_EQ(toJson(c)["warning"], "careful");
  keys.clear();
  for (auto& [k, v] : j["textures"].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"assets/n/textures/a.png", "assets/n/textures/b.png",
                                            "assets/n/textures/qon/t.png"}));
  // The texture's empty lists are written as null, whereas the bones of a model slot without bones
  // are written as [].
  EXPECT_EQ(j["textures"]["assets/n/textures/a.png"].dump(),
            R"({"path":"assets/n/textures/a.png","name":"a.png","ns":"n","folder":"","w":4,"h":4,"hash":")" +
                c.Textures.at("assets/n/textures/a.png").Hash + R"(","bytes":)" +
                std::to_string(c.Textures.at("assets/n/textures/a.png").Bytes) +
                R"(,"models":null,"codeRefs":null,"jsonRefs":null,"copies":null,"kind":"texture"})");
  // "golem (petrified)golem_stone" sorts before "golemgolem".
  EXPECT_EQ(j["models"][1].dump(),
            R"({"id":"golem","path":"assets/n/qon/golem.json","display":"Golem","category":"prop","format":"qon",)"
            R"("slots":[{"index":0,"texture":"assets/n/textures/qon/t.png","bones":[],"quads":1}],"boneCount":0,)"
            R"("quadCount":1,"stoneId":"golem_stone","humanoid":false,"renderable":true})");
  // Each half of a pair carries just its own link: the variant has stoneOf and no stoneId, the
  // base has it the other way round.
  EXPECT_EQ(j["models"][0]["stoneOf"], "golem");
  EXPECT_FALSE(j["models"][0].contains("stoneId"));
  EXPECT_FALSE(j["models"][0].contains("folder"));
  // An empty catalogue still gives an empty array and an empty object, not null, so a reader can
  // loop over both without a check.
  EXPECT_EQ(toJson(Catalog{})["models"].dump(), "[]");
  EXPECT_EQ(toJson(Catalog{})["textures"].dump(), "{}");
}

TEST(BuildCatalog, EntriesCountFilesNotFolders) {
  Catalog c = catalogOf({{"assets/", ""},
                         {"assets/n/", ""},
                         {"assets/n/textures/", ""},
                         {"assets/n/textures/a.png", testing::makePng(4, 4)},
                         {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}});
  // The PNG and the manifest: a file counts whether or not it has any use for the catalogue, and
  // the three folder entries do not.
  EXPECT_EQ(c.Entries, 2);
}

TEST(BuildCatalog, UnreadableEntriesAreSkipped) {
  std::string image = testing::makeZip(
      {{"assets/n/textures/a.png", testing::makePng(4, 4)}, {"assets/n/textures/b.png", testing::makePng(4, 4, 1)}});
  // Break the CRC of the second entry in the central directory.
  std::size_t second = image.rfind("PK\x01\x02");
  // The last directory header belongs to the second entry, b.png, and its CRC-32 starts 16 bytes
  // in. Flipping one bit is sure to change the value, and the directory stays well formed, so the
  // jar still loads and the fault shows when the entry is read.
  image[second + 16] ^= 1;
  Jar jar;
  ASSERT_TRUE(jar.loadZip(std::make_shared<const std::string>(image), true));
  Catalog c = buildCatalog(jar);
  EXPECT_TRUE(c.Textures.contains("assets/n/textures/a.png"));
  EXPECT_FALSE(c.Textures.contains("assets/n/textures/b.png"));
  // The unreadable entry is missing from the textures but still counts as a file, and the size is
  // that of the whole archive image.
  EXPECT_EQ(c.Entries, 2);
  EXPECT_EQ(c.SizeBytes, static_cast<std::int64_t>(image.size()));
}

// The game's block and item models: one row per block (its variants) and per
// item, named from the language file, with their textures; templates and
// blocks in the hand are no rows of their own.
TEST(BuildCatalog, BlocksAndItems) {
  const std::string png = testing::makePng(16, 16);
  // The stove covers inheritance: stove_on takes front and side from its parent and replaces just
  // the top, so the block as a whole uses three textures. The lost model has a parent that does
  // not exist, and the crate template has no textures at all.
  const Entries entries = {
      {"assets/fd/textures/block/stove_side.png", png},
      {"assets/fd/textures/block/stove_top.png", png},
      {"assets/fd/textures/block/stove_top_on.png", testing::makePng(16, 64)},
      {"assets/fd/textures/block/stove_top_on.png.mcmeta", R"({"animation":{"frametime":8,"interpolate":true}})"},
      {"assets/fd/textures/block/cabinet.png", png},
      {"assets/fd/textures/block/cabinet_glowmask.png", png},
      {"assets/fd/textures/block/stove_top_on_glowmask.png", png},
      {"assets/fd/textures/item/knife.png", png},
      {"assets/fd/textures/item/knife_rusty.png", png},
      {"assets/fd/textures/block/stone_slab.png", png},
      {"assets/fd/blockstates/stove.json",
       R"({"variants":{"facing=north,lit=false":{"model":"fd:block/stove"},"facing=east,lit=false":{"model":"fd:block/stove","y":90},
           "facing=north,lit=true":{"model":"fd:block/stove_on"}}})"},
      {"assets/fd/blockstates/cabinet_stone.json", R"({"variants":{"":{"model":"fd:block/cabinet_stone"}}})"},
      {"assets/fd/blockstates/cabinet.json", R"({"multipart":[{"apply":{"model":"fd:block/cabinet"}}]})"},
      {"assets/fd/models/block/stove.json",
       R"({"parent":"block/orientable","textures":{"front":"fd:block/stove_side","side":"fd:block/stove_side","top":"fd:block/stove_top"}})"},
      {"assets/fd/models/block/stove_on.json",
       R"({"parent":"fd:block/stove","textures":{"top":"fd:block/stove_top_on"}})"},
      {"assets/fd/models/block/cabinet.json", R"({"parent":"block/cube_all","textures":{"all":"fd:block/cabinet"}})"},
      {"assets/fd/models/block/cabinet_stone.json",
       R"({"parent":"block/cube_all","textures":{"all":"fd:block/stone_slab"}})"},
      {"assets/fd/models/block/template_crate.json", R"({"parent":"block/cube_column"})"},
      {"assets/fd/models/block/lost.json", R"({"parent":"fd:block/nowhere","textures":{"all":"fd:block/cabinet"}})"},
      {"assets/fd/models/item/stove.json", R"({"parent":"fd:block/stove"})"},
      {"assets/fd/models/item/knife.json", R"({"parent":"item/handheld","textures":{"layer0":"fd:item/knife"}})"},
      {"assets/fd/lang/en_us.json", R"({"block.fd.stove":"Stove","item.fd.knife":"Flint Knife"})"},
  };
  const Catalog c = catalogOf(entries);
  struct Want {
    const char* id;
    const char* display;
    const char* category;
    const char* draws;
    std::vector<std::string> textures;
  };
  // The display name comes from the language file where it has an entry, as for "Flint Knife", and
  // otherwise from the id, as cabinet_stone becomes "Cabinet Stone".
  const Want wants[] = {
      {"block:fd:stove",
       "Stove",
       "block",
       "fd:block/stove",
       {"assets/fd/textures/block/stove_side.png", "assets/fd/textures/block/stove_top.png",
        "assets/fd/textures/block/stove_top_on.png"}},
      {"block:fd:cabinet", "Cabinet", "block", "fd:block/cabinet", {"assets/fd/textures/block/cabinet.png"}},
      {"block:fd:cabinet_stone",
       "Cabinet Stone",
       "block",
       "fd:block/cabinet_stone",
       {"assets/fd/textures/block/stone_slab.png"}},
      {"item:fd:knife", "Flint Knife", "item", "fd:item/knife", {"assets/fd/textures/item/knife.png"}},
      // Named by no block or item, with textures of its own: drawn by code.
      {"model:fd:block/lost", "Lost", "block", "fd:block/lost", {"assets/fd/textures/block/cabinet.png"}},
  };
  for (const Want& w : wants) {
    const ModelInfo* m = model(c, w.id);
    // Fatal, since the pointer is dereferenced in the checks that follow.
    ASSERT_NE(m, nullptr) << w.id;
    EXPECT_EQ(m->Display, w.display) << w.id;
    EXPECT_EQ(m->Category, w.category) << w.id;
    EXPECT_EQ(m->Format, w.category) << w.id;
    EXPECT_EQ(m->DrawModel, w.draws) << w.id;
    std::vector<std::string> textures;
    for (const ModelSlot& s : m->Slots) textures.push_back(s.Texture);
    // Sorted because the order of the slots is not what is tested here. A texture must still
    // appear once: the stove uses stove_side.png for both front and side.
    std::sort(textures.begin(), textures.end());
    EXPECT_EQ(textures, w.textures) << w.id;
    for (const std::string& t : textures) {
      // The link must hold in both directions. The list may name other models too, as cabinet.png
      // is used by the cabinet and by the lost model, so this looks for the id and does not
      // compare the whole list.
      const auto& users = c.Textures.at(t).Models;
      EXPECT_NE(std::find(users.begin(), users.end(), w.id), users.end()) << t << " lists " << w.id;
    }
  }
  // Three variants of the stove, two models; the stove item is the block in the hand.
  const ModelInfo* stove = model(c, "block:fd:stove");
  ASSERT_EQ(stove->Variants.size(), 3u);
  // Variants are in the order of their state keys, not of the file: "facing=east,lit=false" sorts
  // before "facing=north,lit=false", so the one turned by 90 degrees comes first.
  EXPECT_EQ(stove->Variants[0].Y, 90);
  // The stove item adds nothing to the block model it inherits, so it gets no row, unlike the
  // knife with its own texture.
  EXPECT_EQ(model(c, "item:fd:stove"), nullptr);
  // The template has no textures to show, and the stove model is already covered by the row of its
  // block; neither may appear as a model on its own.
  EXPECT_EQ(model(c, "model:fd:block/template_crate"), nullptr);
  EXPECT_EQ(model(c, "model:fd:block/stove"), nullptr);
  EXPECT_EQ(model(c, "block:fd:cabinet_stone")->StoneOf, "") << "blocks of stone are no petrified twins";
  // The one warning comes from the parent that cannot be found. The model keeps its row because it
  // has a texture of its own.
  ASSERT_EQ(model(c, "model:fd:block/lost")->Warnings.size(), 1u);

  // The JSON the page reads.
  const nlohmann::ordered_json j = toJson(c, "t1", "");
  // j is const, so looking up a key cannot add it, and a missing key must not be read with [].
  // Fields that may be absent are therefore tested with contains.
  const auto& models = j["models"];
  auto row = std::find_if(models.begin(), models.end(), [](const auto& m) { return m["id"] == "block:fd:stove"; });
  ASSERT_NE(row, models.end());
  EXPECT_EQ((*row)["model"], "fd:block/stove");
  // x is written as 0 although the blockstate does not give it. ordered_json keeps its members in
  // sequence, so the comparison covers their order too.
  EXPECT_EQ((*row)["variants"][0], nlohmann::ordered_json({{"model", "fd:block/stove"}, {"x", 0}, {"y", 90}}));
  EXPECT_FALSE(row->contains("warnings"));

  // Animation, glow layer and variants to preview on.
  const auto& textures = j["textures"];
  // The image is 16 wide and 64 high, so it holds 64 / 16 = 4 square frames, numbered 0 to 3. The
  // .mcmeta file lists no frames, so they run in sequence and each takes the frametime of 8.
  EXPECT_EQ(
      textures["assets/fd/textures/block/stove_top_on.png"]["animation"],
      nlohmann::ordered_json::parse(
          R"({"frameWidth":16,"frameHeight":16,"frames":[{"index":0,"time":8},{"index":1,"time":8},{"index":2,"time":8},{"index":3,"time":8}],"frametime":8,"interpolate":true})"));
  // The same kind of texture without a .mcmeta file beside it carries no animation field.
  EXPECT_FALSE(textures["assets/fd/textures/block/stove_top.png"].contains("animation"));
  EXPECT_EQ(textures["assets/fd/textures/block/cabinet.png"]["glow"], "assets/fd/textures/block/cabinet_glowmask.png");
  // A glow layer of one frame's size over an animated base.
  EXPECT_EQ(textures["assets/fd/textures/block/stove_top_on.png"]["glow"],
            "assets/fd/textures/block/stove_top_on_glowmask.png");
  // No model draws knife_rusty.png, but its name extends that of knife.png, so it can be previewed
  // on the knife. knife.png is drawn by that item itself and needs no such hint.
  EXPECT_EQ(textures["assets/fd/textures/item/knife_rusty.png"]["previewOn"],
            nlohmann::ordered_json({"item:fd:knife"}));
  EXPECT_FALSE(textures["assets/fd/textures/item/knife.png"].contains("previewOn"));
}

}  // namespace
}  // namespace pelterra

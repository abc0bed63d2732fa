/*
 * Checks how model documents become catalogue models: a texture reference is resolved to a path, a
 * qon document is read into one slot per texture, and a geo document into one model or one per
 * geometry. Most tests are tables of cases run through a single loop, with a small catalogue built
 * by withTextures and the case's text attached to a failure. ASSERT macros come before a result is
 * dereferenced or indexed, since a failed ASSERT leaves the test while a failed EXPECT goes on.
 * The humanoid tests draw boxes or read geometry from the corpus directory, because the outcome
 * depends on where the parts stand as well as on bone names.
 */
#include "opening/models.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "files/helpers.h"

namespace pelterra {
namespace {

// A catalogue that knows the given texture paths.
Catalog withTextures(const std::vector<std::string>& paths) {
  // Only the fields taken from the path are filled. For "assets/mymod/textures/qon/dragon.png"
  // they are Name "dragon.png", Namespace "mymod" and Folder "qon".
  Catalog c;
  for (const std::string& p : paths) {
    TexInfo t;
    t.Path = p;
    // Paths must contain at least two slashes, as "assets/<namespace>/..." does, for the namespace
    // below to be cut out correctly.
    std::size_t slash = p.rfind('/');
    t.Name = p.substr(slash + 1);
    std::size_t ns = p.find('/') + 1;
    t.Namespace = p.substr(ns, p.find('/', ns) - ns);
    // The first "/textures/" counts, so "assets/mymod/textures/qon/textures/entity/dragon.png"
    // gets the Folder "qon/textures/entity".
    std::size_t folderStart = p.find("/textures/");
    // 10 is the length of "/textures/". For a file directly in textures, folderStart + 10 is one
    // past the last slash, so the test fails, Folder is left alone and the unsigned length below
    // cannot wrap around.
    if (folderStart != std::string::npos && folderStart + 10 < slash)
      t.Folder = p.substr(folderStart + 10, slash - folderStart - 10);
    c.Textures[p] = t;
  }
  return c;
}

std::string numbers(std::size_t n, double first = 0) {
  std::string s = "[";
  // Lays out records of 24 numbers whose first number is the bone index. With n = 50 and first = 1
  // the index stands at positions 0, 24 and 48: two whole records and two numbers left over.
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ",";
    // std::to_string writes a double with six decimals, so a bone index of 1 appears in the
    // document as 1.000000.
    s += i % 24 == 0 ? std::to_string(first) : "0.5";
  }
  return s + "]";
}

TEST(ResolveTex, TriesEachPlaceInTurn) {
  const std::string root = "assets/mymod";
  struct Case {
    std::vector<std::string> textures;
    const char* ref;
    const char* want;
  };
  // The rows follow the order of the search. A bare name is tried under textures/qon, then
  // textures, then the root itself, then by file name anywhere in the root's namespace, where the
  // lowest path wins ("entity/a" although "entity/b" is listed first). A reference with a
  // namespace tries that namespace first. A miss still yields the path under textures/qon, and a
  // bare name is not taken from another namespace.
  const Case cases[] = {
      {{"assets/mymod/textures/qon/dragon.png", "assets/mymod/textures/dragon.png"},
       "dragon.png",
       "assets/mymod/textures/qon/dragon.png"},
      {{"assets/mymod/textures/dragon.png", "assets/mymod/dragon.png"},
       "dragon.png",
       "assets/mymod/textures/dragon.png"},
      {{"assets/mymod/dragon.png"}, "dragon.png", "assets/mymod/dragon.png"},
      {{"assets/mymod/textures/entity/b/dragon.png", "assets/mymod/textures/entity/a/dragon.png",
        "assets/other/textures/dragon.png"},
       "dragon.png",
       "assets/mymod/textures/entity/a/dragon.png"},
      {{}, "dragon.png", "assets/mymod/textures/qon/dragon.png"},
      {{"assets/other/textures/dragon.png"}, "dragon.png", "assets/mymod/textures/qon/dragon.png"},
      {{"assets/mymod/textures/entity/dragon.png", "assets/mymod/textures/qon/textures/entity/dragon.png"},
       "mymod:textures/entity/dragon.png",
       "assets/mymod/textures/entity/dragon.png"},
      {{"assets/mymod/textures/qon/textures/entity/dragon.png"},
       "mymod:textures/entity/dragon.png",
       "assets/mymod/textures/qon/textures/entity/dragon.png"},
      {{"assets/bbs/textures/skins/hero.png"}, "bbs:textures/skins/hero.png", "assets/bbs/textures/skins/hero.png"},
      {{"assets/mymod/textures/x/hero.png"}, "other:skins/hero.png", "assets/mymod/textures/x/hero.png"},
      {{"assets/mymod/textures/a/hero.png"}, "sub/hero.png", "assets/mymod/textures/a/hero.png"},
  };
  for (const Case& k : cases) {
    Catalog c = withTextures(k.textures);
    EXPECT_EQ(resolveTex(c, root, k.ref), k.want) << k.ref;
  }
}

TEST(ParseQonModel, SlotsQuadsAndBones) {
  // missing.png is left out of the catalogue on purpose: the third slot must then carry the
  // fallback path instead of being dropped.
  Catalog c = withTextures({"assets/mymod/textures/qon/dragon.png", "assets/mymod/textures/qon/wing.png"});
  std::string doc =
      R"({"tex":["dragon.png","wing.png","missing.png"],
    "bones":[{"n":"body","p":-1,"o":[0,0,0],"r":[0,0,0]},{"n":"wing"},{"n":"tail"}],
    "quads":{"0":)" +
      numbers(50, 1) +
      R"(,"1":[7,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 2.9,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
                               1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],
             "7":[0], "x":"ignored"},
    "rest":"whatever"})";
  auto m = parseQonModel(c, "assets/mymod/qon/dragon.json", doc);
  // "x" maps to a text: quads must be lists of numbers.
  EXPECT_FALSE(m);
  // The 13 characters replaced are exactly the member "x":"ignored", so the JSON around it stays
  // valid. If the text above changes, find must still hit, because replace throws when it is given
  // npos as position.
  doc.replace(doc.find(R"("x":"ignored")"), 13, R"("x":[1])");
  m = parseQonModel(c, "assets/mymod/qon/dragon.json", doc);
  // The key "x" is no slot number, yet a list of numbers under it is accepted. A bad value under
  // such a key spoils the document, while a good one is ignored.
  ASSERT_TRUE(m);
  EXPECT_EQ(m->ID, "dragon");
  EXPECT_EQ(m->Path, "assets/mymod/qon/dragon.json");
  EXPECT_EQ(m->Format, "qon");
  EXPECT_EQ(m->BoneCount, 3);
  EXPECT_TRUE(m->Renderable);
  ASSERT_EQ(m->Slots.size(), 3u);
  EXPECT_EQ(m->Slots[0].Quads, 2);  // 50 numbers: two whole records
  EXPECT_EQ(m->Slots[0].Bones, (std::vector<std::string>{"wing"}));
  // The four records start with 7, 2.9, 1 and 2. A fractional index is cut to a whole one, so 2.9
  // means bone 2, "tail", which is listed once although two records use it. The record with index
  // 7 still counts as a quad.
  EXPECT_EQ(m->Slots[1].Quads, 4);
  EXPECT_EQ(m->Slots[1].Bones, (std::vector<std::string>{"tail", "wing"}));  // index 7 is no bone
  EXPECT_EQ(m->Slots[2].Quads, 0);                                           // no key "2": still a slot
  EXPECT_TRUE(m->Slots[2].Bones.empty());
  EXPECT_EQ(m->Slots[0].Texture, "assets/mymod/textures/qon/dragon.png");
  EXPECT_EQ(m->Slots[1].Texture, "assets/mymod/textures/qon/wing.png");
  EXPECT_EQ(m->Slots[2].Texture, "assets/mymod/textures/qon/missing.png");
  // 2 + 4 + 0. The list under "7" adds nothing, as there are only three textures and so only slots
  // 0 to 2.
  EXPECT_EQ(m->QuadCount, 6);
  EXPECT_EQ(m->Category, "prop");
}

TEST(ParseQonModel, WhatIsNotAModel) {
  // An empty catalogue is enough here: a texture that is not found does not stop a qon document
  // from being a model, as the two accepted documents at the end show.
  Catalog c;
  const char* cases[] = {
      R"({"tex":[],"quads":{}})",
      R"({"tex":["a.png"]})",
      R"({"tex":["a.png"],"quads":null})",
      R"({"tex":["a.png"],"quads":{"0":["1"]}})",
      R"({"tex":["a.png"],"quads":[]})",
      R"({"tex":"a.png","quads":{}})",
      R"({"tex":[1],"quads":{}})",
      R"({"tex":["a.png"],"bones":[{"n":5}],"quads":{}})",
      R"({"tex":["a.png"],"bones":"x","quads":{}})",
      R"({"tex":["a.png"],"quads":{}, broken)",
      R"(["tex","quads"])",
      R"({"tex ":["a.png"],"quads":{}})",  // the byte test needs "tex" with its quotes
      R"({"parent":"item/generated","textures":{"layer0":"mymod:item/ruby"}})",
  };
  // Each document breaks one condition: a non-empty list of texture names, an object of quads,
  // lists holding only numbers, text for bone names, valid JSON to the end. A fault anywhere
  // rejects the whole document; no part of it is kept.
  for (const char* doc : cases) EXPECT_FALSE(parseQonModel(c, "assets/n/qon/a.json", doc)) << doc;
  // The smallest model: one texture and an empty quads object. It shows that the rejections above
  // come from the fault in each document and not from the path or the empty catalogue.
  EXPECT_TRUE(parseQonModel(c, "assets/n/qon/a.json", R"({"tex":["a.png"],"quads":{}})"));
  // Null is accepted for the bones and for one slot's list, while null for the whole quads member
  // is refused above.
  EXPECT_TRUE(parseQonModel(c, "assets/n/qon/a.json", R"({"tex":["a.png"],"bones":null,"quads":{"0":null}})"));
}

TEST(ParseQonModel, DocumentsReadAsDecodedObjects) {
  // Of equal keys the last one counts; nulls read as empty; nesting that the
  // reader does not look at is skipped whatever it holds.
  Catalog c;
  // Two whole records and one number over. The first belongs to bone 1; the null that opens the
  // second reads as 0, so it belongs to bone 0. With bones x and y the slot therefore lists y
  // before x, the order of first use, and the trailing 1.5e0 makes no third quad.
  const std::string records = R"([1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
                                  null,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 1.5e0])";
  struct Case {
    std::string doc;
    bool model;
    // Its length is compared with BoneCount. A null entry in the bones list counts as a bone, so
    // [null, {...}] gives two.
    std::vector<std::string> bones;      // of the model
    std::vector<std::string> slotBones;  // of slot 0
    int quads = 0;                       // of slot 0
  };
  // Equal keys come in pairs of rows with the order swapped: a bad value followed by a good one is
  // a model, the reverse is not. A later list also replaces the earlier one instead of adding to
  // it, so "0":[0] followed by the two records gives 2 quads. In the last row, text after the
  // closing brace rejects the document.
  const Case cases[] = {
      {R"({"tex":[1],"tex":["a.png"],"quads":{}})", true},
      {R"({"tex":["a.png"],"tex":[1],"quads":{}})", false},
      {R"({"tex":["a.png"],"tex":null,"quads":{}})", false},
      {R"({"tex":["a.png"],"quads":[],"quads":{}})", true},
      {R"({"tex":["a.png"],"quads":{},"quads":null})", false},
      {R"({"tex":["a.png"],"quads":{"0":"x","0":[1]}})", true},
      {R"({"tex":["a.png"],"quads":{"0":[1],"0":"x"}})", false},
      {R"({"tex":["a.png"],"quads":{"0":[1,[2]]}})", false},
      {R"({"tex":["a.png"],"bones":"x","bones":[{"n":"a"}],"quads":{}})", true, {"a"}},
      {R"({"tex":["a.png"],"bones":[{"n":5,"n":"body"}],"quads":{}})", true, {"body"}},
      {R"({"tex":["a.png"],"bones":[{"n":"body","n":null}],"quads":{}})", true, {""}},
      {R"({"tex":["a.png"],"bones":[{"n":"body","n":["x"]}],"quads":{}})", false},
      {R"({"tex":["a.png"],"bones":[null,{"p":{"n":5},"n":"b"}],"quads":{}})", true, {"", "b"}},
      {R"({"tex":["a.png"],"bones":[7],"quads":{}})", false},
      {R"({"tex":["a.png"],"bones":[{"n":"x"},{"n":"y"}],"quads":{"0":)" + records + R"(},"rest":{"q":[[1],{}]}})",
       true,
       {"x", "y"},
       {"y", "x"},
       2},
      {R"({"tex":["a.png"],"bones":[{"n":"x"},{"n":"y"}],"quads":{"0":[0],"0":)" + records + "}}",
       true,
       {"x", "y"},
       {"y", "x"},
       2},
      {R"({"tex":["a.png"],"quads":{}} {})", false},
  };
  for (const Case& k : cases) {
    auto m = parseQonModel(c, "assets/n/qon/a.json", k.doc);
    // Must be an ASSERT: the lines below dereference m on the strength of k.model alone having
    // matched.
    ASSERT_EQ(m.has_value(), k.model) << k.doc;
    if (!m) continue;
    EXPECT_EQ(m->BoneCount, static_cast<int>(k.bones.size())) << k.doc;
    // Every accepted document names a single texture, hence one slot, even where its quads object
    // is empty.
    ASSERT_EQ(m->Slots.size(), 1u) << k.doc;
    EXPECT_EQ(m->Slots[0].Bones, k.slotBones) << k.doc;
    EXPECT_EQ(m->Slots[0].Quads, k.quads) << k.doc;
  }
}

TEST(ParseQonModel, HumanoidAndCategory) {
  Catalog c;
  // The golem rows depend on the id: golem and golem_stone are expected to be creatures, golem_red
  // a prop, all with this entry in place.
  c.Lang.set("entity.mymod.golem", "Golem");
  using testing::BoxCorners;
  // A quadruped's parts: the head in front of a horizontal body, legs under
  // its ends.
  const BoxCorners snout{{-4, 10, -16}, {4, 18, -8}}, trunk{{-5, 10, -8}, {5, 18, 10}};
  // Both legs reach from the ground to y = 10, the underside of the trunk, one at each end of it.
  const BoxCorners frontLeg{{1, 0, -8}, {5, 10, -4}}, hindLeg{{1, 0, 6}, {5, 10, 10}};
  const BoxCorners head = testing::kPlayerHead, body = testing::kPlayerBody, arm = testing::kPlayerArm,
                   leg = testing::kPlayerLeg;
  struct Case {
    const char* id;
    std::vector<std::pair<std::string, BoxCorners>> bones;  // no boxes: no quads at all
    bool humanoid;
    const char* category;
  };
  // Name and place must both fit. Case does not matter, and "FOREHEAD", "chest" and "forearm" pass
  // while "bighead" and "armor" do not. A well-named bone in the wrong place fails too: "arm"
  // drawn where a leg goes, or "leg" where an arm goes. Legs may be absent altogether. The
  // s02_ruins row shows that a scene id decides the category even when the figure is humanoid.
  const Case cases[] = {
      {"knight", {{"Head", head}, {"Body", body}, {"LeftArm", arm}, {"LeftLeg", leg}}, true, "character"},
      {"knight", {{"FOREHEAD", head}, {"chest", body}, {"forearm", arm}}, true, "character"},
      {"knight", {{"HeadBand", head}, {"torso", body}, {"ARMS", arm}}, true, "character"},
      {"knight", {{"bighead", head}, {"body", body}}, false, "prop"},
      {"knight", {{"head", head}, {"body", body}, {"armor", arm}}, false, "prop"},
      {"knight", {{"head", head}, {"body", body}, {"arm", leg}}, false, "prop"},
      {"knight", {{"head", head}, {"body", body}, {"arm", arm}, {"leg", arm}}, false, "prop"},
      {"golem", {{"head", snout}, {"body", trunk}, {"rightArm", frontLeg}, {"rightLeg", hindLeg}}, false, "creature"},
      {"s02_ruins", {{"head", head}, {"body", body}, {"arm", arm}}, true, "scene"},
      {"red_monster", {{"body", body}}, false, "creature"},
      {"Monster", {{"body", body}}, false, "prop"},
      {"seagull_2", {{"body", body}}, false, "creature"},
      {"golem_stone", {{"body", body}}, false, "creature"},
      {"golem_red", {{"body", body}}, false, "prop"},
  };
  for (const Case& k : cases) {
    std::string bones = "[";
    std::vector<BoxCorners> boxes;
    for (const auto& [name, box] : k.bones) {
      // Runs before the push_back below, so boxes is empty for the first bone only and the comma
      // is left out just there. Adding both in one pass keeps name i and box i at the same index.
      bones += (boxes.empty() ? "{\"n\":\"" : ",{\"n\":\"") + name + "\"}";
      boxes.push_back(box);
    }
    std::string doc =
        R"({"tex":["a.png"],"bones":)" + bones + R"(],"quads":{"0":[)" + testing::boxRecords(boxes) + "]}}";
    auto m = parseQonModel(c, std::string("assets/mymod/qon/") + k.id + ".json", doc);
    ASSERT_TRUE(m) << k.id;
    // Several rows share the id "knight", so the first bone's name is added to help tell which one
    // failed.
    EXPECT_EQ(m->Humanoid, k.humanoid) << k.id << " " << k.bones.front().first;
    EXPECT_EQ(m->Category, k.category) << k.id;
  }
  // Names alone, with nothing drawn, make no player.
  auto named = parseQonModel(c, "assets/mymod/qon/knight.json",
                             R"({"tex":["a.png"],"bones":[{"n":"Head"},{"n":"Body"},{"n":"LeftArm"}],"quads":{}})");
  ASSERT_TRUE(named);
  EXPECT_FALSE(named->Humanoid);
}

TEST(ParseGeoModel, TextureChoiceAndCounts) {
  // The first geometry holds 3 bones with 0, 2 and 1 cubes, which makes 3 * 6 = 18 quads. Both
  // bones named body count towards BoneCount, but the slot lists the name once and leaves out
  // root, which has no cubes. The second geometry adds nothing to the result.
  const std::string doc = R"({"format_version":"1.12.0","minecraft:geometry":[
    {"description":{},"bones":[{"name":"root"},{"name":"body","cubes":[{},{}]},{"name":"body","cubes":[{}]}]},
    {"bones":[{"name":"ignored","cubes":[{}]}]}]})";
  {
    // Three textures share the file name. The one under entity/ is preferred to the one under
    // block/, and the other namespace is not considered.
    Catalog c = withTextures({"assets/mymod/textures/block/dragon.png", "assets/mymod/textures/entity/dragon.png",
                              "assets/other/textures/entity/dragon.png"});
    auto m = parseGeoModel(c, "mymod", "assets/mymod/geo/dragon.geo.json", doc);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->ID, "dragon");
    EXPECT_EQ(m->Format, "geo");
    EXPECT_EQ(m->Category, "creature");
    EXPECT_EQ(m->BoneCount, 3);
    EXPECT_EQ(m->QuadCount, 18);
    ASSERT_EQ(m->Slots.size(), 1u);
    EXPECT_EQ(m->Slots[0].Texture, "assets/mymod/textures/entity/dragon.png");
    EXPECT_EQ(m->Slots[0].Bones, (std::vector<std::string>{"body"}));
    EXPECT_EQ(m->Slots[0].Quads, 18);
  }
  {
    // Without a texture under entity/, the same name in another folder of the namespace is taken.
    Catalog c = withTextures({"assets/mymod/textures/block/dragon.png"});
    auto m = parseGeoModel(c, "mymod", "assets/mymod/geo/dragon.geo.json", doc);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Slots[0].Texture, "assets/mymod/textures/block/dragon.png");
  }
  {
    // Neither candidate fits: one is in another namespace, the other only begins with the model's
    // name. Unlike a qon document, a geo document without a texture gives no model.
    Catalog c = withTextures({"assets/other/textures/entity/dragon.png", "assets/mymod/textures/entity/dragonx.png"});
    EXPECT_FALSE(parseGeoModel(c, "mymod", "assets/mymod/geo/dragon.geo.json", doc));
  }
}

// Mods keep the variants of a creature in a folder named after it
// ("entity/tortoise/green.png"), and name geometries and files in several
// ways; each still finds its texture.
TEST(ParseGeoModels, TextureNamedOrFoldedAfterTheModel) {
  struct Case {
    const char* what;
    std::vector<std::string> textures;
    std::string path;
    std::string identifier;
    std::string id;       // empty: no model
    std::string texture;  // of its slot
  };
  // The id always comes from the file name and the identifier only helps to find a texture:
  // moth_model keeps its id although it is drawn with moth.png. For
  // "geometry.sf.dragonfly.v1.2:geometry.insect" the parent after the colon, the version and the
  // leading "geometry." go, and the remaining "sf.dragonfly" matches sf_dragonfly.png with an
  // underscore for the dot.
  const Case cases[] = {
      {"variants in a folder of the model's name, path order",
       {"assets/m/textures/entity/tortoise/green.png", "assets/m/textures/entity/tortoise/black.png"},
       "assets/m/geo/entity/tortoise.geo.json",
       "geometry.sf_nba.tortoise",
       "tortoise",
       "assets/m/textures/entity/tortoise/black.png"},
      {"a folder under entity/ before another",
       {"assets/m/textures/block/lizard/a.png", "assets/m/textures/entity/lizard/brown.png"},
       "assets/m/geo/lizard.geo.json",
       "geometry.unknown",
       "lizard",
       "assets/m/textures/entity/lizard/brown.png"},
      {"a texture of the name before a folder of it",
       {"assets/m/textures/entity/bird/finch.png", "assets/m/textures/item/bird.png"},
       "assets/m/geo/bird.geo.json",
       "geometry.bird",
       "bird",
       "assets/m/textures/item/bird.png"},
      {"the identifier's last part",
       {"assets/m/textures/entity/moth.png"},
       "assets/m/geo/moth_model.geo.json",
       "geometry.sf_nba.moth",
       "moth_model",
       "assets/m/textures/entity/moth.png"},
      {"the identifier in full, its parent and version aside",
       {"assets/m/textures/entity/sf_dragonfly.png"},
       "assets/m/geo/df.geo.json",
       "geometry.sf.dragonfly.v1.2:geometry.insect",
       "df",
       "assets/m/textures/entity/sf_dragonfly.png"},
      {"a file name with a version part",
       {"assets/m/textures/entity/butterfly.png"},
       "assets/m/geo/butterfly.v1.0.geo.json",
       "geometry.x",
       "butterfly",
       "assets/m/textures/entity/butterfly.png"},
      {"another namespace's folder does not count",
       {"assets/o/textures/entity/tortoise/green.png"},
       "assets/m/geo/tortoise.geo.json",
       "geometry.tortoise",
       "",
       ""},
      {"a folder that only begins with the name does not count",
       {"assets/m/textures/entity/tortoises/green.png"},
       "assets/m/geo/tortoise.geo.json",
       "geometry.tortoise",
       "",
       ""},
  };
  for (const Case& k : cases) {
    Catalog c = withTextures(k.textures);
    // Every document has one bone with one cube, 6 quads, so the rows differ only in file path,
    // identifier and available textures.
    const std::string doc = R"({"format_version":"1.12.0","minecraft:geometry":[{"description":{"identifier":")" +
                            k.identifier + R"("},"bones":[{"name":"body","cubes":[{}]}]}]})";
    std::vector<ModelInfo> models = parseGeoModels(c, "m", k.path, doc);
    if (k.id.empty()) {
      EXPECT_TRUE(models.empty()) << k.what;
      continue;
    }
    ASSERT_EQ(models.size(), 1u) << k.what;
    EXPECT_EQ(models[0].ID, k.id) << k.what;
    ASSERT_EQ(models[0].Slots.size(), 1u) << k.what;
    EXPECT_EQ(models[0].Slots[0].Texture, k.texture) << k.what;
    EXPECT_EQ(models[0].QuadCount, 6) << k.what;
  }
}

// The older form (geometries as members named by their identifiers), several
// geometries in one file and geometries that take their parent's bones.
TEST(ParseGeoModels, EveryGeometryOfAFileByItsIdentifier) {
  // One expected model; the lists are compared in order, so the rows must follow the order in
  // which the geometries stand in the document.
  struct Expect {
    std::string id, geometry, texture;
    int bones, quads;
    std::vector<std::string> slotBones;
  };
  struct Case {
    const char* what;
    std::string doc;
    std::vector<Expect> models;
  };
  const std::string t = "assets/m/textures/entity/";
  // Parent bones come first. A child's bone of the same name takes the parent's place, and new
  // ones are appended: bird_baby gets body (2 cubes), its own wing (1) and beak (1), 4 * 6 = 24
  // quads. In the loop each of the two geometries takes the other's bone once, so bird lists b
  // before a. In the list of seven geometries only four become models; bird.v2 adds none although
  // it has a cube, since without its version it has the name of bird.
  const Case cases[] = {
      {"older form: the member is the geometry, its key the identifier",
       R"({"format_version":"1.8.0","debug":true,"geometry.bird.v1.8":{"texturewidth":32,
           "description":{"identifier":"geometry.other"},
           "bones":[{"name":"body","cubes":[{},{}]},{"name":"wing","parent":"body"}]}})",
       {{"bird", "geometry.bird.v1.8", t + "bird.png", 2, 12, {"body"}}}},
      {"older form: a child takes its parent's bones, its own replacing those of their names",
       R"({"format_version":"1.8.0",
           "geometry.bird":{"bones":[{"name":"body","cubes":[{},{}]},{"name":"wing"}]},
           "geometry.bird_baby:geometry.bird":{"bones":[{"name":"wing","cubes":[{}]},{"name":"beak","cubes":[{}]}]}})",
       {{"bird", "geometry.bird", t + "bird.png", 2, 12, {"body"}},
        {"bird_baby", "geometry.bird_baby:geometry.bird", t + "bird_baby.png", 3, 24, {"body", "wing", "beak"}}}},
      {"a list of geometries: one model each, on its own texture, that of the name it adds to, or the file's",
       R"({"format_version":"1.12.0","minecraft:geometry":[
           {"description":{"identifier":"geometry.bird"},"bones":[{"name":"body","cubes":[{}]}]},
           {"description":{"identifier":"geometry.bird.v2"},"bones":[{"name":"x","cubes":[{}]}]},
           {"description":{"identifier":"geometry.parrot"},"bones":[{"name":"root"},{"name":"tail","cubes":[{},{}]}]},
           {"description":{"identifier":"geometry.bird_baby"},"bones":[{"name":"body","cubes":[{}]}]},
           {"description":{"identifier":"geometry.bird_baby_wing_left"},"bones":[{"name":"w","cubes":[{}]}]},
           {"description":{"identifier":"geometry.parrot"},"bones":[]},
           {"description":{},"bones":[]}]})",
       {{"bird", "", t + "bird.png", 1, 6, {"body"}},
        {"parrot", "geometry.parrot", t + "bird.png", 2, 12, {"tail"}},
        {"bird_baby", "geometry.bird_baby", t + "bird_baby.png", 1, 6, {"body"}},
        {"bird_baby_wing_left", "geometry.bird_baby_wing_left", t + "bird_baby.png", 1, 6, {"w"}}}},
      {"a parent loop or a parent not in the file ends the chain",
       R"({"minecraft:geometry":[
           {"description":{"identifier":"geometry.bird:geometry.bird_baby"},"bones":[{"name":"a","cubes":[{}]}]},
           {"description":{"identifier":"geometry.bird_baby:geometry.bird"},"bones":[{"name":"b","cubes":[{}]}]},
           {"description":{"identifier":"geometry.parrot:geometry.humanoid"},"bones":[{"name":"c","cubes":[{}]}]}]})",
       {{"bird", "geometry.bird:geometry.bird_baby", t + "bird.png", 2, 12, {"b", "a"}},
        {"bird_baby", "geometry.bird_baby:geometry.bird", t + "bird_baby.png", 2, 12, {"a", "b"}},
        {"parrot", "geometry.parrot:geometry.humanoid", t + "bird.png", 1, 6, {"c"}}}},
  };
  for (const Case& k : cases) {
    // Only these two textures exist. parrot therefore falls back to bird.png, the file's own, and
    // bird_baby_wing_left takes bird_baby.png, the longer of the two names it extends.
    Catalog c = withTextures({t + "bird.png", t + "bird_baby.png"});
    std::vector<ModelInfo> models = parseGeoModels(c, "m", "assets/m/geo/bird.geo.json", k.doc);
    // Equal sizes are required before the loop, which uses the same index in both lists.
    ASSERT_EQ(models.size(), k.models.size()) << k.what;
    for (std::size_t i = 0; i < models.size(); ++i) {
      const Expect& e = k.models[i];
      const ModelInfo& m = models[i];
      EXPECT_EQ(m.ID, e.id) << k.what;
      EXPECT_EQ(m.Path, "assets/m/geo/bird.geo.json") << k.what;
      EXPECT_EQ(m.Geometry, e.geometry) << k.what << " " << e.id;
      EXPECT_EQ(m.BoneCount, e.bones) << k.what << " " << e.id;
      EXPECT_EQ(m.QuadCount, e.quads) << k.what << " " << e.id;
      ASSERT_EQ(m.Slots.size(), 1u);
      EXPECT_EQ(m.Slots[0].Texture, e.texture) << k.what << " " << e.id;
      EXPECT_EQ(m.Slots[0].Bones, e.slotBones) << k.what << " " << e.id;
    }
  }
}

TEST(ParseGeoModel, UndecodableDocumentsStillGiveAModel) {
  Catalog c = withTextures({"assets/m/textures/entity/x.png"});
  const char* docs[] = {
      "not json",
      R"({"minecraft:geometry":[]})",
      R"({"minecraft:geometry":"x"})",
      R"({"minecraft:geometry":[{"bones":[{"name":"head","cubes":[{}]}]},{"bones":7}]})",
      R"({"minecraft:geometry":[{"bones":[{"name":1}]}]})",
  };
  // The texture is found from the file name alone, so a model comes back even when nothing can be
  // read from the bytes; it just has no bones or quads. In the fourth document the first geometry
  // is sound, but the wrong type in the second empties the result for both.
  for (const char* d : docs) {
    auto m = parseGeoModel(c, "m", "assets/m/geo/x.geo.json", d);
    ASSERT_TRUE(m) << d;
    EXPECT_EQ(m->BoneCount, 0) << d;
    EXPECT_EQ(m->QuadCount, 0) << d;
    EXPECT_TRUE(m->Slots[0].Bones.empty()) << d;
  }
}

TEST(ParseGeoModel, DocumentsReadAsDecodedObjects) {
  // Of equal keys the last one counts; every geometry is checked, only the
  // first one is counted.
  Catalog c = withTextures({"assets/m/textures/entity/x.png"});
  struct Case {
    const char* doc;
    int bones;
    int quads;
    std::vector<std::string> slotBones;
  };
  // A wrong type that a later equal key replaces does no harm, while one that stands last clears
  // all counts, even in a second geometry that would not have been counted. Null for bones or
  // cubes reads as an empty list. The elements of cubes are counted whatever they are: [1], an
  // object and null make 3 cubes and 18 quads, and the null bone beside them makes the bone count
  // 2.
  const Case cases[] = {
      {R"({"minecraft:geometry":"x","minecraft:geometry":[{"bones":[{"name":"a","cubes":[{}]}]}]})", 1, 6, {"a"}},
      {R"({"minecraft:geometry":[{"bones":[{"name":"a","cubes":[{}]}]}],"minecraft:geometry":7})", 0, 0, {}},
      {R"({"minecraft:geometry":[{"bones":7,"bones":[{"name":"a","cubes":[1,2]}]}]})", 1, 12, {"a"}},
      {R"({"minecraft:geometry":[{"bones":[{"name":"a","name":1}]}]})", 0, 0, {}},
      {R"({"minecraft:geometry":[{"bones":[{"name":1,"name":"a","cubes":"x","cubes":[{}]}]}]})", 1, 6, {"a"}},
      {R"({"minecraft:geometry":[{"bones":[{"name":"a","cubes":[{}],"cubes":null}]}]})", 1, 0, {}},
      {R"({"minecraft:geometry":[null,{"bones":[{"name":"b","cubes":[{}]}]}]})", 0, 0, {}},
      {R"({"minecraft:geometry":[{"bones":[null,{"name":"a","cubes":[[1],{"c":[2]},null]}]},{"bones":null}]})",
       2,
       18,
       {"a"}},
      {R"({"minecraft:geometry":[{"bones":[{"name":"a","cubes":[{}]}]},[]]})", 0, 0, {}},
      {R"({"minecraft:geometry":[{"bones":[{"name":"a","cubes":[{}]}]},{"bones":[{"cubes":{}}]}]})", 0, 0, {}},
      {R"({"minecraft:geometry":null})", 0, 0, {}},
  };
  for (const Case& k : cases) {
    auto m = parseGeoModel(c, "m", "assets/m/geo/x.geo.json", k.doc);
    ASSERT_TRUE(m) << k.doc;
    EXPECT_EQ(m->BoneCount, k.bones) << k.doc;
    EXPECT_EQ(m->QuadCount, k.quads) << k.doc;
    EXPECT_EQ(m->Slots[0].Bones, k.slotBones) << k.doc;
  }
}

// Gives a geometry bone, and its parent link, the new names of `rename`.
void renameBone(nlohmann::json& bone, const std::map<std::string, std::string>& rename) {
  // The parent link is renamed along with the name; otherwise the children of a renamed bone would
  // point to a bone that no longer exists and lose its turns.
  for (const char* key : {"name", "parent"}) {
    // Checked first because operator[] on a non-const object would insert the missing key as null,
    // and get<std::string> throws on a value that is not text.
    if (!bone.contains(key) || !bone[key].is_string()) continue;
    auto it = rename.find(bone[key].get<std::string>());
    if (it != rename.end()) bone[key] = it->second;
  }
}

// Real geometry: a model is a character when its parts stand as a player's,
// at rest or as the file poses them, whatever its bones are called.
TEST(ParseGeoModel, HumanoidWhenThePartsStandAsAPlayers) {
  const std::string root = testing::corpusDir().string() + "/";
  const std::string gecko = "mods/geckolib-neoforge-1.20.4/resources/assets/geckolib/geo/entity/";
  auto file = [&](const std::string& path) { return testing::readFile(root + path); };
  // A geometry of the bundle of legacy geometries, its bones renamed.
  auto legacy = [&](const char* key, std::map<std::string, std::string> rename) {
    // In this bundle each geometry is a member under its own identifier, so key must match the
    // member's name exactly.
    nlohmann::json all = nlohmann::json::parse(file("geo/bedrock-samples/models/mobs.json"));
    nlohmann::json bones = all[key]["bones"];
    for (auto& b : bones) renameBone(b, rename);
    // Wraps the bones as the only geometry of a document in the newer form. The nested braces
    // matter: the inner two make an object with the member bones and the third puts it in a list,
    // which the reader expects under this key.
    return nlohmann::json{{"minecraft:geometry", {{{"bones", bones}}}}}.dump();
  };
  auto renamed = [&](const std::string& path, std::map<std::string, std::string> rename) {
    nlohmann::json doc = nlohmann::json::parse(file(path));
    // Only the first geometry is renamed, the one that parseGeoModel counts.
    for (auto& b : doc["minecraft:geometry"][0]["bones"]) renameBone(b, rename);
    return doc.dump();
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool humanoid;
  };
  // The rows that expect false carry the names of a player's limbs on animals, or have bones whose
  // names merely resemble them, so names alone cannot make a character. The gremlin passes because
  // it stands upright at rest, although its posed form is hunched.
  const Case cases[] = {
      {"the player", file("geo/bedrock-samples/models/entity/humanoid.custom.geo.json"), true},
      {"a player-like GeckoLib entity", file("geo/geckolib-1.16/assets/geckolib3/geo/extendedrendererentity.geo.json"),
       true},
      {"the armor stand", file("geo/bedrock-samples/models/entity/armor_stand.geo.json"), true},
      {"a hunched biped, upright at rest", file(gecko + "gremlin.geo.json"), true},
      {"the zombie of the legacy bundle", legacy("geometry.humanoid", {}), true},
      {"a bat: arms are wings, no body to stand on", file(gecko + "bat.geo.json"), false},
      {"a creeper: an empty bone named armor is no arm", file(gecko + "creeper.geo.json"), false},
      {"a creeper whose front legs are named arms",
       renamed(gecko + "creeper.geo.json", {{"leg5", "rightArm"}, {"leg6", "leftArm"}, {"leg8", "rightLeg"}}), false},
      {"four legs under a body, named as a player's limbs",
       legacy("geometry.quadruped",
              {{"leg0", "rightLeg"}, {"leg1", "leftLeg"}, {"leg2", "rightArm"}, {"leg3", "leftArm"}}),
       false},
      {"six legs under a horizontal body, the front ones named arms",
       renamed("geo/bedrock-samples/models/entity/sniffer.geo.json",
               {{"right_front_leg", "right_arm"}, {"left_front_leg", "left_arm"}}),
       false},
      {"a ghost", file("geo/bedrock-samples/models/entity/ghast.geo.json"), false},
  };
  Catalog c = withTextures({"assets/m/textures/entity/x.png"});
  for (const Case& k : cases) {
    // An empty document would still give a model without bones, as an undecodable one does, and
    // the rows that expect false would then pass without having tested any geometry.
    ASSERT_FALSE(k.bytes.empty()) << k.what;
    auto m = parseGeoModel(c, "m", "assets/m/geo/x.geo.json", k.bytes);
    ASSERT_TRUE(m) << k.what;
    EXPECT_EQ(m->Humanoid, k.humanoid) << k.what;
    EXPECT_EQ(m->Category, k.humanoid ? "character" : "creature") << k.what;
  }
}

// A parent loop in a broken file ends the chain of turns; a bone's own turn
// about its pivot and its parent's both move its cubes.
TEST(ParseGeoModel, BoneTurnsAndParentLoops) {
  // Head and body each other's parent; `bodyTurn` goes into the body bone,
  // `armCubeTurn` into the arm's cube.
  auto geo = [](const std::string& bodyTurn, const std::string& armCubeTurn) {
    // Without turns this is a player's upper half: body from y = 12 to 24, head on it from 24 to
    // 32, arm beside the body at x = 4 to 8. The arm's parents run body, head, body and so on
    // without end, so the walk up the chain has to stop by itself.
    return R"({"minecraft:geometry":[{"bones":[)"
           R"({"name":"head","parent":"body","cubes":[{"origin":[-4,24,-4],"size":[8,8,8]}]},)"
           R"({"name":"body","parent":"head")" +
           bodyTurn + R"(,"cubes":[{"origin":[-4,12,-2],"size":[8,12,4]}]},)" +
           R"({"name":"arm","parent":"body","cubes":[{"origin":[4,12,-2],"size":[4,12,4])" + armCubeTurn + "}]}]}]}";
  };
  Catalog c = withTextures({"assets/m/textures/entity/x.png"});
  // In the last case, half a turn about z through (6, 12) maps y = 24 to 0 and leaves x between 4
  // and 8, so the arm hangs from 12 down to 0, below the body instead of beside it. A cube's own
  // turn applies in the rest pose as well, whereas the bone's turn in the second case does not.
  const std::pair<std::string, bool> cases[] = {
      {geo("", ""), true},
      // Turned as posed only: the rest pose still stands.
      {geo(R"(,"pivot":[0,12,0],"rotation":[90,0,0])", ""), true},
      // The arm's own cube turned down under the body, at rest too.
      {geo("", R"(,"pivot":[6,12,0],"rotation":[0,0,180])"), false},
  };
  for (const auto& [bytes, humanoid] : cases) {
    auto m = parseGeoModel(c, "m", "assets/m/geo/x.geo.json", bytes);
    ASSERT_TRUE(m) << bytes;
    EXPECT_EQ(m->Humanoid, humanoid) << bytes;
  }
}

// Where cubes stand comes from their origin, size, inflate and rotations;
// values of the wrong type read as 0 and leave the document readable.
TEST(ParseGeoModel, CubePlacementIsReadLeniently) {
  auto geometries = readGeoGeometries(
      R"({"minecraft:geometry":[{"bones":[{"name":"a","parent":"b","pivot":[1,2,3],"rotation":[0,"x",90],"inflate":0.5,)"
      R"("cubes":[{"origin":[1,2,3],"size":[4,5],"inflate":1,"pivot":[0,0,0],"rotation":[10,20,30]},7,)"
      R"({"origin":{"x":1}}]},{"name":"b","parent":null}]}]})");
  ASSERT_TRUE(geometries);
  ASSERT_EQ(geometries->size(), 1u);
  // Points into geometries, which has to stay alive and unchanged while bones and the reference a
  // are in use.
  const auto* bones = &geometries->front().bones;
  ASSERT_EQ(bones->size(), 2u);
  const GeoBone& a = (*bones)[0];
  EXPECT_EQ(a.parent, "b");
  EXPECT_EQ(a.pivot, (Vec3{1, 2, 3}));
  EXPECT_EQ(a.rotation, (Vec3{0, 0, 90}));
  EXPECT_EQ(a.inflate, 0.5);
  // The 7 counts as a cube but has no placement, so there are three cubes and only two boxes. Code
  // that pairs the two by index would go wrong here.
  EXPECT_EQ(a.cubes, 3u);
  ASSERT_EQ(a.boxes.size(), 2u);
  EXPECT_EQ(a.boxes[0].origin, (Vec3{1, 2, 3}));
  // The size has only two numbers in the document; the missing third reads as 0.
  EXPECT_EQ(a.boxes[0].size, (Vec3{4, 5, 0}));
  EXPECT_EQ(a.boxes[0].inflate, 1.0);
  EXPECT_EQ(a.boxes[0].pivot, (Vec3{0, 0, 0}));
  EXPECT_EQ(a.boxes[0].rotation, (Vec3{10, 20, 30}));
  // An object where a list is expected reads as the zero origin, and the box is kept.
  EXPECT_EQ(a.boxes[1].origin, (Vec3{0, 0, 0}));
  EXPECT_FALSE(a.boxes[1].pivot);
  // Stays unset although the bone has an inflate of 0.5: the bone's value is not copied into its
  // boxes, so a cube without one can be told from a cube that gives 0.
  EXPECT_FALSE(a.boxes[1].inflate);
  EXPECT_FALSE((*bones)[1].parent);
}

}  // namespace
}  // namespace pelterra

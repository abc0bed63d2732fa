/*
 * Checks how block and item models are resolved: an id leads to a model document, its parents are
 * followed, and the result tells its shape, its textures and whether a variable is still open. The
 * resolver tests keep their documents in a Files object, which answers lookups and counts them;
 * common parents that are not in it come from a built-in set. Blockstates are turned separately
 * into lists of models with their turns. The last test joins both halves on a real mod's
 * resources, from blockstates through resolved models to painted textures.
 */
#include "convert/block_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "test_util.h"

namespace pelterra {
namespace {

// The model files of one made-up archive, by model id, and how often each
// was asked for.
struct Files {
  // Map nodes keep their addresses, so the pointers given to the resolver stay valid as long as
  // docs is neither changed nor destroyed.
  std::map<std::string, Doc> docs;
  // Lookups that find nothing are counted too.
  std::map<std::string, int> asked;

  explicit Files(const std::map<std::string, std::string>& json) {
    for (const auto& [id, text] : json) {
      Result<Doc> d = parseDoc(text);
      // A text that does not parse is reported without stopping the constructor, and its id is
      // then absent from docs.
      EXPECT_TRUE(d) << id;
      if (d) docs.emplace(id, std::move(*d));
    }
  }
  // The lambda holds this, so the Files object must outlive the resolver and stay where it is. A
  // null return says that there is no such file.
  BlockModelResolver resolver() {
    return BlockModelResolver([this](const std::string& id) -> const Doc* {
      ++asked[id];
      auto it = docs.find(id);
      return it == docs.end() ? nullptr : &it->second;
    });
  }
};

// Gives a full id when the face's variable leads to a texture, or the variable itself with its #
// when it does not.
std::string faceTexture(const ResolvedBlockModel& m, std::size_t element, std::string_view face) {
  return std::string(m.elements[element]["faces"][face]["texture"].str());
}

// The numbers are u1, v1, u2, v2 on a texture 16 units wide and high, with v growing downwards.
std::vector<double> faceUv(const ResolvedBlockModel& m, std::size_t element, std::string_view face) {
  std::vector<double> uv;
  for (const Doc& v : m.elements[element]["faces"][face]["uv"].items()) uv.push_back(num(v));
  return uv;
}

// An id without a namespace gets "minecraft", and one with a namespace is kept. A # reference and
// the empty text pass through unchanged, so a variable is not mistaken for an id. modelIdOfPath
// undoes modelPath.
TEST(BlockModelIds, PathsAndIds) {
  EXPECT_EQ(fullResourceId("block/stone"), "minecraft:block/stone");
  EXPECT_EQ(fullResourceId("mymod:block/pot"), "mymod:block/pot");
  EXPECT_EQ(fullResourceId("#side"), "#side");
  EXPECT_EQ(fullResourceId(""), "");
  EXPECT_EQ(modelPath("mymod:block/pot"), "assets/mymod/models/block/pot.json");
  EXPECT_EQ(texturePath("block/stone"), "assets/minecraft/textures/block/stone.png");
  EXPECT_EQ(texturePath("mymod:item/knife"), "assets/mymod/textures/item/knife.png");
  EXPECT_EQ(modelIdOfPath("assets/mymod/models/block/pot.json"), "mymod:block/pot");
  EXPECT_EQ(modelIdOfPath("assets/mymod/models/item/a/b.json"), "mymod:item/a/b");
  // Each path breaks one part of the expected form: in order the folder under the namespace, the
  // extension, the namespace left out, the top folder, an empty name and an empty namespace.
  for (const char* notModel :
       {"assets/mymod/textures/block/pot.json", "assets/mymod/models/pot.png", "assets/models/x.json",
        "data/mymod/models/x.json", "assets/mymod/models/.json", "assets//models/x.json"})
    EXPECT_EQ(modelIdOfPath(notModel), std::nullopt) << notModel;
}

// Parents such as block/cube_all are not among these files, so they have to come from the built-in
// set.
TEST(BlockModel, ChainsAndVariables) {
  Files files({
      {"mymod:block/pot", R"({"parent":"block/cube_all","textures":{"all":"mymod:block/pot_side"}})"},
      // A parent of the mod's own, in another namespace, with a variable
      // that leads through another.
      {"other:block/base",
       R"({"parent":"block/block","textures":{"face":"#inner","particle":"#face"},
           "elements":[{"from":[0,0,0],"to":[16,8,16],"faces":{"up":{"texture":"#face"},"down":{"texture":"#bottom"}}}]})"},
      {"mymod:block/tray",
       R"({"parent":"other:block/base","textures":{"inner":"mymod:block/tray_top","bottom":"block/oak_planks"}})"},
      // The child's variable wins over its parent's.
      {"mymod:block/tray_red", R"({"parent":"mymod:block/tray","textures":{"inner":"mymod:block/tray_red"}})"},
      {"mymod:block/lost", R"({"parent":"mymod:block/nowhere","textures":{"all":"mymod:block/lost"}})"},
      {"mymod:block/loop_a", R"({"parent":"mymod:block/loop_b"})"},
      {"mymod:block/loop_b", R"({"parent":"mymod:block/loop_a"})"},
      {"mymod:block/self", R"({"parent":"mymod:block/self","elements":[]})"},
      {"mymod:block/half", R"({"parent":"block/cube_bottom_top","textures":{"top":"mymod:block/half_top"}})"},
      {"mymod:block/weird", R"({"parent":"block/cube_all","textures":{"all":"#a","a":"#b","b":"#a"}})"},
  });
  BlockModelResolver r = files.resolver();
  struct Case {
    const char* id;
    BlockModelKind kind;
    // The model itself comes first, then its parents. An id that can't be found is not listed, and
    // a loop ends before an id would repeat.
    std::vector<std::string> chain;
    // Full ids of the textures the faces use, each once: the cube faces of pot share a single
    // entry. Variables that stay open add nothing.
    std::vector<std::string> painted;
    // In these rows it is true when a face is left with an open variable, and false for models
    // without a shape.
    bool isTemplate;
    std::size_t warnings;
  };
  // In tray the upper face goes from "#face" to "#inner" to mymod:block/tray_top. In tray_red the
  // child's "inner" takes effect before the variable is followed, so the same inherited element is
  // painted with tray_red. The model self gives an empty element list, which still makes it
  // Elements and not Empty.
  const Case cases[] = {
      {"mymod:block/pot",
       BlockModelKind::Elements,
       {"mymod:block/pot", "minecraft:block/cube_all", "minecraft:block/cube", "minecraft:block/block"},
       {"mymod:block/pot_side"},
       false,
       0},
      {"mymod:block/tray",
       BlockModelKind::Elements,
       {"mymod:block/tray", "other:block/base", "minecraft:block/block"},
       {"minecraft:block/oak_planks", "mymod:block/tray_top"},
       false,
       0},
      {"mymod:block/tray_red",
       BlockModelKind::Elements,
       {"mymod:block/tray_red", "mymod:block/tray", "other:block/base", "minecraft:block/block"},
       {"minecraft:block/oak_planks", "mymod:block/tray_red"},
       false,
       0},
      // What is known is kept: the model's textures, no shape.
      {"mymod:block/lost", BlockModelKind::Empty, {"mymod:block/lost"}, {}, false, 1},
      {"mymod:block/loop_a", BlockModelKind::Empty, {"mymod:block/loop_a", "mymod:block/loop_b"}, {}, false, 1},
      {"mymod:block/self", BlockModelKind::Elements, {"mymod:block/self"}, {}, false, 1},
      // Three of six faces name a variable the model leaves open.
      {"mymod:block/half",
       BlockModelKind::Elements,
       {"mymod:block/half", "minecraft:block/cube_bottom_top", "minecraft:block/cube", "minecraft:block/block"},
       {"mymod:block/half_top"},
       true,
       0},
      // Variables that lead round in a circle: unresolved, never a hang.
      {"mymod:block/weird",
       BlockModelKind::Elements,
       {"mymod:block/weird", "minecraft:block/cube_all", "minecraft:block/cube", "minecraft:block/block"},
       {},
       true,
       0},
      // The game's own parent, asked for itself: a template.
      {"block/cube_all",
       BlockModelKind::Elements,
       {"minecraft:block/cube_all", "minecraft:block/cube", "minecraft:block/block"},
       {},
       true,
       0},
      {"mymod:block/missing", BlockModelKind::Empty, {}, {}, false, 1},
  };
  for (const Case& c : cases) {
    const ResolvedBlockModel& m = r.resolve(c.id);
    EXPECT_EQ(m.kind, c.kind) << c.id;
    EXPECT_EQ(m.chain, c.chain) << c.id;
    EXPECT_EQ(m.painted, c.painted) << c.id;
    EXPECT_EQ(m.isTemplate, c.isTemplate) << c.id;
    // The message is built only on a mismatch, but that can be one warning expected and none
    // given, so the list may be empty here.
    EXPECT_EQ(m.warnings.size(), c.warnings) << c.id << ": " << (m.warnings.empty() ? "" : m.warnings[0]);
  }
  // "face" is defined two levels up and leads to the child's "inner": the textures map holds
  // variables already followed to their end.
  EXPECT_EQ(r.resolve("mymod:block/tray_red").textures.at("face"), "mymod:block/tray_red");
  EXPECT_EQ(faceTexture(r.resolve("mymod:block/tray"), 0, "up"), "mymod:block/tray_top");
  // An open variable stays in the face as it was written, so the name still to be filled in can be
  // read from the result.
  EXPECT_EQ(faceTexture(r.resolve("mymod:block/half"), 0, "north"), "#side");
  EXPECT_EQ(r.resolve("mymod:block/lost").textures.at("all"), "mymod:block/lost");
  // The warning has to name the parent that was not found, so that a reader knows which file to
  // look for.
  EXPECT_NE(r.resolve("mymod:block/lost").warnings[0].find("mymod:block/nowhere"), std::string::npos);
  EXPECT_EQ(r.resolve("mymod:block/pot").elements.size(), 1u);
}

// Nine calls cover two models. The file of a is fetched on the first of its six calls, and the
// later ones are answered from the stored result; without that its count would be 6.
TEST(BlockModel, EachFileIsReadOnceWhateverUsesIt) {
  Files files({
      {"mymod:block/base", R"({"parent":"block/cube_all"})"},
      {"mymod:block/a", R"({"parent":"mymod:block/base","textures":{"all":"mymod:block/a"}})"},
      {"mymod:block/b", R"({"parent":"mymod:block/base","textures":{"all":"mymod:block/b"}})"},
  });
  BlockModelResolver r = files.resolver();
  for (int round = 0; round < 3; ++round)
    for (const char* id : {"mymod:block/a", "mymod:block/b", "mymod:block/a"}) r.resolve(id);
  // The limit applies to each id the resolver asked for, whether a file was found or not.
  for (const auto& [id, times] : files.asked) EXPECT_LE(times, 2) << id;  // a and b each walk base once
  EXPECT_EQ(files.asked["mymod:block/a"], 1);
}

// The box measures 8 by 9 by 10 and sits off centre on each axis, so a swapped axis or a forgotten
// mirroring gives a different rectangle.
TEST(BlockModel, FacesGetTheirUvFromTheElementUnlessGiven) {
  Files files(std::map<std::string, std::string>{
      {"mymod:block/box",
       R"({"textures":{"t":"mymod:block/t"},"elements":[{"from":[2,3,4],"to":[10,12,14],
                    "rotation":{"origin":[8,8,8],"axis":"y","angle":22.5},
                    "faces":{"north":{"texture":"#t"},"south":{"texture":"#t"},"west":{"texture":"#t"},
                             "east":{"texture":"#t","rotation":90,"tintindex":0,"cullface":"east"},
                             "up":{"texture":"#t","uv":[1,2,3,4]},"down":{"texture":"#t"}}}]})"}});
  BlockModelResolver r = files.resolver();
  const ResolvedBlockModel& m = r.resolve("mymod:block/box");
  // Side faces take v from 16 - y: 16 - 12 = 4 to 16 - 3 = 13. South takes u straight from x, 2 to
  // 10, while north is seen from behind and mirrors it, 16 - 10 = 6 to 16 - 2 = 14. West and east
  // do the same with z: 4 to 14, and 16 - 14 = 2 to 16 - 4 = 12. Down uses x for u and 16 - z for
  // v, 2 to 12. Up keeps the uv it was given.
  const std::map<std::string, std::vector<double>> want = {
      {"north", {6, 4, 14, 13}}, {"south", {2, 4, 10, 13}}, {"west", {4, 4, 14, 13}},
      {"east", {2, 4, 12, 13}},  {"up", {1, 2, 3, 4}},      {"down", {2, 2, 10, 12}},
  };
  for (const auto& [face, uv] : want) EXPECT_EQ(faceUv(m, 0, face), uv) << face;
  // Everything else of the element and its faces passes through.
  EXPECT_EQ(num(m.elements[0]["rotation"]["angle"]), 22.5);
  // The face's turn is kept as its own value and not worked into the uv: the rectangle expected
  // for east above is that of an unturned face.
  EXPECT_EQ(num(m.elements[0]["faces"]["east"]["rotation"]), 90);
  EXPECT_EQ(num(m.elements[0]["faces"]["east"]["tintindex"]), 0);
  EXPECT_EQ(m.elements[0]["faces"]["east"]["cullface"].str(), "east");
}

// Where the parent chain leads decides the kind: builtin/generated gives flat layers,
// builtin/entity leaves the drawing to code, and a block parent lends its elements. Elements in
// the model itself win over a generated parent, as own_shape shows although it has a layer0.
TEST(BlockModel, ItemsAndWhatCodeDraws) {
  Files files({
      {"mymod:item/knife", R"({"parent":"item/handheld","textures":{"layer0":"mymod:item/knife"}})"},
      {"mymod:item/cup",
       R"({"parent":"item/generated","textures":{"layer0":"mymod:item/cup","layer1":"#l","l":"mymod:item/cup_tea","layer3":"mymod:item/skipped"}})"},
      {"mymod:item/crate", R"({"parent":"mymod:block/crate"})"},
      {"mymod:block/crate", R"({"parent":"block/cube_all","textures":{"all":"mymod:block/crate"}})"},
      {"mymod:item/chest", R"({"parent":"builtin/entity"})"},
      {"mymod:item/own_shape", R"({"parent":"item/generated","textures":{"layer0":"mymod:item/x"},
          "elements":[{"from":[0,0,0],"to":[1,1,1],"faces":{"up":{"texture":"#layer0"}}}]})"},
  });
  BlockModelResolver r = files.resolver();
  // This reference is used again after other models have been resolved, so resolve must keep
  // earlier results in place.
  const ResolvedBlockModel& knife = r.resolve("mymod:item/knife");
  EXPECT_EQ(knife.kind, BlockModelKind::Generated);
  EXPECT_EQ(knife.layers, std::vector<std::string>{"mymod:item/knife"});
  EXPECT_EQ(knife.chain.back(), "minecraft:builtin/generated");
  // layer1 goes through "#l" to cup_tea. There is no layer2, so the layers end there and layer3 is
  // left out of both lists.
  const ResolvedBlockModel& cup = r.resolve("mymod:item/cup");
  EXPECT_EQ(cup.layers, (std::vector<std::string>{"mymod:item/cup", "mymod:item/cup_tea"}));  // layers run on from 0
  EXPECT_EQ(cup.painted, (std::vector<std::string>{"mymod:item/cup", "mymod:item/cup_tea"}));
  EXPECT_EQ(r.resolve("mymod:item/crate").kind, BlockModelKind::Elements);
  EXPECT_EQ(r.resolve("mymod:item/crate").painted, std::vector<std::string>{"mymod:block/crate"});
  EXPECT_EQ(r.resolve("mymod:item/chest").kind, BlockModelKind::Entity);
  EXPECT_TRUE(r.resolve("mymod:item/chest").painted.empty());
  EXPECT_EQ(r.resolve("mymod:item/own_shape").kind, BlockModelKind::Elements);

  // The document form gives the kind as lower-case text and states ambientocclusion even though
  // the knife's own file does not mention it.
  const Doc d = blockModelDoc(knife);
  EXPECT_EQ(d["kind"].str(), "generated");
  EXPECT_EQ(d["layers"][0].str(), "mymod:item/knife");
  EXPECT_TRUE(d["ambientocclusion"].boolValue());
}

// No files are supplied, so each model and its whole parent chain must come from the built-in set.
// The listed models leave textures for a child to fill in, which is why each row must be a
// template.
TEST(BlockModel, TheGamesOwnParentsAreThere) {
  Files none(std::map<std::string, std::string>{});
  BlockModelResolver r = none.resolver();
  struct Case {
    const char* id;
    // Counted after the parent chain has been followed, so inherited boxes are included.
    std::size_t elements;
    // False for the plants, the glass panes and the torch, which the game draws without the
    // darkening in corners.
    bool ambientOcclusion;
  };
  const Case cases[] = {
      {"block/cube", 1, true},
      {"block/cube_all", 1, true},
      {"block/cube_column", 1, true},
      {"block/cube_column_horizontal", 1, true},
      {"block/cube_bottom_top", 1, true},
      {"block/cube_top", 1, true},
      {"block/orientable", 1, true},
      {"block/orientable_with_bottom", 1, true},
      {"block/orientable_vertical", 1, true},
      {"block/cross", 2, false},
      {"block/tinted_cross", 2, false},
      {"block/crop", 4, false},
      {"block/stairs", 2, true},
      {"block/inner_stairs", 3, true},
      {"block/outer_stairs", 2, true},
      {"block/slab", 1, true},
      {"block/slab_top", 1, true},
      {"block/fence_post", 1, true},
      {"block/fence_side", 2, true},
      {"block/fence_inventory", 4, true},
      {"block/wall_post", 1, true},
      {"block/template_wall_side", 1, true},
      {"block/wall_inventory", 2, true},
      {"block/template_glass_pane_post", 1, false},
      {"block/template_glass_pane_side", 1, false},
      {"block/door_bottom_left", 1, true},
      {"block/door_top_right_open", 1, true},
      {"block/template_trapdoor_bottom", 1, true},
      {"block/template_orientable_trapdoor_open", 1, true},
      {"block/button", 1, true},
      {"block/button_inventory", 1, true},
      {"block/pressure_plate_up", 1, true},
      {"block/carpet", 1, true},
      {"block/leaves", 1, true},
      {"block/template_torch", 1, false},
      {"block/template_fence_gate", 8, true},
      {"block/template_fence_gate_wall_open", 8, true},
  };
  for (const Case& c : cases) {
    // builtinModel is asked with the full id, while resolve adds the namespace itself. Asserting
    // first means that a model absent from the set is reported by name before its other properties
    // are compared.
    ASSERT_NE(builtinModel(fullResourceId(c.id)), nullptr) << c.id;
    const ResolvedBlockModel& m = r.resolve(c.id);
    EXPECT_EQ(m.elements.size(), c.elements) << c.id;
    EXPECT_EQ(m.ambientOcclusion, c.ambientOcclusion) << c.id;
    // The first warning is read only when this check fails, and then there is at least one.
    EXPECT_TRUE(m.warnings.empty()) << c.id << ": " << m.warnings[0];
    EXPECT_TRUE(m.isTemplate) << c.id;
  }
  // The game colours only faces that carry a tintindex, so losing it here would leave grass and
  // leaves in the grey of their textures.
  EXPECT_EQ(num(r.resolve("block/tinted_cross").elements[0]["faces"]["north"]["tintindex"]), 0);
  EXPECT_EQ(num(r.resolve("block/leaves").elements[0]["faces"]["up"]["tintindex"]), 0);
  // There is no layer0 here, yet the kind is Generated: the chain decides it, not the textures.
  EXPECT_EQ(r.resolve("item/generated").kind, BlockModelKind::Generated);
  EXPECT_EQ(builtinModel("minecraft:block/no_such_model"), nullptr);
}

// Each result is a model id, a turn about x, a turn about y and uvlock. Turns are brought into the
// range 0 to 270, so 450 becomes 90 and -90 becomes 270. Entries without a text as their model are
// skipped, and a list of choices adds each of them whatever its weight.
TEST(Blockstate, VariantsAndMultipart) {
  Result<Doc> variants = parseDoc(R"({"variants":{
      "facing=north":{"model":"mymod:block/stove"},
      "facing=east":{"model":"mymod:block/stove","y":90},
      "facing=south":{"model":"mymod:block/stove","y":180,"uvlock":true},
      "facing=west":{"model":"mymod:block/stove","y":-90},
      "lit=true":[{"model":"mymod:block/stove_on","weight":3},{"model":"mymod:block/stove_on","x":450},{"model":"block/stone"}],
      "odd":{"model":"mymod:block/stove","y":45},
      "bad":{"model":7},
      "also_bad":"mymod:block/x"}})");
  ASSERT_TRUE(variants);
  // Duplicates are judged after turns and ids have been brought to their final form, so two
  // spellings of one turn count once. The same model with another turn stays a separate entry.
  const std::vector<BlockstateModel> want = {
      // Members in key order: also_bad, bad, facing=east, facing=north, ...
      {"mymod:block/stove", 0, 90, false},    {"mymod:block/stove", 0, 0, false},
      {"mymod:block/stove", 0, 180, true},    {"mymod:block/stove", 0, 270, false},
      {"mymod:block/stove_on", 0, 0, false},  {"mymod:block/stove_on", 90, 0, false},
      {"minecraft:block/stone", 0, 0, false},
  };
  // "odd" (y 45) rounds to a quarter turn, 90: already listed.
  EXPECT_EQ(blockstateModels(*variants), want);

  // Conditions under "when" are not evaluated: each "apply" counts, be it one object or a list,
  // because it can show in some state of the block. The text "nothing" is skipped.
  Result<Doc> multipart = parseDoc(R"({"multipart":[
      {"apply":{"model":"mymod:block/fence_post"}},
      {"when":{"north":"true"},"apply":{"model":"mymod:block/fence_side","uvlock":true}},
      {"when":{"east":"true"},"apply":[{"model":"mymod:block/fence_side","y":90,"uvlock":true}]},
      {"apply":"nothing"}]})");
  ASSERT_TRUE(multipart);
  EXPECT_EQ(blockstateModels(*multipart), (std::vector<BlockstateModel>{{"mymod:block/fence_post", 0, 0, false},
                                                                        {"mymod:block/fence_side", 0, 0, true},
                                                                        {"mymod:block/fence_side", 0, 90, true}}));
  // A document with neither form gives an empty list, not an error.
  EXPECT_TRUE(blockstateModels(Doc()).empty());
}

// A real mod's resources: the models its blockstates and item models name
// paint nearly every texture its model files mention, and resolve without a
// warning.
TEST(BlockModel, ARealModsModelsReachTheirTextures) {
  namespace fs = std::filesystem;
  const fs::path root = testutil::corpusDir() / "mods/farmersdelight-1.20/resources";
  // Without the corpus this test is skipped, not failed.
  if (!fs::exists(root)) GTEST_SKIP() << "corpus not found";
  std::map<std::string, std::string> json;
  std::vector<Doc> blockstates;
  std::size_t modelFiles = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    // modelIdOfPath expects a path that begins at assets, so the root is cut off first, and
    // generic_string supplies the forward slashes that both checks below rely on.
    const std::string rel = fs::relative(entry.path(), root).generic_string();
    if (auto id = modelIdOfPath(rel)) {
      json[*id] = testutil::readFile(entry.path());
      ++modelFiles;
    } else if (rel.find("/blockstates/") != std::string::npos) {
      Result<Doc> d = parseDoc(testutil::readFile(entry.path()));
      ASSERT_TRUE(d) << rel;
      blockstates.push_back(std::move(*d));
    }
  }
  // With nothing found, the share tested at the end would pass as 0 >= 0, so a minimum of files is
  // required first.
  ASSERT_GT(modelFiles, 300u);
  ASSERT_GT(blockstates.size(), 50u);
  Files files(json);
  BlockModelResolver r = files.resolver();

  // Every concrete texture reference written in a model file.
  std::set<std::string> mentioned;
  // References with a # name variables, not textures, and are left out. The others get their
  // namespace, so that one texture written in two ways counts once and compares equal to the ids
  // in painted.
  for (const auto& [id, doc] : files.docs)
    for (const DocMember& t : doc["textures"].members())
      if (t.value.isString() && !t.value.str().starts_with('#')) mentioned.insert(fullResourceId(t.value.str()));

  // What the blocks and items show.
  std::set<std::string> shown, painted;
  for (const Doc& bs : blockstates)
    for (const BlockstateModel& m : blockstateModels(bs)) shown.insert(m.model);
  // Item models are not named by blockstates, so each of the mod's own counts as shown. A block
  // model that nothing shown leads to adds no painted textures.
  for (const auto& [id, doc] : files.docs)
    if (id.starts_with("farmersdelight:item/")) shown.insert(id);
  std::vector<std::string> warned;
  for (const std::string& id : shown) {
    const ResolvedBlockModel& m = r.resolve(id);
    // Collected and checked once at the end, so a failure gives the number of warnings and one
    // example.
    for (const std::string& w : m.warnings) warned.push_back(w);
    painted.insert(m.painted.begin(), m.painted.end());
  }
  std::size_t reached = 0;
  std::vector<std::string> missed;
  // The set is sorted, so the first missed texture named in a failure is the same on each run.
  for (const std::string& t : mentioned) {
    if (painted.count(t)) ++reached;
    else missed.push_back(t);
  }
  // Printed on success as well, which shows how far the share is from the limit.
  std::printf("%zu of the %zu textures the model files name are painted by a block or item\n", reached,
              mentioned.size());
  // Multiplying avoids the rounding of a whole-number division. With 200 textures mentioned, 190
  // reached passes as 19000 >= 19000 and 189 fails.
  EXPECT_GE(reached * 100, mentioned.size() * 95)
      << reached << " of " << mentioned.size() << "; first missed: " << (missed.empty() ? "" : missed[0]);
  EXPECT_TRUE(warned.empty()) << warned.size() << " warnings, the first: " << warned[0];
}

}  // namespace
}  // namespace pelterra

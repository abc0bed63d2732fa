/*
 * Builds small BBS models as JSON, converts them and checks the returned text: which PNG is
 * painted, how cubes and meshes become quads, how groups turn them, and which message comes back
 * when nothing can be drawn. The small builders nest into one another to make a document, which is
 * dumped to text before conversion. The numbers read back come 24 to a quad: a leading number,
 * four corners of x, y, z, u, v, then the normal. The "quads" list has the group turns applied and
 * "rest" has not, so tests index both with the same offsets.
 */
#include "convert/bbs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <numbers>

#include "convert/geometry.h"
#include "convert/qon_check.h"

namespace pelterra {
namespace {

using json = nlohmann::json;
using testing::checkQon;

// The default is a 16-unit cube at the origin with one textured face, so it gives one quad. A cube
// is given by its size, not its far corner: from {4, 12, -2} with size {4, 12, 4} reaches {8, 24,
// 2}.
json box(json from = {0, 0, 0}, json size = {16, 16, 16}, json uvs = {{"front", {0, 0, 16, 16}}}) {
  return {{"from", from}, {"size", size}, {"uvs", uvs}};
}

// Members of extra are merged last and win over the defaults. Passing {} for cubes gives a JSON
// null, not an empty list; json::array() gives the list.
json group(json cubes, json extra = json::object()) {
  json g = {{"origin", {0, 0, 0}}, {"rotate", {0, 0, 0}}, {"cubes", cubes}};
  g.update(extra);
  return g;
}

// The texture pair is the width and height that uvs are divided by, so at the default a uv of 16
// becomes 1.
json document(json groups, json texture = {16, 16}) { return {{"model", {{"groups", groups}, {"texture", texture}}}}; }

// Goes through dump(), so convertBBS gets well-formed JSON text here however odd the values in doc
// are.
Result<BbsResult> convert(const json& doc, std::vector<std::string> pngs = {"hero/skin.png"},
                          std::string_view name = "hero") {
  return convertBBS(doc.dump(), name, pngs);
}

// Both lists are objects keyed by the texture's index in "tex", written as a string. Quads of one
// texture lie end to end, so quad n starts at n * 24. An absent key reads as null, and get then
// throws, which fails the test.
std::vector<double> records(const BbsResult& r, const char* which, int tex = 0) {
  return json::parse(r.qon)[which][std::to_string(tex)].get<std::vector<double>>();
}

// Pins the whole text, including member order and the spelling of -0, so a change of format shows
// here. The front face lies at z = 0 and starts at (16, 16, 0) with uv (0, 0). Nothing is turned,
// so both lists hold the same record.
TEST(BBS, OneCubeFaceGivesTheExactRecordAndDocument) {
  auto r = convert(document({{"body", group({box()})}}));
  ASSERT_TRUE(r.has_value()) << r.error().text;
  const std::string record = "[0,16,16,0,0,0,0,16,0,1,0,0,0,0,1,1,16,0,0,0,1,-0,-0,-1]";
  EXPECT_EQ(r->qon, R"({"bbs":true,"bones":[{"n":"body","o":[0,0,0],"p":-1,"r":[0,0,0]}],"quads":{"0":)" + record +
                        R"(},"rest":{"0":)" + record + R"(},"tex":["bbs:textures/hero/skin.png"]})");
  EXPECT_FALSE(r->humanoid);
}

// The cube's group names no extra texture, so the main texture is the only entry of "tex". Without
// a main texture the cube can't be painted and the conversion fails.
TEST(BBS, MainTextureChoice) {
  struct Case {
    const char* what;
    std::vector<std::string> pngs;
    // Null leaves "bbs_extra_textures" out of the document altogether.
    json extras;
    std::string modelName;
    std::string want;  // the chosen path; empty: none
  };
  const Case cases[] = {
      {"stitched before skin", {"skin.png", "stitched_texture.png"}, nullptr, "m", "stitched_texture.png"},
      {"the misspelling first",
       {"skin.png", "stitched_texture.png", "stiched_texture.png"},
       nullptr,
       "m",
       "stiched_texture.png"},
      {"texture.png first of all", {"skin.png", "texture.png"}, nullptr, "m", "texture.png"},
      {"the model's own name", {"other.png", "hero.png"}, nullptr, "Hero", "hero.png"},
      {"else the first given", {"b.png", "a.png"}, nullptr, "m", "b.png"},
      {"names compared in lower case", {"x/SKIN.PNG", "a.png"}, nullptr, "m", "x/SKIN.PNG"},
      {"a later path of the same name replaces", {"m/a/skin.png", "m/b/skin.png"}, nullptr, "m", "m/b/skin.png"},
      {"extra textures are never main", {"skin.png", "other.png"}, {{"glow", "Skin.png"}}, "m", "other.png"},
      {"nothing left", {"skin.png"}, {{"glow", "skin.png"}}, "m", ""},
      {"no PNGs", {}, nullptr, "m", ""},
  };
  for (const auto& c : cases) {
    json doc = document({{"body", group({box()})}});
    if (!c.extras.is_null()) doc["bbs_extra_textures"] = c.extras;
    auto r = convert(doc, c.pngs, c.modelName);
    if (c.want.empty()) {
      ASSERT_FALSE(r.has_value()) << c.what;
      EXPECT_EQ(r.error().text, "no textured cubes") << c.what;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().text;
    // The path keeps its case: lower case is for comparing only, so "x/SKIN.PNG" is written as
    // "bbs:textures/x/SKIN.PNG".
    EXPECT_EQ(json::parse(r->qon)["tex"], json({"bbs:textures/" + c.want})) << c.what;
  }
}

// A group falls back to the main texture when its extra texture is not listed ("nothing"), or is
// listed but no PNG has that file name ("gone"). Matching ignores case and folder: "Glow.png"
// finds f/glow.png. The number under "odd" must not stop the conversion.
TEST(BBS, ExtraTexturesPaintOnlyTheGroupsThatNameThem) {
  json groups = {{"a_glow", group({box()}, {{"bbs_extra_texture", "glow"}})},
                 {"b_body", group({box()})},
                 {"c_missing", group({box()}, {{"bbs_extra_texture", "nothing"}})},
                 {"d_no_png", group({box()}, {{"bbs_extra_texture", "gone"}})},
                 {"e_glow", group({box()}, {{"bbs_extra_texture", "glow"}})}};
  json doc = document(groups);
  doc["bbs_extra_textures"] = {{"glow", "Glow.png"}, {"gone", "gone.png"}, {"odd", 5}};
  auto r = convert(doc, {"f/skin.png", "f/glow.png"});
  ASSERT_TRUE(r.has_value()) << r.error().text;
  const auto q = json::parse(r->qon);
  // Each texture appears once, in order of first use: a_glow takes 0, b_body takes 1, and the
  // later groups reuse those numbers.
  EXPECT_EQ(q["tex"], json({"bbs:textures/f/glow.png", "bbs:textures/f/skin.png"}));
  checkQon(r->qon, "bbs", 2);
  // a_glow and e_glow share texture 0; the other three groups use texture 1.
  EXPECT_EQ(records(*r, "quads", 0).size(), 2 * 24u);
  EXPECT_EQ(records(*r, "quads", 1).size(), 3 * 24u);
  EXPECT_EQ(q["bones"].size(), 5u);
}

TEST(BBS, GroupsAreHandledInSortedOrder) {
  json doc = document({{"b_body", group({box()})}, {"a_head", group({box()}, {{"bbs_extra_texture", "face"}})}});
  doc["bbs_extra_textures"] = {{"face", "face.png"}};
  auto r = convert(doc, {"skin.png", "face.png"});
  ASSERT_TRUE(r.has_value()) << r.error().text;
  const auto q = json::parse(r->qon);
  EXPECT_EQ(q["tex"], json({"bbs:textures/face.png", "bbs:textures/skin.png"}));
  EXPECT_EQ(q["bones"][0]["n"], "a_head");
  EXPECT_EQ(q["bones"][1]["n"], "b_body");
}

// A zero, a string or a missing entry spoils the whole pair, and 64 by 64 is used for both
// directions. So {128, 0} gives u = 16 / 64 = 0.25, not 16 / 128 = 0.125. Entries past the second
// are ignored.
TEST(BBS, TextureSizeDividesUvs) {
  struct Case {
    json texture;
    double u, v;  // of the corner at pixel (16, 16)
  };
  const Case cases[] = {
      {{32, 16}, 0.5, 1},  {{128, 0}, 0.25, 0.25}, {{0, 128}, 0.25, 0.25}, {{"32", 32}, 0.25, 0.25},
      {{128}, 0.25, 0.25}, {nullptr, 0.25, 0.25},  {{16, 16, 99}, 1, 1},
  };
  for (const auto& c : cases) {
    auto r = convert(document({{"body", group({box()})}}, c.texture));
    ASSERT_TRUE(r.has_value()) << r.error().text;
    const auto rec = records(*r, "quads");
    // Corner 2 starts at 1 + 2 * 5 = 11, so its u and v are entries 14 and 15.
    EXPECT_EQ(rec[1 + 2 * 5 + 3], c.u) << c.texture.dump();
    EXPECT_EQ(rec[1 + 2 * 5 + 4], c.v) << c.texture.dump();
  }
}

// The offset pushes each side outwards by 0.5. Of the seven uvs entries "north" is not a face name
// in this format, so six quads remain.
TEST(BBS, CubeOffsetGrowsTheBoxAndFacesGoByBbsNames) {
  json c = box({0, 0, 0}, {8, 8, 8},
               {{"front", {0, 0, 8, 8}},
                {"back", {0, 0, 8, 8}},
                {"right", {0, 0, 8, 8}},
                {"left", {0, 0, 8, 8}},
                {"top", {0, 0, 8, 8}},
                {"bottom", {0, 0, 8, 8}},
                {"north", {0, 0, 8, 8}}});
  c["offset"] = 0.5;
  auto r = convert(document({{"body", group({c})}}));
  ASSERT_TRUE(r.has_value()) << r.error().text;
  const auto stats = checkQon(r->qon, "bbs", 1);
  EXPECT_EQ(stats.quads, 6u);
  const auto rec = records(*r, "quads");
  // Every coordinate is -0.5 or 8.5, and every normal points away from (4, 4, 4).
  for (std::size_t q = 0; q < rec.size(); q += 24) {
    for (int k = 0; k < 4; ++k)
      for (int a = 0; a < 3; ++a) {
        const double x = rec[q + 1 + k * 5 + a];
        EXPECT_TRUE(x == -0.5 || x == 8.5) << x;
      }
    // The centre stays at (4, 4, 4) because opposite sides grow alike. On the front face the first
    // corner has z = -0.5, so pz is -4.5, and with the normal (0, 0, -1) the product is 4.5. A
    // normal pointing inwards would give -4.5.
    const double nx = rec[q + 21], ny = rec[q + 22], nz = rec[q + 23];
    const double px = rec[q + 1] - 4, py = rec[q + 2] - 4, pz = rec[q + 3] - 4;
    EXPECT_GT(nx * px + ny * py + nz * pz, 0);
  }

  // The Blockbench names are not looked up.
  json named = box({0, 0, 0}, {8, 8, 8}, {{"north", {0, 0, 8, 8}}, {"up", {0, 0, 8, 8}}});
  auto none = convert(document({{"body", group({named})}}));
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().text, "no textured cubes");
}

// A cube's own rotation is part of its shape and shows in both lists, while a group's rotation
// belongs to the pose and is left out of "rest". Both groups turn the same box by the same angle,
// so their posed corners agree and only the rest corners differ.
TEST(BBS, CubeRotationTurnsBothPosesAndGroupRotationOnlyThePosedOne) {
  json turnedCube = box();
  turnedCube["rotate"] = {0, 90, 0};
  turnedCube["origin"] = {0, 0, 0};
  json groups = {{"a", group({turnedCube})}, {"b", group({box()}, {{"rotate", {0, 90, 0}}})}};
  auto r = convert(document(groups));
  ASSERT_TRUE(r.has_value()) << r.error().text;
  // Entry 3 is the z of the first corner, and adding 24 moves on to group b's quad. Turned values
  // get a tolerance because the cosine of 90 degrees does not come out as exactly zero in doubles;
  // b's rest corner is not turned and is compared exactly.
  const auto posed = records(*r, "quads"), rest = records(*r, "rest");
  ASSERT_EQ(posed.size(), 48u);
  // Ry(90): (16, 16, 0) → (0, 16, -16).
  EXPECT_NEAR(posed[3], -16, 1e-12);
  EXPECT_NEAR(rest[3], -16, 1e-12);
  EXPECT_NEAR(posed[24 + 3], -16, 1e-12);
  EXPECT_EQ(rest[24 + 3], 0);
  EXPECT_EQ(rest[24 + 1], 16);
}

// Each group in the chain, the cube's own included, adds one degree about the same point and axis,
// so the total angle counts the groups applied. Two groups take (16, 16, 0) to about (15.99, 16,
// -0.56). A loop is not an error: it ends after 64 groups, which also keeps it from running
// forever.
TEST(BBS, ParentChainIsFollowedAtMost64Groups) {
  struct Case {
    const char* what;
    json groups;
    double degrees;  // total turn about Y of group "a"'s corner
  };
  // A null pointer leaves "parent" out, which is a different case from naming a group that does
  // not exist.
  auto turning = [](const char* parent) {
    json extra = {{"rotate", {0, 1, 0}}};
    if (parent) extra["parent"] = parent;
    return extra;
  };
  const Case cases[] = {
      {"no parent", {{"a", group({box()}, turning(nullptr))}}, 1},
      {"one parent", {{"a", group({box()}, turning("p"))}, {"p", group({}, turning(nullptr))}}, 2},
      {"unknown parent", {{"a", group({box()}, turning("nobody"))}}, 1},
      {"parent is not an object", {{"a", group({box()}, turning("p"))}, {"p", 5}}, 1},
      {"own parent", {{"a", group({box()}, turning("a"))}}, 64},
      {"a loop of two", {{"a", group({box()}, turning("b"))}, {"b", group({}, turning("a"))}}, 64},
  };
  for (const auto& c : cases) {
    auto r = convert(document(c.groups));
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().text;
    const auto posed = records(*r, "quads");
    // One turn by the summed angle equals many small ones only because they share axis and origin.
    // The tolerance absorbs the rounding of up to 64 steps.
    const Vec3 want = rotP({16, 16, 0}, {0, c.degrees, 0}, {0, 0, 0});
    EXPECT_NEAR(posed[1], want[0], 1e-9) << c.what;
    EXPECT_NEAR(posed[3], want[2], 1e-9) << c.what;
    // Parents affect the pose only, so the rest corner stays at x = 16 however long the chain is.
    EXPECT_EQ(records(*r, "rest")[1], 16) << c.what;
  }
}

TEST(BBS, MeshesAreTriangles) {
  // Seven vertices: two whole triangles, the seventh only moves the centre.
  json mesh = {{"origin", {1, 0, 0}},
               {"vertices", {0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0, 70, 5}},
               {"uvs", {0, 0, 16, 0, 0, 16, 0, 0, 16, 0, 0, 16, 8, 8}}};
  // Two uv pairs can't cover seven vertices, so this mesh is skipped, as is the bare 7 in the
  // list, without costing the valid mesh its quads.
  json tooFewUvs = mesh;
  tooFewUvs["uvs"] = {0, 0, 16, 0};
  json groups = {{"m", group(json::array(), {{"meshes", {mesh, tooFewUvs, 7}}})}};
  auto r = convert(document(groups));
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(checkQon(r->qon, "bbs", 1).quads, 2u);
  // Entries 11 to 15 are corner 2: vertex (0, 16, 0) plus the origin (1, 0, 0) is (1, 16, 0), and
  // uv (0, 16) over 16 is (0, 1). The winding of the three vertices alone would give a normal of
  // +z, so the last check fails if the normal is not turned away from the centre.
  const auto rec = records(*r, "quads");
  // The fourth corner repeats the third; vertices sit relative to the origin.
  EXPECT_EQ(std::vector<double>(rec.begin() + 11, rec.begin() + 16), (std::vector<double>{1, 16, 0, 0, 1}));
  EXPECT_EQ(std::vector<double>(rec.begin() + 16, rec.begin() + 21), (std::vector<double>{1, 16, 0, 0, 1}));
  // The centre is the mean of all seven vertices, z = 70 / 7 = 10 in front of
  // the z = 0 plane, so the outward normal is -z.
  EXPECT_EQ(rec[23], -1);
}

// Names say which group is the head, an arm, a leg or the body; where their
// cubes stand decides.
TEST(BBS, HumanoidWhenTheGroupsStandAsAPlayer) {
  // Every face drawn, so each cube is seen whole.
  json faces = json::object();
  for (const char* f : {"front", "back", "right", "left", "top", "bottom"}) faces[f] = {0, 0, 4, 4};
  auto solid = [&](json from, json size) { return group({box(from, size, faces)}); };
  // The player stands in layers: leg from y = 0 to 12, body and arm from 12 to 24, head from 24 to
  // 32. One arm and one leg are enough.
  const json head = solid({-4, 24, -4}, {8, 8, 8});
  const json body = solid({-4, 12, -2}, {8, 12, 4});
  const json arm = solid({4, 12, -2}, {4, 12, 4});
  const json leg = solid({0, 0, -2}, {4, 12, 4});
  // A quadruped: the head in front of a horizontal body, legs at both ends.
  const json snout = solid({-4, 10, -16}, {8, 8, 8});
  // Snout and trunk both span y = 10 to 18, and the snout ends at z = -8 where the trunk begins,
  // so this head is ahead of the body, not above it.
  const json trunk = solid({-5, 10, -8}, {10, 8, 18});
  const json frontLeg = solid({1, 0, -8}, {4, 10, 4});
  const json hindLeg = solid({1, 0, 6}, {4, 10, 4});
  struct Case {
    const char* what;
    json groups;
    bool humanoid;
  };
  const Case cases[] = {
      {"a player's head, body, arm and leg", {{"head", head}, {"left_arm", arm}, {"body", body}, {"leg", leg}}, true},
      {"the head group without cubes", {{"head", group(json::array())}, {"left_arm", arm}, {"body", body}}, false},
      {"no arm", {{"Head", head}, {"leg", leg}, {"body", body}}, false},
      {"a leg reaching the shoulders", {{"head", head}, {"arm", arm}, {"body", body}, {"leg", arm}}, false},
      {"four legs under a horizontal body, the front ones named arms",
       {{"head", snout}, {"body", trunk}, {"left_arm", frontLeg}, {"left_leg", hindLeg}},
       false},
  };
  for (const Case& c : cases) {
    auto r = convert(document(c.groups));
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().text;
    EXPECT_EQ(r->humanoid, c.humanoid) << c.what;
  }
  // Groups without cubes are no bones.
  auto r = convert(document(cases[1].groups));
  ASSERT_TRUE(r.has_value());
  // The head in that row has an empty cube list, so two of its three groups remain.
  EXPECT_EQ(json::parse(r->qon)["bones"].size(), 2u);
}

// "no groups" is for a group object that is missing, empty or of the wrong type; "no textured
// cubes" is for groups that yield no quad. A height of 0 leaves the front face no area, three uv
// numbers are one short, and 1e300 is a finite double whose square is not.
TEST(BBS, Errors) {
  struct Case {
    const char* what;
    json doc;
    std::string error;
  };
  const Case cases[] = {
      {"no model", json::object(), "no groups"},
      {"groups empty", document(json::object()), "no groups"},
      {"groups a list", document(json::array({group({box()})})), "no groups"},
      {"no cubes", document({{"body", group(json::array())}}), "no textured cubes"},
      {"flat cube", document({{"body", group({box({0, 0, 0}, {16, 0, 16})})}}), "no textured cubes"},
      {"short uvs", document({{"body", group({box({0, 0, 0}, {16, 16, 16}, {{"front", {0, 0, 16}}})})}}),
       "no textured cubes"},
      {"huge cube", document({{"body", group({box({0, 0, 0}, {1e300, 1e300, 1e300})})}}), "no textured cubes"},
  };
  for (const auto& c : cases) {
    auto r = convert(c.doc);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().text, c.error) << c.what;
  }
  // dump() can't produce broken JSON, so this text goes in directly. With position 0, rfind
  // matches only at the start of the message and leaves the rest of the wording open.
  const std::string notJson = "{\"model\":";
  auto r = convertBBS(notJson, "m", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text.rfind("parse error at line 1", 0), 0u) << r.error().text;
}

// Any member of a document replaced by a value of another type (or an extreme
// number) gives either a well-formed quad model or one of the messages.
TEST(BBS, WrongTypesAnywhereNeverBreakTheOutput) {
  // The base document combines a parent, an offset, a mesh, an extra texture and turns at cube,
  // mesh and group level, so the replacements below reach many different reads.
  json turned = box({0, 0, 0}, {4, 8, 4}, {{"front", {0, 0, 4, 8}}, {"top", {4, 4, 0, 0}}});
  turned["rotate"] = {0, 30, 0};
  turned["origin"] = {2, 0, 2};
  turned["offset"] = 0.25;
  json mesh = {{"origin", {1, 0, 0}},
               {"rotate", {5, 0, 0}},
               {"vertices", {0, 0, 0, 4, 0, 0, 0, 4, 0}},
               {"uvs", {0, 0, 4, 0, 0, 4}}};
  json groups = {{"arm", group({turned}, {{"parent", "body"}, {"rotate", {0, 0, 10}}, {"bbs_extra_texture", "glow"}})},
                 {"body", group({box()}, {{"meshes", {mesh}}, {"origin", {0, 12, 0}}, {"rotate", {20, 0, 0}}})}};
  json doc = document(groups, {64, 32});
  doc["bbs_extra_textures"] = {{"glow", "glow.png"}};
  std::vector<json::json_pointer> pointers;
  testing::allPointers(doc, json::json_pointer(), pointers);
  std::size_t converted = 0;
  for (const auto& ptr : pointers) {
    for (const json& value : testing::wrongValues()) {
      // A fresh copy for each value keeps changes from adding up, so a failure belongs to the one
      // replacement named in the trace.
      json changed = doc;
      changed[ptr] = value;
      auto r = convert(changed, {"m/skin.png", "m/glow.png"});
      // A parse error is not accepted here, because the changed document is still dumped as valid
      // JSON.
      if (!r) {
        EXPECT_TRUE(r.error().text == "no groups" || r.error().text == "no textured cubes")
            << ptr.to_string() << " = " << value.dump() << ": " << r.error().text;
        continue;
      }
      ++converted;
      SCOPED_TRACE(ptr.to_string() + " = " + value.dump());
      // The texture count is read from the output, since a replacement can leave one texture or
      // two: without a usable texture name the arm falls back to skin.png.
      checkQon(r->qon, "bbs", json::parse(r->qon)["tex"].size());
    }
  }
  // Keeps the loop from passing on errors alone: on average more than one replacement per pointer
  // must still convert.
  EXPECT_GT(converted, pointers.size());
}

// Every BBS model of the corpus converts with the PNGs beside it.
TEST(BBS, CorpusFiles) {
  struct Case {
    const char* path;
    std::size_t quads, bones;
  };
  const Case cases[] = {
      {"bbs-fs/models/player/steve_bends/model.bbs.json", 462, 12},
      {"bbs-mod/models/player/alex_bends/alex_bends_by_michaelcreeper_.bbs.json", 462, 12},
      {"bbs-mod/models/player/steve/steve.bbs.json", 72, 7},
      {"bbs-mod/models/player/steve_3d/steve.bbs.json", 9444, 7},
  };
  namespace fs = std::filesystem;
  const std::string root = testing::corpusRoot() + "/bbs";
  // A missing corpus fails the test, and stops it before the directory iterator, which would
  // throw.
  ASSERT_TRUE(fs::is_directory(root)) << root;
  std::size_t seen = 0;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().string().ends_with(".bbs.json")) ++seen;
  // The table must match the number of files found, so a model added to the corpus can't go
  // unnoticed.
  EXPECT_EQ(seen, std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const fs::path doc = fs::path(root) / c.path;
    std::vector<std::string> pngs;
    // Paths are taken relative to root with forward slashes, the form in which they appear in
    // "tex" after the prefix.
    for (const auto& e : fs::directory_iterator(doc.parent_path()))
      if (e.path().extension() == ".png") pngs.push_back(fs::relative(e.path(), root).generic_string());
    std::sort(pngs.begin(), pngs.end());
    ASSERT_EQ(pngs.size(), 1u);
    auto r = convertBBS(testing::readFile(doc.string()), doc.parent_path().filename().string(), pngs);
    ASSERT_TRUE(r.has_value()) << r.error().text;
    const auto stats = checkQon(r->qon, "bbs", 1);
    EXPECT_EQ(stats.quads, c.quads);
    EXPECT_EQ(stats.bones, c.bones);
    EXPECT_TRUE(r->humanoid);
    EXPECT_EQ(json::parse(r->qon)["tex"], json({"bbs:textures/" + pngs[0]}));
    // A divisor that is too small would push the maximum past 1, for example a uv of 64 over a
    // width of 16.
    EXPECT_GE(stats.minU, 0);
    EXPECT_LE(stats.maxU, 1);
    EXPECT_GE(stats.minV, 0);
    EXPECT_LE(stats.maxV, 1);
  }
}

}  // namespace
}  // namespace pelterra

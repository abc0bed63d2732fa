/*
 * Feeds small hand-built Blockbench documents, and then real ones from a corpus, to the converter
 * and checks the quad model that comes back. The builders at the top make textures, faces, cubes
 * and whole documents as JSON; convert() dumps them to text, so every case passes through the
 * parser as a file would. Results are read from the returned JSON text as flat lists of 24 numbers
 * per face: one leading number, four corners of x, y, z, u, v, and a normal. Later tests cover
 * wrong types in a document and the corpus files, with checkQon judging the output's form.
 */
#include "convert/bbmodel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "convert/qon_check.h"
#include "util/base64.h"

namespace pelterra {
namespace {

using json = nlohmann::json;
using testing::checkQon;

// The eight-byte PNG signature followed by plain text. Tests expect these bytes back unchanged, so
// conversion must not depend on the picture being decodable.
const std::string kPngBytes = std::string("\x89PNG\r\n\x1a\n", 8) + "not really an image";
// Compared as a whole string in two tests, so a change of wording in the converter has to be made
// here too.
const std::string kNotEmbedded =
    "the textures of this .bbmodel are not embedded (saved as separate files) — open it in Blockbench and use "
    "File → Save Model so the textures are stored inside";

// The default of 16 matches the 16-pixel UV box of face(), so corner UVs come out as exactly 0 or
// 1 and can be compared without a tolerance.
json texture(const std::string& name, int uvSize = 16) {
  return {{"name", name},
          {"source", "data:image/png;base64," + base64Encode(kPngBytes)},
          {"uv_width", uvSize},
          {"uv_height", uvSize}};
}

// The uv list holds two opposite corners in pixels: u1, v1, u2, v2. The texture is a json value
// and not an int so that a case can pass null.
json face(json tex = 0, json uv = {0, 0, 16, 16}) { return {{"texture", tex}, {"uv", uv}}; }

// An outliner refers to an element by its uuid, here "uuid-" plus the name. Cubes that an outliner
// has to tell apart therefore need different names.
json cube(const std::string& name, json faces, json from = {0, 0, 0}, json to = {16, 16, 16}) {
  return {{"name", name}, {"uuid", "uuid-" + name}, {"type", "cube"}, {"from", from}, {"to", to}, {"faces", faces}};
}

// The "free" format makes the texture's own uv_width and uv_height count, not the resolution given
// here; UvSizeDependsOnTheModelFormat replaces both members to test that choice.
json document(json textures, json elements, json outliner = json::array()) {
  return {{"meta", {{"model_format", "free"}}},
          {"resolution", {{"width", 16}, {"height", 16}}},
          {"textures", textures},
          {"elements", elements},
          {"outliner", outliner}};
}

// The two callbacks add different prefixes so that a mix-up shows: "assets/t/" must appear in the
// keys of pngs and texPaths, and "ref/" in the model's "tex" list.
Result<BbResult> convert(const std::string& bytes) {
  return convertBBModel(
      bytes, [](std::string_view f) { return "assets/t/" + std::string(f); },
      [](std::string_view f) { return "ref/" + std::string(f); });
}

Result<BbResult> convert(const json& doc) { return convert(doc.dump()); }

// The records of texture `tex` in "quads" (posed) or "rest".
std::vector<double> records(const BbResult& r, const char* which, int tex = 0) {
  // The key is the texture index written as text, and all faces of that texture follow each other
  // in one list. Record n therefore starts at 24 * n.
  return json::parse(r.qon)[which][std::to_string(tex)].get<std::vector<double>>();
}

// The (u, v) of the four corners of the first record.
std::vector<std::pair<double, double>> cornerUvs(const std::vector<double>& rec) {
  // Corner c starts at 1 + 5c with its position, and u and v follow at +3 and +4. For corner 2
  // that is rec[14] and rec[15].
  std::vector<std::pair<double, double>> out;
  for (int c = 0; c < 4; ++c) out.emplace_back(rec[1 + c * 5 + 3], rec[1 + c * 5 + 4]);
  return out;
}

// The whole output is compared as text, so key order, number format and even the sign of -0 are
// part of what is fixed. Nothing is rotated, which is why "quads" and "rest" hold the same record.
// Read in fives after the leading 0, its corners are (16, 16, 0), (0, 16, 0), (0, 0, 0) and (16,
// 0, 0), with the normal at the end.
TEST(BBModel, OneCubeFaceGivesTheExactRecordAndDocument) {
  auto r = convert(document({texture("Skin")}, {cube("box", {{"north", face()}})}));
  ASSERT_TRUE(r.has_value()) << r.error().text;
  const std::string record = "[0,16,16,0,0,0,0,16,0,1,0,0,0,0,1,1,16,0,0,0,1,-0,-0,-1]";
  EXPECT_EQ(r->qon, R"({"bbmodel":true,"bones":[{"n":"box","o":[0,0,0],"p":-1,"r":[0,0,0]}],"quads":{"0":)" + record +
                        R"(},"rest":{"0":)" + record + R"(},"tex":["ref/skin.png"]})");
  EXPECT_EQ(r->skipped, 0);
  EXPECT_FALSE(r->humanoid);
  ASSERT_EQ(r->pngs.size(), 1u);
  EXPECT_EQ(r->pngs.at("assets/t/skin.png"), kPngBytes);
  ASSERT_NE(r->doc, nullptr);
  // The kept document ties each output path to the index of its texture, and origSrc holds the
  // source text at that same index.
  EXPECT_EQ(r->doc->texPaths, (std::map<std::string, std::size_t>{{"assets/t/skin.png", 0}}));
  ASSERT_EQ(r->doc->origSrc.size(), 1u);
  EXPECT_EQ(r->doc->origSrc[0], "data:image/png;base64," + base64Encode(kPngBytes));
  EXPECT_TRUE(r->doc->entry.empty());
  EXPECT_EQ(num(r->doc->raw["resolution"]["width"]), 16);
}

TEST(BBModel, FaceRotationTurnsUvsInQuarterTurns) {
  using UV = std::vector<std::pair<double, double>>;
  const UV none = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const UV quarter = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  struct Case {
    json rotation;
    UV want;
  };
  // Whole quarter turns are counted and wrap at four: 450 is five turns, the same as one. Parts of
  // a turn are dropped, so 89 gives none and 90.9 gives one. With one turn each corner takes the
  // UV that the corner before it had: corner 0 gets (0, 1), which was corner 3's.
  const Case cases[] = {
      {0, none},
      {90, quarter},
      {-90, none},  // the remainder keeps the sign of the dividend: no turn
      {180, {{1, 1}, {0, 1}, {0, 0}, {1, 0}}},
      {270, {{1, 0}, {1, 1}, {0, 1}, {0, 0}}},
      {450, quarter},
      {89, none},
      {90.9, quarter},
      {"90", none},  // not a number
      {1e300, none},
  };
  for (const auto& c : cases) {
    json f = face();
    f["rotation"] = c.rotation;
    auto r = convert(document({texture("t")}, {cube("box", {{"north", f}})}));
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(cornerUvs(records(*r, "quads")), c.want) << c.rotation.dump();
    // Positions stay where they were.
    EXPECT_EQ(records(*r, "quads")[1], 16) << c.rotation.dump();
  }
}

TEST(BBModel, InflateMovesEveryCornerOutwards) {
  json c = cube("box", {{"north", face()}});
  c["inflate"] = 1;
  auto r = convert(document({texture("t")}, {c}));
  ASSERT_TRUE(r.has_value()) << r.error().text;
  const auto rec = records(*r, "quads");
  // The cube from 0 to 16 grows by 1 on each side and spans -1 to 17. The north face lies at the
  // low z end, so z becomes -1 for all four corners while the normal stays (0, 0, -1).
  const double want[4][3] = {{17, 17, -1}, {-1, 17, -1}, {-1, -1, -1}, {17, -1, -1}};
  for (int k = 0; k < 4; ++k)
    for (int a = 0; a < 3; ++a) EXPECT_EQ(rec[1 + k * 5 + a], want[k][a]) << "corner " << k;
  EXPECT_EQ(rec[23], -1);
}

// "quads" holds the model as posed and "rest" the model without its group rotations. An element's
// own rotation is part of its shape and so belongs in both. Cube "a" gets its turn from a group,
// cube "b" the same turn from itself; their records start at 0 and 24, in element order.
TEST(BBModel, GroupRotationPosesButDoesNotRestAndElementRotationDoesBoth) {
  json grouped = cube("a", {{"north", face()}});
  json turned = cube("b", {{"north", face()}});
  turned["rotation"] = {0, 90, 0};
  turned["origin"] = {0, 0, 0};
  // An outliner entry is either a group object with children or the bare uuid of an element, so
  // this one puts "a" inside the group and "b" at the top level.
  json outliner = {
      {{"name", "g"}, {"uuid", "g1"}, {"origin", {0, 0, 0}}, {"rotation", {0, 90, 0}}, {"children", {"uuid-a"}}},
      "uuid-b"};
  auto r = convert(document({texture("t")}, {grouped, turned}, outliner));
  ASSERT_TRUE(r.has_value()) << r.error().text;
  const auto posed = records(*r, "quads"), rest = records(*r, "rest");
  ASSERT_EQ(posed.size(), 48u);
  // Ry(90) takes (x, y, z) to (z, y, -x): the first corner (16, 16, 0) goes to
  // (0, 16, -16) and the normal (0, 0, -1) to (-1, 0, 0).
  auto expectTurned = [](const std::vector<double>& v, std::size_t at, const char* what) {
    // Turned values are compared with a tolerance because a rotation through sine and cosine can
    // leave tiny remainders where 0 or 16 is meant. Unturned values below are compared exactly.
    EXPECT_NEAR(v[at + 1], 0, 1e-12) << what;
    EXPECT_NEAR(v[at + 2], 16, 1e-12) << what;
    EXPECT_NEAR(v[at + 3], -16, 1e-12) << what;
    EXPECT_NEAR(v[at + 21], -1, 1e-12) << what;
  };
  auto expectUnturned = [](const std::vector<double>& v, std::size_t at, const char* what) {
    EXPECT_EQ(v[at + 1], 16) << what;
    EXPECT_EQ(v[at + 3], 0) << what;
    EXPECT_EQ(v[at + 23], -1) << what;
  };
  expectTurned(posed, 0, "group, posed");
  expectUnturned(rest, 0, "group, rest");
  expectTurned(posed, 24, "element, posed");
  expectTurned(rest, 24, "element, rest");
  // The group's name goes before the element's in the bone name.
  const auto bones = json::parse(r->qon)["bones"];
  EXPECT_EQ(bones[0]["n"], "g › a");
  EXPECT_EQ(bones[1]["n"], "b");
}

TEST(BBModel, NestedGroupsTurnInnermostFirst) {
  // Inner group: 90° about X; outer: 90° about Y. (0,16,0)-ish corners first
  // go about X, then about Y.
  json c = cube("c", {{"north", face()}});
  // The order matters: turning about Y first would take the corner (16, 16, 0) to (0, 16, -16) and
  // then about X to (0, 16, 16), not to the (16, 0, -16) expected below. Neither group gives an
  // origin, and the expected numbers are those of a pivot at (0, 0, 0).
  json outliner = {{{"name", "outer"},
                    {"rotation", {0, 90, 0}},
                    {"children", {{{"name", "inner"}, {"rotation", {90, 0, 0}}, {"children", {"uuid-c"}}}}}}};
  auto r = convert(document({texture("t")}, {c}, outliner));
  ASSERT_TRUE(r.has_value()) << r.error().text;
  const auto posed = records(*r, "quads");
  // (16, 16, 0) →x90→ (16, 0, 16) →y90→ (16, 0, -16).
  EXPECT_NEAR(posed[1], 16, 1e-12);
  EXPECT_NEAR(posed[2], 0, 1e-12);
  EXPECT_NEAR(posed[3], -16, 1e-12);
  // Only the innermost group goes into the bone name; "outer" leaves no trace in it.
  EXPECT_EQ(json::parse(r->qon)["bones"][0]["n"], "inner › c");
}

TEST(BBModel, UvSizeDependsOnTheModelFormat) {
  struct Case {
    const char* what;
    json meta;
    json resolution;
    json uvWidth, uvHeight;
    double u, v;  // of the corner at pixel (16, 16)
  };
  // A default json is null. Assigned below it leaves the key in place with a null value, so the
  // "no resolution" and "without uv_height" cases test null members and not absent keys.
  const json none;
  // Each expected value is 16 divided by the size that wins: 16 / 32 = 0.5 for the texture, 16 /
  // 64 = 0.25 for a project width of 64. Width and height fall back separately: with uv_width 32
  // and no uv_height, u uses the texture and v the project. A project width of 0 discards its
  // height as well, so v is 16 / 16 = 1 although the height says 64.
  const Case cases[] = {
      {"free uses the texture", {{"model_format", "free"}}, {{"width", 64}, {"height", 64}}, 32, 32, 0.5, 0.5},
      {"java_block uses the texture",
       {{"model_format", "java_block"}},
       {{"width", 64}, {"height", 64}},
       32,
       32,
       0.5,
       0.5},
      {"missing format uses the texture", json::object(), {{"width", 64}, {"height", 64}}, 32, 32, 0.5, 0.5},
      {"bedrock uses the project", {{"model_format", "bedrock"}}, {{"width", 64}, {"height", 32}}, 32, 32, 0.25, 0.5},
      {"texture width 0 uses the project",
       {{"model_format", "free"}},
       {{"width", 64}, {"height", 32}},
       0,
       32,
       0.25,
       0.5},
      {"no resolution is 16", {{"model_format", "bedrock"}}, none, 32, 32, 1, 1},
      {"resolution width 0 is 16 by 16", {{"model_format", "bedrock"}}, {{"width", 0}, {"height", 64}}, 32, 32, 1, 1},
      // A zero height would divide into infinity.
      {"resolution without height", {{"model_format", "bedrock"}}, {{"width", 64}}, 32, 32, 0.25, 1},
      {"texture without uv_height", {{"model_format", "free"}}, {{"width", 64}, {"height", 32}}, 32, none, 0.5, 0.5},
      {"neither height", {{"model_format", "free"}}, {{"width", 64}}, 32, 0, 0.5, 1},
  };
  for (const auto& c : cases) {
    json tex = texture("t");
    tex["uv_width"] = c.uvWidth;
    tex["uv_height"] = c.uvHeight;
    json doc = document({tex}, {cube("box", {{"north", face()}})});
    doc["meta"] = c.meta;
    doc["resolution"] = c.resolution;
    auto r = convert(doc);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().text;
    checkQon(r->qon, "bbmodel", 1);
    // Corner 2 of an unrotated face carries the second uv pair, the pixel (16, 16), so its u and v
    // show the divisors directly.
    const auto uvs = cornerUvs(records(*r, "quads"));
    EXPECT_EQ(uvs[2].first, c.u) << c.what;
    EXPECT_EQ(uvs[2].second, c.v) << c.what;
  }
}

TEST(BBModel, TextureFileNames) {
  json unnamed = texture("");
  unnamed.erase("name");
  json numberName = texture("");
  numberName["name"] = 5;
  // The position in this list matters, since a missing, non-text or empty name becomes "texture_"
  // plus the index. A lower-case ".png" ending is removed before the name is lowered and cleaned,
  // so "Skin.PNG" keeps its ending and becomes "skin.png.png", while ".png" has nothing left and
  // becomes "texture_8.png". A name already taken gets underscores until it is free: the second
  // "skin" takes "skin_", which pushes the later "skin_" to "skin__".
  json textures = {texture("skin"),  texture("skin"),  unnamed,    texture("Skin.PNG"), texture("My Tex!.png"),
                   texture("Ωmega"), texture("skin_"), numberName, texture(".png")};
  auto r = convert(document(textures, {cube("box", {{"north", face()}})}));
  ASSERT_TRUE(r.has_value()) << r.error().text;
  const std::vector<std::string> want = {"skin.png",  "skin_.png",  "texture_2.png", "skin.png.png", "my_tex_.png",
                                         "_mega.png", "skin__.png", "texture_7.png", "texture_8.png"};
  const auto tex = json::parse(r->qon)["tex"];
  ASSERT_EQ(tex.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(tex[i], "ref/" + want[i]);
    EXPECT_EQ(r->pngs.count("assets/t/" + want[i]), 1u) << want[i];
    // The path has to lead back to the index of the texture it was made from, even where several
    // names collided.
    EXPECT_EQ(r->doc->texPaths.at("assets/t/" + want[i]), i);
  }
}

TEST(BBModel, OnlyDecodableDataUrlsAreEmbedded) {
  auto withSource = [](json source) {
    json t = texture("x");
    t["source"] = source;
    return t;
  };
  // Seven of the eight textures share the name "x", and the six that cannot be embedded still
  // reserve their file names. The last one is thus the seventh "x" and ends up with six
  // underscores.
  json textures = {
      texture("good"),
      withSource("C:\\models\\skin.png"),
      withSource("data:image/png;base64"),  // no comma
      withSource("data:image/png;base64,@@@@"),
      withSource("data:text/plain;base64,QUJD"),
      withSource("data:imag"),
      withSource(42),
      withSource("data:image/png;base64,QUJD"),  // any bytes will do
  };
  // The north face uses texture 1, which is skipped, and the south face texture 0, which is
  // embedded. Both must come out.
  auto r = convert(document(textures, {cube("box", {{"north", face(1)}, {"south", face(0)}})}));
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(r->skipped, 6);
  EXPECT_EQ(r->pngs.size(), 2u);
  EXPECT_EQ(r->pngs.at("assets/t/x______.png"), "ABC");
  EXPECT_EQ(r->doc->origSrc.size(), 8u);
  EXPECT_EQ(r->doc->origSrc[1], "C:\\models\\skin.png");
  // A source that is not text is kept as an empty string, so origSrc stays in step with the
  // texture indexes.
  EXPECT_EQ(r->doc->origSrc[6], "");
  // A skipped texture keeps its slot and its faces.
  const auto stats = checkQon(r->qon, "bbmodel", 8);
  EXPECT_EQ(stats.quads, 2u);
  EXPECT_EQ(records(*r, "quads", 1).size(), 24u);
}

TEST(BBModel, ErrorTexts) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  };
  // The list is not empty but nothing in it can be embedded, which must give a different message
  // from having no textures at all.
  json pathOnly = texture("skin");
  pathOnly["source"] = "skin.png";
  json box = cube("box", {{"north", face()}});
  // Faces that cannot be drawn are dropped one by one without an error of their own: a texture
  // index outside the list, a null texture, three uv numbers where four are needed, or a face
  // without a usable normal. The flat box has no height, so its north face has no area. Each
  // document here has just one face, so dropping it leaves nothing and gives the "no textured
  // cubes" message.
  const Case cases[] = {
      {"empty textures", document(json::array(), {box}).dump(), "this .bbmodel has no textures to change"},
      {"textures not a list", document(json::object(), {box}).dump(), "this .bbmodel has no textures to change"},
      {"not embedded", document({pathOnly}, {box}).dump(), kNotEmbedded},
      {"no elements", document({texture("t")}, json::array()).dump(), "this .bbmodel has no textured cubes"},
      {"texture index out of range", document({texture("t")}, {cube("box", {{"north", face(1)}})}).dump(),
       "this .bbmodel has no textured cubes"},
      {"negative texture index", document({texture("t")}, {cube("box", {{"north", face(-1)}})}).dump(),
       "this .bbmodel has no textured cubes"},
      {"null texture", document({texture("t")}, {cube("box", {{"north", face(nullptr)}})}).dump(),
       "this .bbmodel has no textured cubes"},
      {"short uv", document({texture("t")}, {cube("box", {{"north", face(0, {0, 0, 16})}})}).dump(),
       "this .bbmodel has no textured cubes"},
      {"flat box", document({texture("t")}, {cube("box", {{"north", face()}}, {0, 0, 0}, {16, 0, 16})}).dump(),
       "this .bbmodel has no textured cubes"},
      // Positions beyond what a normal can be computed from: no number that
      // JSON cannot hold may reach the output.
      {"huge box",
       document({texture("t")}, {cube("box", {{"north", face()}}, {0, 0, 0}, {1e300, 1e300, 1e300})}).dump(),
       "this .bbmodel has no textured cubes"},
  };
  for (const auto& c : cases) {
    auto r = convert(c.bytes);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().text, c.error) << c.what;
  }
  // The explicit std::string picks the overload that takes raw text, so the broken JSON reaches
  // the parser. Column 15 is the closing brace that stands where a list item or "]" should be.
  // Only the start of the message is compared, as the rest is the parser's own wording.
  auto bad = convert(std::string("{\"textures\": [}"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text.rfind("this .bbmodel could not be read: parse error at line 1, column 15", 0), 0u)
      << bad.error().text;
}

TEST(BBModel, HiddenElementsAndGroupsAreLeftOut) {
  struct Case {
    const char* what;
    json elements;
    json outliner;
    std::size_t quads;
    bool humanoid;
  };
  // Each element a whole box standing where a player's part of its name
  // does (anything else at the head), six faces each.
  auto named = [](const std::string& name, json extra = json::object()) {
    // The default box sits on top of the body, from y = 24 to 32. The other boxes complete a
    // standing figure: legs from 0 to 12, the body from 12 to 24, and an arm beside the body at x
    // = 4 to 8.
    json from = {-4, 24, -4}, to = {4, 32, 4};
    if (name == "body") from = {-4, 12, -2}, to = {4, 24, 2};
    if (name.find("arm") != std::string::npos && name != "armhead") from = {4, 12, -2}, to = {8, 24, 2};
    if (name == "leg") from = {0, 0, -2}, to = {4, 12, 2};
    json faces = json::object();
    for (const char* f : {"north", "south", "east", "west", "up", "down"}) faces[f] = face();
    json c = cube(name, faces, from, to);
    // update() replaces members of the same name, so an extra can hide the element or, as in the
    // last case, move it by giving new from and to values.
    c.update(extra);
    return c;
  };
  const json body = named("body");
  // Each box has six faces, so 18 quads mean that all three parts are shown and 12 that one was
  // left out. A hidden part must not count towards the figure either: without its arm the model is
  // no longer humanoid. Only a real false hides, so "visibility": 0 leaves the arm in place. In
  // "armhead" a single box cannot stand for both head and arm.
  const Case cases[] = {
      {"head and left arm", {named("Head"), named("left_arm"), body}, json::array(), 18, true},
      {"one element named armhead", {named("armhead"), body}, json::array(), 12, false},
      {"head alone", {named("head"), named("leg"), body}, json::array(), 18, false},
      {"hidden arm", {named("head"), named("arm", {{"visibility", false}}), body}, json::array(), 12, false},
      {"arm not exported", {named("head"), named("arm", {{"export", false}}), body}, json::array(), 12, false},
      {"visibility not a boolean", {named("head"), named("arm", {{"visibility", 0}}), body}, json::array(), 18, true},
      {"arm in a group not exported",
       {named("head"), named("arm"), body},
       {{{"name", "g"}, {"export", false}, {"children", {"uuid-arm"}}}},
       12,
       false},
      {"arm in a group inside a hidden group",
       {named("head"), named("arm"), body},
       {{{"name", "outer"}, {"visibility", false}, {"children", {{{"name", "inner"}, {"children", {"uuid-arm"}}}}}}},
       12,
       false},
      {"a later mention outside the hidden group wins",
       {named("head"), named("arm"), body},
       {{{"name", "g"}, {"visibility", false}, {"children", {"uuid-arm"}}}, "uuid-arm"},
       18,
       true},
      // Where the parts stand decides, whatever their names: an arm hanging
      // below the body is a front leg.
      {"an arm below the body",
       {named("head"), named("arm", {{"from", {4, -12, -2}}, {"to", {8, 0, 2}}}), body},
       json::array(),
       18,
       false},
  };
  for (const auto& c : cases) {
    auto r = convert(document({texture("t")}, c.elements, c.outliner));
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().text;
    EXPECT_EQ(checkQon(r->qon, "bbmodel", 1).quads, c.quads) << c.what;
    EXPECT_EQ(r->humanoid, c.humanoid) << c.what;
  }
}

TEST(BBModel, BoneNames) {
  struct Case {
    const char* what;
    json outliner;
    std::string bone;
  };
  // The group's name is put in front of the element's unless it is empty or differs from it only
  // in case, where it would add nothing.
  const Case cases[] = {
      {"no group", json::array(), "arm"},
      {"group", {{{"name", "Body"}, {"children", {"uuid-arm"}}}}, "Body › arm"},
      {"group of the same name but case", {{{"name", "ARM"}, {"children", {"uuid-arm"}}}}, "arm"},
      {"group without a name", {{{"name", ""}, {"children", {"uuid-arm"}}}}, "arm"},
      // A node without a name takes its data from the groups list by uuid.
      {"group from the groups list", {{{"uuid", "g1"}, {"children", {"uuid-arm"}}}}, "Torso › arm"},
  };
  for (const auto& c : cases) {
    json doc = document({texture("t")}, {cube("arm", {{"north", face()}})}, c.outliner);
    // Present in every case, but only the last outliner has a node that refers to "g1", so the
    // other names must not be affected by it.
    doc["groups"] = {{{"uuid", "g1"}, {"name", "Torso"}}};
    auto r = convert(doc);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().text;
    EXPECT_EQ(json::parse(r->qon)["bones"][0]["n"], c.bone) << c.what;
  }
}

TEST(BBModel, GroupsListSuppliesRotationAndVisibility) {
  // These nodes carry just a uuid and children. Rotation and visibility can therefore only come
  // from the groups list added below.
  json doc = document({texture("t")}, {cube("a", {{"north", face()}}), cube("b", {{"north", face()}})},
                      {{{"uuid", "g1"}, {"children", {"uuid-a"}}}, {{"uuid", "g2"}, {"children", {"uuid-b"}}}});
  doc["groups"] = {{{"uuid", "g1"}, {"name", "turned"}, {"origin", {0, 0, 0}}, {"rotation", {0, 90, 0}}},
                   {{"uuid", "g2"}, {"name", "gone"}, {"visibility", false}}};
  auto r = convert(doc);
  ASSERT_TRUE(r.has_value()) << r.error().text;
  const auto posed = records(*r, "quads");
  // One record is left: "b" is gone with its hidden group. The z of -16 shows that "a" was turned,
  // since its first corner (16, 16, 0) goes to (0, 16, -16).
  ASSERT_EQ(posed.size(), 24u);
  EXPECT_NEAR(posed[3], -16, 1e-12);
}

TEST(BBModel, MeshFaces) {
  json mesh = {{"name", "m"},
               {"uuid", "uuid-m"},
               {"type", "mesh"},
               {"origin", {10, 0, 0}},
               {"vertices", {{"a", {0, 0, 0}}, {"b", {16, 0, 0}}, {"c", {16, 16, 0}}, {"d", {0, 16, 0}}}},
               {"faces",
                {{"tri",
                  {{"texture", "skin"},  // text: texture 0
                   {"vertices", {"a", "b", "c"}},
                   {"uv", {{"a", {0, 16}}, {"b", {16, 16}}, {"c", {16, 0}}}}}},
                 {"quad", {{"texture", 0}, {"vertices", {"a", "b", "c", "d"}}, {"uv", {{"a", {0, 16}}}}}},
                 {"two corners", {{"texture", 0}, {"vertices", {"a", "b"}}}},
                 {"untextured", {{"texture", nullptr}, {"vertices", {"a", "b", "c"}}}}}}};
  auto r = convert(document({texture("t")}, {mesh}));
  ASSERT_TRUE(r.has_value()) << r.error().text;
  // Four faces go in and two come out: a face needs a texture and at least three corners.
  const auto stats = checkQon(r->qon, "bbmodel", 1);
  EXPECT_EQ(stats.quads, 2u);
  const auto posed = records(*r, "quads");
  // Faces come in key order: "quad" before "tri".
  const std::vector<double> quad(posed.begin(), posed.begin() + 24), tri(posed.begin() + 24, posed.end());
  // Vertices are relative to the origin; a UV missing for a key reads (0, 0).
  EXPECT_EQ(std::vector<double>(quad.begin() + 1, quad.begin() + 11),
            (std::vector<double>{10, 0, 0, 0, 1, 26, 0, 0, 0, 0}));
  // The triangle repeats its third corner.
  EXPECT_EQ(std::vector<double>(tri.begin() + 11, tri.begin() + 16),
            std::vector<double>(tri.begin() + 16, tri.begin() + 21));
  EXPECT_EQ(std::vector<double>(tri.begin() + 11, tri.begin() + 16), (std::vector<double>{26, 16, 0, 1, 0}));
  // The centre (18, 8, 0) lies in the face's plane, so which way the normal
  // points is up to the winding: it is ±z either way.
  EXPECT_EQ(std::abs(tri[23]), 1);
}

TEST(BBModel, CrossedMeshFacesAreDrawnAroundTheirEdge) {
  // A face listing its corners a, b, d, c: in file order the two triangles
  // would cross. Each corner keeps its own UV.
  json mesh = {{"name", "m"},
               {"uuid", "uuid-m"},
               {"type", "mesh"},
               {"origin", {0, 0, 0}},
               {"vertices", {{"a", {0, 0, 0}}, {"b", {16, 0, 0}}, {"c", {16, 16, 0}}, {"d", {0, 16, 0}}}},
               {"faces",
                {{"f",
                  {{"texture", 0},
                   {"vertices", {"a", "b", "d", "c"}},
                   {"uv", {{"a", {0, 16}}, {"b", {16, 16}}, {"c", {16, 0}}, {"d", {0, 0}}}}}}}}};
  auto r = convert(document({texture("t")}, {mesh}));
  ASSERT_TRUE(r.has_value()) << r.error().text;
  const auto posed = records(*r, "quads");
  ASSERT_EQ(posed.size(), 24u);
  std::vector<std::array<double, 5>> corners;
  for (std::size_t j = 0; j < 4; ++j)
    corners.push_back({posed[1 + 5 * j], posed[2 + 5 * j], posed[3 + 5 * j], posed[4 + 5 * j], posed[5 + 5 * j]});
  // The file order a, b, d, c would run along both diagonals of the square. The expected order a,
  // b, c, d follows its outline, and each UV moves with its corner: "c" at (16, 16, 0) still has
  // (16, 0) / 16 = (1, 0).
  EXPECT_EQ(corners, (std::vector<std::array<double, 5>>{
                         {0, 0, 0, 0, 1}, {16, 0, 0, 1, 1}, {16, 16, 0, 1, 0}, {0, 16, 0, 0, 0}}));
}

TEST(BBModel, RecognisesDocumentsByNameOrContent) {
  struct Case {
    const char* name;
    std::string bytes;
    bool want;
  };
  const std::string padded = std::string(600, ' ') + "{\"meta\":{}}";
  const std::string farMeta = "{\"a\":\"" + std::string(5000, 'x') + "\",\"meta\":{}}";
  // The extension, in either case, is enough by itself, even with empty or unreadable content, but
  // it has to end the name. Any other name is judged by content: after leading white space the
  // text must open with a brace and contain "meta" in quotes near the start. A list, or a bare
  // meta without quotes, does not qualify.
  const Case cases[] = {
      {"dragon.bbmodel", "", true},
      {"DRAGON.BBMODEL", "not json", true},
      {"dragon.json", "{\"meta\":{\"format_version\":\"4.5\"}}", true},
      {"dragon", " \r\n\t{\"meta\":1}", true},
      {"dragon.json", "{\"tex\":[],\"quads\":{}}", false},
      {"dragon.json", "[{\"meta\":1}]", false},
      {"dragon.json", "{meta:1}", false},
      {"dragon.json", padded, false},   // the brace is beyond the first 512 bytes
      {"dragon.json", farMeta, false},  // "meta" is beyond the first 4096 bytes
      {"dragon.bbmodel.png", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isBBModel(c.name, c.bytes), c.want) << c.name << " " << c.bytes.substr(0, 40);
}

// Any member of a document replaced by a value of another type (or an extreme
// number) gives either a well-formed quad model or one of the messages.
TEST(BBModel, WrongTypesAnywhereNeverBreakTheOutput) {
  json mesh = {
      {"name", "m"},
      {"uuid", "uuid-m"},
      {"type", "mesh"},
      {"origin", {1, 2, 3}},
      {"rotation", {0, 45, 0}},
      {"vertices", {{"a", {0, 0, 0}}, {"b", {4, 0, 0}}, {"c", {4, 4, 0}}}},
      {"faces", {{"f", {{"texture", 1}, {"vertices", {"a", "b", "c"}}, {"uv", {{"a", {0, 0}}, {"b", {4, 0}}}}}}}}};
  json c = cube("arm", {{"north", face(0)}, {"up", face(1, {16, 16, 0, 0})}});
  c["rotation"] = {10, 20, 30};
  c["origin"] = {8, 8, 8};
  c["inflate"] = 0.5;
  c["faces"]["north"]["rotation"] = 90;
  // The document uses many features at once (cube and mesh, inflate, rotations, nested groups, a
  // groups list, two textures), so that the replacements below reach the code that reads each of
  // them.
  json doc =
      document({texture("a", 32), texture("b")}, {c, mesh},
               {{{"uuid", "g1"},
                 {"children", {"uuid-arm", {{"name", "sub"}, {"rotation", {0, 0, 5}}, {"children", {"uuid-m"}}}}}}});
  doc["groups"] = {{{"uuid", "g1"}, {"name", "body"}, {"origin", {0, 4, 0}}, {"rotation", {15, 0, 0}}}};
  std::vector<json::json_pointer> pointers;
  testing::allPointers(doc, json::json_pointer(), pointers);
  // The "could not be read" message is missing on purpose: every changed document is still valid
  // JSON when dumped, so a parse error here would be a failure.
  const std::set<std::string> messages = {"this .bbmodel has no textures to change", kNotEmbedded,
                                          "this .bbmodel has no textured cubes"};
  std::size_t converted = 0;
  for (const auto& ptr : pointers) {
    for (const json& value : testing::wrongValues()) {
      // Each replacement starts from a fresh copy, so just one member is wrong at a time.
      json changed = doc;
      changed[ptr] = value;
      auto r = convert(changed);
      if (!r) {
        EXPECT_TRUE(messages.count(r.error().text))
            << ptr.to_string() << " = " << value.dump() << ": " << r.error().text;
        continue;
      }
      ++converted;
      SCOPED_TRACE(ptr.to_string() + " = " + value.dump());
      checkQon(r->qon, "bbmodel", 2);
    }
  }
  // Guards against passing by refusing everything: on average more than one replacement per member
  // must still convert.
  EXPECT_GT(converted, pointers.size());
}

// Every Blockbench file of the corpus either converts into a plausible quad
// model or fails with one of the converter's messages.
TEST(BBModel, CorpusFiles) {
  struct Case {
    const char* path;
    // Cases with an error leave out the members after it. Those are then zero or false and are not
    // looked at, because the loop moves on once the message has been compared.
    std::string error;  // empty: converts
    std::size_t quads, textures, bones;
    bool humanoid;
  };
  const Case cases[] = {
      {"bbmodel/azurelib/player_arms_import.bbmodel", "this .bbmodel has no textures to change"},
      {"bbmodel/quantum-voxel/slab_bottom.bbmodel", "this .bbmodel has no textures to change"},
      {"bbmodel/gn-figura-avatar/texture.bbmodel", "this .bbmodel has no textured cubes"},
      // Its top group is hidden, so nothing is shown.
      {"bbs/bbs-mod/models/player/steve_3d/steve_3d.bbmodel", "this .bbmodel has no textured cubes"},
      {"bbmodel/friends-and-foes/crab/Crab.bbmodel", "", 74, 1, 13, false},
      {"bbmodel/friends-and-foes/logo/Logo.bbmodel", "", 502, 19, 16, false},
      // Its head sits in front of its body, not on it: a creature.
      {"bbmodel/friends-and-foes/rascal/Rascal.bbmodel", "", 60, 1, 10, false},
      {"bbmodel/gn-figura-avatar/gn.bbmodel", "", 97, 6, 18, true},
      {"bbmodel/quantum-voxel/cactus.bbmodel", "", 12, 3, 1, false},
      {"bbmodel/quantum-voxel/model.bbmodel", "", 36, 1, 6, true},
      {"bbmodel/quantum-voxel/player.bbmodel", "", 78, 1, 13, true},
      {"bbmodel/quantum-voxel/something.bbmodel", "", 186, 1, 5, false},
      {"bbs/bbs-fs/models/player/steve_bends/steve_bends_by_michaelcreeper_.bbmodel", "", 462, 1, 12, true},
      {"bbs/bbs-mod/models/player/alex_bends/alex_bends_by_michaelcreeper_.bbmodel", "", 462, 1, 12, true},
      {"bbs/bbs-mod/models/player/steve/steve.bbmodel", "", 72, 1, 12, true},
  };
  const std::string root = testing::corpusRoot();
  // Stops here with the path in the message if the corpus is not found, before any file is read or
  // the directory walk below starts.
  ASSERT_TRUE(std::filesystem::is_directory(root + "/bbmodel")) << root;
  std::set<std::string> listed;
  for (const auto& c : cases) {
    listed.insert(c.path);
    const std::string bytes = testing::readFile(root + "/" + c.path);
    ASSERT_FALSE(bytes.empty()) << c.path;
    // The neutral name "x.json" leaves the content to decide, and this has to hold for files that
    // later fail to convert too.
    EXPECT_TRUE(isBBModel("x.json", bytes)) << c.path;
    auto r = convert(bytes);
    if (!c.error.empty()) {
      ASSERT_FALSE(r.has_value()) << c.path;
      EXPECT_EQ(r.error().text, c.error) << c.path;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.path << ": " << r.error().text;
    SCOPED_TRACE(c.path);
    const auto stats = checkQon(r->qon, "bbmodel", c.textures);
    EXPECT_EQ(stats.quads, c.quads);
    EXPECT_EQ(stats.bones, c.bones);
    EXPECT_EQ(r->humanoid, c.humanoid);
    EXPECT_EQ(r->skipped, 0);
    // With nothing skipped, every texture must have given a file of its own, so the count equals
    // the length of the texture list.
    EXPECT_EQ(r->pngs.size(), c.textures);
    // Real models paint inside their textures.
    EXPECT_GE(stats.minU, 0);
    EXPECT_LE(stats.maxU, 1);
    EXPECT_GE(stats.minV, 0);
    EXPECT_LE(stats.maxV, 1);
    for (const auto& [path, png] : r->pngs) EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << path;
    // The kept document writes back the numbers it read.
    EXPECT_EQ(writeDoc(r->doc->raw), writeDoc(*parseDoc(bytes)));
  }
  // No Blockbench file of the corpus goes unchecked.
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || e.path().extension() != ".bbmodel") continue;
    // generic_string() uses forward slashes on every platform, which is how the paths in the table
    // are written.
    const std::string rel = std::filesystem::relative(e.path(), root).generic_string();
    // Only these two directories are covered; a .bbmodel elsewhere under the root is passed over.
    // Adding a file to either one requires a new row in the table.
    if (rel.starts_with("bbmodel/") || rel.starts_with("bbs/")) {
      EXPECT_TRUE(listed.count(rel)) << rel << " not listed";
    }
  }
}

}  // namespace
}  // namespace pelterra

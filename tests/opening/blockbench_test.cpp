#include "opening/blockbench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "convert/bbdoc.h"
#include "files/helpers.h"
#include "opening/jar.h"
#include "opening/model_pack.h"
#include "opening/open.h"
#include "util/base64.h"
#include "util/thread.h"
#include "write/model_docs.h"
#include "write/rebuild.h"

namespace pelterra {
namespace {

using testing::makePng;
using testing::makeZip;

const std::string kNotEmbedded =
    "the textures of this .bbmodel are not embedded (saved as separate files) — open it in Blockbench and use "
    "File → Save Model so the textures are stored inside";

std::string dataUrl(const std::string& png) { return "data:image/png;base64," + base64Encode(png); }

std::string corpusFile(const std::string& rel) {
  const std::string bytes = testing::readFile(testing::corpusDir() / rel);
  EXPECT_FALSE(bytes.empty()) << "corpus file missing: " << rel;
  return bytes;
}

// A document with numbers written in forms a re-encoder would change (2.50,
// 1e1, -0.0), so that every check of "as read" can fail. `textures` is the
// JSON text of the "textures" list; elements named head and arm paint
// texture 0.
std::string document(const std::string& textures) {
  return R"({"meta":{"format_version":"4.9","model_format":"free"},"name":"x",)"
         R"("resolution":{"width":16,"height":16},"textures":)" +
         textures +
         R"(,"elements":[)"
         R"({"name":"head","uuid":"u1","from":[0,0,0],"to":[2.50,1e1,-0.0],)"
         R"("faces":{"north":{"uv":[0,0,16,16],"texture":0},"up":{"uv":[0,0,8,8],"texture":1}}},)"
         R"({"name":"arm","uuid":"u2","from":[4,0,0],"to":[8,8,8],"rotation":[0,22.5,0],"origin":[6,0,4],)"
         R"("faces":{"south":{"uv":[0,0,4,4],"texture":0}}}],)"
         R"("outliner":["u1","u2"],"extra":{"keep":[1.000,"<&>"]}})";
}

std::string texture(const std::string& name, const std::string& source, const std::string& sizeKeys = "") {
  return R"({"name":")" + name + R"(","source":")" + source + R"(")" + sizeKeys + "}";
}

// Two embedded 16×16 textures, the first with width and height keys.
const std::string kSkin = makePng(16, 16, 1);
const std::string kEyes = makePng(16, 16, 2);
std::string twoTextures() {
  return "[" + texture("Skin", dataUrl(kSkin), R"(,"width":16,"height":16.0)") + "," +
         texture("eyes.png", dataUrl(kEyes)) + "]";
}

Doc parsed(const std::string& bytes) {
  auto d = parseDoc(bytes);
  EXPECT_TRUE(d.has_value()) << (d ? "" : d.error().text);
  return d ? *d : Doc();
}

// The document `bytes` with texture `i`'s "source", "width" and "height"
// (those it has) taken from `from`: what must remain once the replaced
// texture's own members are set aside.
Doc withTextureOf(const std::string& bytes, const Doc& from, std::size_t i) {
  Doc d = parsed(bytes);
  Doc* t = d.find("textures")->at(i);
  for (const char* key : {"source", "width", "height"})
    if (const Doc* v = from["textures"][i].find(key)) t->set(key, *v);
  return d;
}

const ModelInfo* model(const Catalog& c, const std::string& id) {
  for (const ModelInfo& m : c.Models)
    if (m.ID == id) return &m;
  return nullptr;
}

// ------------------------------------------------------------ standalone

TEST(OpenBBModel, MakesASyntheticJarAroundTheDocument) {
  const std::string bytes = document(twoTextures());
  auto jar = OpenBBModel("/home/me/models/My Dragon.bbmodel", bytes);
  ASSERT_TRUE(jar) << jar.error().text;
  const Jar& j = **jar;
  EXPECT_EQ(j.FileName, "My Dragon.bbmodel");
  EXPECT_EQ(j.bytes(), bytes);
  EXPECT_EQ(j.kind(), OpenedKind::Blockbench);
  ASSERT_NE(j.BB, nullptr);
  EXPECT_TRUE(j.BB->entry.empty());
  EXPECT_TRUE(j.virtuals.empty());

  std::vector<std::string> names = j.order;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"META-INF/mods.toml", "assets/bbmodel/qon_models/my_dragon.json",
                                      "assets/bbmodel/textures/qon/eyes.png", "assets/bbmodel/textures/qon/skin.png"}));
  for (const zip::Entry& e : j.zr.entries()) EXPECT_EQ(e.method, zip::kDeflate) << e.name;
  EXPECT_EQ(*j.Read("META-INF/mods.toml"),
            "modLoader=\"blockbench\"\n[[mods]]\nmodId=\"bbmodel\"\nversion=\"bbmodel\"\ndisplayName=\"My Dragon\"\n");
  EXPECT_EQ(*j.Read("assets/bbmodel/textures/qon/skin.png"), kSkin);

  const Catalog& c = j.Catalog;
  EXPECT_EQ(c.Kind, "bbmodel");
  EXPECT_EQ(c.ModID, "bbmodel");
  EXPECT_EQ(c.ModName, "My Dragon");
  EXPECT_EQ(c.Version, "");
  EXPECT_EQ(c.Warning, "");
  EXPECT_EQ(c.SizeBytes, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(c.Textures.size(), 2u);
  EXPECT_EQ(c.Textures.at("assets/bbmodel/textures/qon/skin.png").W, 16);
  ASSERT_EQ(c.Models.size(), 1u);
  const ModelInfo& m = c.Models[0];
  EXPECT_EQ(m.ID, "my_dragon");
  EXPECT_EQ(m.Display, "My Dragon");
  // Named head and arm, but no body for them to stand on: not a player's
  // shape, so the reader's own category stays.
  EXPECT_FALSE(m.Humanoid);
  EXPECT_EQ(m.Category, "prop");
  ASSERT_EQ(m.Slots.size(), 2u);
  EXPECT_EQ(m.Slots[0].Texture, "assets/bbmodel/textures/qon/skin.png");
  EXPECT_EQ(m.Slots[1].Texture, "assets/bbmodel/textures/qon/eyes.png");
}

TEST(OpenBBModel, NamesWarningsAndErrors) {
  // Display base and id from the name; quotes never reach the descriptor.
  struct Case {
    std::string name, id, display, modName;
  };
  const Case cases[] = {
      {"C:\\Users\\me\\Dr\"ake.bbmodel", "dr_ake", "Dr\"ake", "Drake"},
      {"rock.v2.bbmodel", "rock.v2", "rock.v2", "rock.v2"},
      {"Ωmega", "_mega", "Ωmega", "Ωmega"},
      {".bbmodel", "model", "", ""},
  };
  // Without a head: not humanoid, the reader's own category stays.
  for (const Case& k : cases) {
    std::string bytes = document(twoTextures());
    bytes.replace(bytes.find("\"head\""), 6, "\"hat\"");
    auto jar = OpenBBModel(k.name, bytes);
    ASSERT_TRUE(jar) << k.name << ": " << jar.error().text;
    const Catalog& c = (*jar)->Catalog;
    ASSERT_EQ(c.Models.size(), 1u) << k.name;
    EXPECT_EQ(c.Models[0].ID, k.id) << k.name;
    EXPECT_EQ(c.Models[0].Display, k.display) << k.name;
    EXPECT_FALSE(c.Models[0].Humanoid) << k.name;
    EXPECT_EQ(c.Models[0].Category, "prop") << k.name;
    EXPECT_EQ(c.ModName, k.modName) << k.name;
  }

  // Textures kept as files: the file opens with a warning.
  auto partly = OpenBBModel(
      "a.bbmodel", document("[" + texture("skin", dataUrl(kSkin)) + "," + texture("eyes", "C:\\\\eyes.png") + "," +
                            texture("hat", "data:image/png;base64,@@@") + "]"));
  ASSERT_TRUE(partly) << partly.error().text;
  EXPECT_EQ((*partly)->Catalog.Warning, "2 texture(s) are stored outside this .bbmodel and cannot be changed here");
  EXPECT_EQ((*partly)->Catalog.Textures.size(), 1u);

  auto notJson = OpenBBModel("a.bbmodel", "{\"meta\": oops");
  ASSERT_FALSE(notJson);
  EXPECT_TRUE(notJson.error().text.starts_with("this .bbmodel could not be read: ")) << notJson.error().text;
  auto external = OpenBBModel("a.bbmodel", document("[" + texture("skin", "skin.png") + "]"));
  ASSERT_FALSE(external);
  EXPECT_EQ(external.error().text, kNotEmbedded);
  auto empty = OpenBBModel("slab.bbmodel", corpusFile("bbmodel/quantum-voxel/slab_bottom.bbmodel"));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text, "this .bbmodel has no textures to change");

  Jar notBB;
  auto built = BuildBBModel(notBB, {});
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().text, "not a .bbmodel");
}

TEST(OpenBBModel, CorpusDocuments) {
  struct Case {
    std::string path, id, display;
    std::size_t textures;
    bool humanoid;
  };
  const Case cases[] = {
      {"bbmodel/friends-and-foes/crab/Crab.bbmodel", "crab", "Crab", 1, false},
      // Its head sits in front of its body, not on it: a creature.
      {"bbmodel/friends-and-foes/rascal/Rascal.bbmodel", "rascal", "Rascal", 1, false},
      {"bbmodel/friends-and-foes/logo/Logo.bbmodel", "logo", "Logo", 19, false},
      {"bbmodel/gn-figura-avatar/gn.bbmodel", "gn", "gn", 6, true},
      {"bbmodel/quantum-voxel/cactus.bbmodel", "cactus", "cactus", 3, false},
      {"bbmodel/quantum-voxel/player.bbmodel", "player", "player", 1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    const std::string bytes = corpusFile(k.path);
    auto jar = OpenBBModel(k.path, bytes);
    ASSERT_TRUE(jar) << jar.error().text;
    const Catalog& c = (*jar)->Catalog;
    EXPECT_EQ(c.Kind, "bbmodel");
    EXPECT_EQ(c.SizeBytes, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(c.Textures.size(), k.textures);
    ASSERT_EQ(c.Models.size(), 1u);
    EXPECT_EQ(c.Models[0].ID, k.id);
    EXPECT_EQ(c.Models[0].Display, k.display);
    EXPECT_EQ(c.Models[0].Humanoid, k.humanoid);
    if (k.humanoid) {
      EXPECT_EQ(c.Models[0].Category, "character");
    }
    for (const ModelSlot& s : c.Models[0].Slots) EXPECT_TRUE(c.Textures.contains(s.Texture)) << s.Texture;
    // Built without replacements: the document as read, numbers included.
    auto built = BuildBBModel(**jar, {});
    ASSERT_TRUE(built) << built.error().text;
    EXPECT_EQ(built->replaced, 0);
    EXPECT_EQ(parsed(built->bytes), parsed(bytes));
  }
}

// ------------------------------------------------------------ building

TEST(BBDocBuild, ReplacedTextureIsEmbeddedAndNothingElseChanges) {
  const std::string bytes = corpusFile("bbmodel/quantum-voxel/player.bbmodel");
  auto jar = OpenBBModel("player.bbmodel", bytes);
  ASSERT_TRUE(jar) << jar.error().text;
  const std::string path = "assets/bbmodel/textures/qon/player.png";
  ASSERT_TRUE((*jar)->BB->texPaths.contains(path));
  const std::string png = makePng(32, 8, 7);
  auto built = BuildBBModel(**jar, {{path, png}, {"assets/bbmodel/textures/qon/other.png", png}});
  ASSERT_TRUE(built) << built.error().text;
  EXPECT_EQ(built->replaced, 1);
  const Doc out = parsed(built->bytes);
  const Doc& t = out["textures"][0];
  EXPECT_EQ(t["source"].str(), dataUrl(png));
  EXPECT_EQ(t["width"].numText(), "32");
  EXPECT_EQ(t["height"].numText(), "8");
  EXPECT_EQ(withTextureOf(bytes, out, 0), out);
  // Compact, sorted, numbers as held: the writer's own output.
  EXPECT_EQ(writeDoc(out), built->bytes);
  EXPECT_FALSE(built->bytes.ends_with("\n"));
}

TEST(BBDocBuild, BuildsNeverDrift) {
  const std::string bytes = document(twoTextures());
  auto jar = OpenBBModel("d.bbmodel", bytes);
  ASSERT_TRUE(jar) << jar.error().text;
  const std::string skin = "assets/bbmodel/textures/qon/skin.png", eyes = "assets/bbmodel/textures/qon/eyes.png";
  const std::string asRead = writeDoc(parsed(bytes));
  auto build = [&](const Replacements& r) {
    auto b = BuildBBModel(**jar, r);
    EXPECT_TRUE(b) << b.error().text;
    return b ? *b : bbBuilt{};
  };

  EXPECT_EQ(build({}).bytes, asRead);
  // Numbers as written: 2.50, 1e1, -0.0 and 1.000 survive.
  for (const char* text : {"2.50", "1e1", "-0.0", "1.000", "16.0", "\"<&>\""})
    EXPECT_NE(asRead.find(text), std::string::npos) << text;

  const std::string big = makePng(64, 32, 3), small = makePng(8, 4, 4);
  bbBuilt first = build({{skin, big}, {eyes, small}});
  EXPECT_EQ(first.replaced, 2);
  Doc out = parsed(first.bytes);
  EXPECT_EQ(out["textures"][0]["source"].str(), dataUrl(big));
  EXPECT_EQ(out["textures"][0]["width"].numText(), "64");
  EXPECT_EQ(out["textures"][0]["height"].numText(), "32");
  EXPECT_EQ(out["textures"][1]["source"].str(), dataUrl(small));
  // No size keys in the document, none added.
  EXPECT_FALSE(out["textures"][1].has("width"));
  EXPECT_FALSE(out["textures"][1].has("height"));

  // Bytes without a PNG header: the source changes, the size stays.
  bbBuilt second = build({{skin, "not a png"}});
  EXPECT_EQ(second.replaced, 1);
  out = parsed(second.bytes);
  EXPECT_EQ(out["textures"][0]["source"].str(), dataUrl("not a png"));
  EXPECT_EQ(out["textures"][0]["width"].numText(), "16");
  EXPECT_EQ(out["textures"][0]["height"].numText(), "16.0");
  EXPECT_EQ(out["textures"][1]["source"].str(), dataUrl(kEyes));

  // Undone: the document as opened, and the kept tree untouched.
  EXPECT_EQ(build({}).bytes, asRead);
  EXPECT_EQ(writeDoc((*jar)->BB->raw), asRead);
}

// Paths outside the "textures" list, textures that are not objects, and
// sources that were never text are left alone.
TEST(BBDocBuild, OddDocumentsAreLeftAsTheyAre) {
  bbDoc doc;
  const std::string text =
      R"({"textures":["plain",{"source":"data:image/png;base64,AA==","width":2},{"name":"n"},{"source":42}]})";
  doc.raw = parsed(text);
  doc.texPaths = {{"a", 0}, {"b", 1}, {"c", 9}};
  doc.origSrc = {"", "data:image/png;base64,AA==", "", ""};
  const std::string png = makePng(3, 5);
  auto built = doc.build({{"a", png}, {"b", png}, {"c", png}});
  ASSERT_TRUE(built) << built.error().text;
  EXPECT_EQ(built->replaced, 1);
  EXPECT_EQ(built->bytes, R"({"textures":["plain",{"source":")" + dataUrl(png) + R"(","width":3},{"name":"n"},)" +
                              R"({"source":42}]})");
  EXPECT_EQ(writeDoc(doc.raw), text);
  auto none = doc.build({});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->bytes, text);
}

// ------------------------------------------------------------ inside jars

class InnerJar : public ::testing::Test {
 protected:
  void SetUp() override {
    wolf = corpusFile("bbmodel/quantum-voxel/player.bbmodel");
    crab = corpusFile("bbmodel/friends-and-foes/crab/Crab.bbmodel");
    auto opened = OpenJar("mod.jar", makeZip({
                                         {"META-INF/mods.toml", "[[mods]]\nmodId=\"mymod\"\n"},
                                         {"assets/mymod/textures/block/stone.png", makePng(16, 16)},
                                         {"assets/mymod/models/wolf.bbmodel", wolf},
                                         {"assets/mymod/other/Wolf.bbmodel", crab},
                                         {"assets/mymod/scenes/scene_Castle.BBMODEL", crab},
                                         {"assets/mymod/broken.bbmodel", "{\"meta\":"},
                                         {"assets/mymod/loose.bbmodel", document("[" + texture("s", "s.png") + "]")},
                                         {"assets/top.bbmodel", wolf},
                                         {"models/elsewhere.bbmodel", wolf},
                                     }));
    ASSERT_TRUE(opened) << opened.error().text;
    jar = *opened;
  }
  std::string wolf, crab;
  std::shared_ptr<const Jar> jar;
};

TEST_F(InnerJar, ConvertsEveryDocumentUnderAssets) {
  // Converted in entry order; names made unique with "_".
  ASSERT_EQ(jar->bbInner.size(), 3u);
  EXPECT_EQ(jar->bbInner[0]->entry, "assets/mymod/models/wolf.bbmodel");
  EXPECT_EQ(jar->bbInner[1]->entry, "assets/mymod/other/Wolf.bbmodel");
  EXPECT_EQ(jar->bbInner[2]->entry, "assets/mymod/scenes/scene_Castle.BBMODEL");
  std::vector<std::string> names;
  for (const auto& [name, meta] : jar->bbMeta) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"scene_castle", "wolf", "wolf_"}));
  const bbInnerMeta& w2 = jar->bbMeta.at("wolf_");
  EXPECT_EQ(w2.base, "Wolf");
  EXPECT_EQ(w2.entry, "assets/mymod/other/Wolf.bbmodel");
  EXPECT_EQ(w2.doc, jar->bbInner[1]);
  EXPECT_FALSE(w2.humanoid);
  EXPECT_TRUE(jar->bbMeta.at("wolf").humanoid);

  // Textures and quad models are virtual entries listed after the zip's.
  for (const char* path : {"assets/mymod/textures/bbmodel/wolf/player.png", "assets/mymod/pelterra_bbmodels/wolf.json",
                           "assets/mymod/textures/bbmodel/wolf_/crab.png", "assets/mymod/pelterra_bbmodels/wolf_.json",
                           "assets/mymod/pelterra_bbmodels/scene_castle.json"}) {
    EXPECT_TRUE(jar->virtuals.contains(path)) << path;
    EXPECT_EQ(std::count(jar->order.begin(), jar->order.end(), path), 1) << path;
  }
  EXPECT_EQ(jar->bbInner[0]->texPaths,
            (std::map<std::string, std::size_t>{{"assets/mymod/textures/bbmodel/wolf/player.png", 0}}));
  EXPECT_EQ(jar->virtuals.size(), 6u);  // three textures, three models

  const Catalog& c = jar->Catalog;
  const ModelInfo* w = model(c, "wolf");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Display, "Wolf");
  // Its textures are none of the jar's own: a design file, not a model the
  // game draws, whatever its shape.
  EXPECT_EQ(w->Category, "bbmodel");
  EXPECT_TRUE(w->Humanoid);
  ASSERT_EQ(w->Slots.size(), 1u);
  EXPECT_EQ(w->Slots[0].Texture, "assets/mymod/textures/bbmodel/wolf/player.png");
  ASSERT_TRUE(c.Textures.contains(w->Slots[0].Texture));
  EXPECT_EQ(c.Textures.at(w->Slots[0].Texture).W, 64);
  const ModelInfo* crabModel = model(c, "wolf_");
  ASSERT_NE(crabModel, nullptr);
  EXPECT_EQ(crabModel->Display, "Wolf");
  EXPECT_FALSE(crabModel->Humanoid);
  const ModelInfo* scene = model(c, "scene_castle");
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->Category, "bbmodel");
  EXPECT_EQ(scene->Display, "Scene \u00b7 Castle");
  EXPECT_EQ(c.Models.size(), 3u);
}

// A name listed twice in the entry order (here a virtual entry filed over a
// zip entry) is one document, converted once.
TEST(InnerBBModels, ConvertsANameListedTwiceOnce) {
  const std::string wolf = corpusFile("bbmodel/quantum-voxel/player.bbmodel");
  Jar jar;
  ASSERT_TRUE(jar.loadZip(std::make_shared<const std::string>(makeZip({{"assets/m/wolf.bbmodel", wolf}})), true));
  addVirtual(jar, "assets/m/wolf.bbmodel", wolf);
  loadInnerBBModels(jar);
  EXPECT_EQ(jar.bbInner.size(), 1u);
  EXPECT_EQ(jar.bbMeta.size(), 1u);
}

// A project inside a mod jar whose textures are the jar's own (found by the
// path it was saved at, its relative path, its name or its picture) paints
// its slots with them; only textures found nowhere stay embedded copies of
// their own. A replacement of such a texture writes the jar's file and the
// document's embedded copy with it.
TEST(InnerBBModels, TexturesOfTheJarAreTheOnesPainted) {
  // A 4 × 4 picture stored as RGBA in the jar and as RGB in the document:
  // different bytes, the same pixels.
  std::string rgbaRows, rgbRows, otherRows;
  for (int y = 0; y < 4; ++y) {
    rgbaRows.push_back(0);
    rgbRows.push_back(0);
    otherRows.push_back(0);
    for (int x = 0; x < 4; ++x) {
      const char px[3] = {static_cast<char>(x * 60), static_cast<char>(y * 60), static_cast<char>(x ^ y)};
      rgbaRows.append(px, 3).push_back(static_cast<char>(255));
      rgbRows.append(px, 3);
      otherRows.append(px, 3);
    }
  }
  otherRows[5] ^= 1;
  const std::string itemInJar = testing::pngFromScanlines(4, 4, 8, 6, false, rgbaRows);
  const std::string itemInDoc = testing::pngFromScanlines(4, 4, 8, 2, false, rgbRows);
  const std::string glow = testing::pngFromScanlines(4, 4, 8, 2, false, otherRows);
  ASSERT_NE(itemInJar, itemInDoc);

  // Seeds other than those of the design file's textures (kSkin, kEyes).
  const std::string sticker = makePng(16, 16, 11), side = makePng(16, 16, 12), top = makePng(16, 16, 13);
  const std::string savedBefore = makePng(16, 16, 14);
  const std::string textures =
      "[" +
      texture("a", dataUrl(savedBefore),
              R"(,"path":"C:\\Dev\\techmod\\src\\main\\resources\\assets\\techmod\\textures\\block\\sticker.png")") +
      "," + texture("b", "", R"(,"relative_path":"../textures/block/./sticker_side.png")") + "," +
      texture("Sticker_Top", dataUrl(top)) + "," + texture("texture", dataUrl(itemInDoc)) + "," +
      texture("glow", dataUrl(glow)) + "]";
  const std::string doc =
      R"({"meta":{"format_version":"4.9","model_format":"free"},"resolution":{"width":16,"height":16},)"
      R"("textures":)" +
      textures +
      R"(,"elements":[{"name":"body","uuid":"u1","from":[0,0,0],"to":[8,8,8],"faces":{)"
      R"("north":{"uv":[0,0,8,8],"texture":0},"south":{"uv":[0,0,8,8],"texture":1},)"
      R"("east":{"uv":[0,0,8,8],"texture":2},"west":{"uv":[0,0,8,8],"texture":3},)"
      R"("up":{"uv":[0,0,8,8],"texture":4}}}],"outliner":["u1"]})";
  auto opened = OpenJar("techmod.jar", makeZip({
                                           {"META-INF/mods.toml", "[[mods]]\nmodId=\"techmod\"\n"},
                                           {"assets/other/textures/block/sticker_top.png", makePng(16, 16, 15)},
                                           {"assets/techmod/textures/block/sticker.png", sticker},
                                           {"assets/techmod/textures/block/sticker_side.png", side},
                                           {"assets/techmod/textures/block/sticker_top.png", top},
                                           {"assets/techmod/textures/item/sticker_item.png", itemInJar},
                                           {"assets/techmod/models/sticker.bbmodel", doc},
                                           {"assets/techmod/models/gadget.bbmodel", document(twoTextures())},
                                       }));
  ASSERT_TRUE(opened) << opened.error().text;
  const Jar& jar = **opened;

  const Catalog& c = jar.catalog();
  const ModelInfo* m = model(c, "sticker");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->Category, "bbmodel");
  std::vector<std::string> slots;
  for (const ModelSlot& slot : m->Slots) slots.push_back(slot.Texture);
  EXPECT_EQ(slots, (std::vector<std::string>{
                       "assets/techmod/textures/block/sticker.png", "assets/techmod/textures/block/sticker_side.png",
                       "assets/techmod/textures/block/sticker_top.png", "assets/techmod/textures/item/sticker_item.png",
                       "assets/techmod/textures/bbmodel/sticker/glow.png"}));
  for (const std::string& path : slots) {
    ASSERT_TRUE(c.Textures.contains(path)) << path;
    EXPECT_EQ(c.Textures.at(path).Models, (std::vector<std::string>{"sticker"})) << path;
  }
  // Only the texture found nowhere is an embedded copy of its own.
  for (const char* name : {"a.png", "b.png", "sticker_top.png", "texture.png"})
    EXPECT_FALSE(jar.holds(std::string("assets/techmod/textures/bbmodel/sticker/") + name)) << name;
  ASSERT_EQ(jar.bbInner.size(), 2u);
  EXPECT_EQ(jar.bbInner[0]->texPaths, (std::map<std::string, std::size_t>{
                                          {"assets/techmod/textures/bbmodel/sticker/glow.png", 4},
                                          {"assets/techmod/textures/block/sticker.png", 0},
                                          {"assets/techmod/textures/block/sticker_top.png", 2},
                                          {"assets/techmod/textures/item/sticker_item.png", 3},
                                      }));

  // A project whose textures exist only inside it is a design file.
  const ModelInfo* gadget = model(c, "gadget");
  ASSERT_NE(gadget, nullptr);
  EXPECT_EQ(gadget->Category, "bbmodel");

  // Replacing the jar's texture writes it, and the document's copy follows.
  const std::string fresh = makePng(16, 16, 19);
  auto r = expandRepl(jar, {{"assets/techmod/textures/block/sticker.png", fresh}});
  ASSERT_TRUE(r) << r.error().text;
  std::vector<std::string> keys;
  for (const auto& [k, v] : *r) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"assets/techmod/models/sticker.bbmodel",
                                            "assets/techmod/textures/block/sticker.png"}));
  EXPECT_EQ(r->at("assets/techmod/textures/block/sticker.png"), fresh);
  const Doc out = parsed(r->at("assets/techmod/models/sticker.bbmodel"));
  EXPECT_EQ(out["textures"][0]["source"].str(), dataUrl(fresh));
  EXPECT_EQ(withTextureOf(doc, out, 0), out);
}

// In a folder or zip of models the projects are the models themselves:
// nothing is linked and none is a design file.
TEST(InnerBBModels, APackKeepsItsProjectsWhole) {
  const std::string skin = makePng(16, 16, 1);
  auto jar = std::make_shared<Jar>();
  ASSERT_TRUE(jar->loadZip(
      std::make_shared<const std::string>(makeZip(
          {{"assets/bbs/textures/k/skin.png", skin}, {"assets/bbs/bbmodels/a/m.bbmodel", testing::bbmodelDoc(skin)}})),
      true));
  jar->pack = std::make_shared<folderPack>();
  loadInnerBBModels(*jar);
  ASSERT_EQ(jar->bbInner.size(), 1u);
  EXPECT_EQ(jar->bbInner[0]->texPaths,
            (std::map<std::string, std::size_t>{{"assets/bbs/textures/bbmodel/m/skin.png", 0}}));
  EXPECT_FALSE(jar->bbMeta.at("m").design);
}

TEST_F(InnerJar, ExpandReplRebuildsTheDocumentOfAReplacedTexture) {
  const std::string tex = "assets/mymod/textures/bbmodel/wolf/player.png";
  const std::string png = makePng(64, 64, 9);
  const std::string stone = makePng(16, 16, 5);

  auto r = expandRepl(*jar, {{tex, png},
                             {"assets/mymod/textures/block/stone.png", stone},
                             {"assets/mymod/other/Wolf.bbmodel", "raw bytes"},
                             {"assets/mymod/pelterra_bbmodels/wolf.json", "{}"}});
  ASSERT_TRUE(r) << r.error().text;
  std::vector<std::string> keys;
  for (const auto& [k, v] : *r) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"assets/mymod/models/wolf.bbmodel", "assets/mymod/textures/block/stone.png"}));
  EXPECT_EQ(r->at("assets/mymod/textures/block/stone.png"), stone);
  const Doc out = parsed(r->at("assets/mymod/models/wolf.bbmodel"));
  EXPECT_EQ(out["textures"][0]["source"].str(), dataUrl(png));
  EXPECT_EQ(withTextureOf(wolf, out, 0), out);
  // The kept document is as read afterwards.
  EXPECT_EQ(writeDoc(jar->bbInner[0]->raw), writeDoc(parsed(wolf)));

  // A .bbmodel path given by itself is never written as given, in any case.
  auto alone = expandRepl(*jar, {{"assets/mymod/models/wolf.bbmodel", "x"}, {"assets/mymod/models/X.BBMODEL", "y"}});
  ASSERT_TRUE(alone);
  EXPECT_TRUE(alone->empty());
  auto none = expandRepl(*jar, {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// A pack: virtual entries map to real files, other virtual entries are
// dropped, and skipped duplicates follow the file they copy.
TEST(ExpandRepl, PackEntriesGoToTheirRealFiles) {
  const std::string doc = document(twoTextures());
  auto jar = std::make_shared<Jar>();
  ASSERT_TRUE(jar->loadZip(std::make_shared<const std::string>(zip::emptyArchive()), false));
  jar->pack = std::make_shared<folderPack>();
  folderPack& pack = *jar->pack;
  addVirtual(*jar, "assets/bbs/bbmodels/a/m.bbmodel", doc);
  pack.real["assets/bbs/bbmodels/a/m.bbmodel"] = "a/m.bbmodel";
  addVirtual(*jar, "assets/bbs/textures/k/skin.png", kSkin);
  pack.real["assets/bbs/textures/k/skin.png"] = "k/skin.png";
  addVirtual(*jar, "assets/bbs/pelterra_bbs/k.json", "{}");
  pack.dupOf["b/m.bbmodel"] = "a/m.bbmodel";
  pack.dupOf["j/skin.png"] = "k/skin.png";
  pack.dupOf["z/skin.png"] = "z0/skin.png";
  loadInnerBBModels(*jar);
  ASSERT_EQ(jar->bbInner.size(), 1u);
  ASSERT_TRUE(jar->bbMeta.contains("m"));

  const std::string fresh = makePng(32, 32, 6), skin = makePng(64, 64, 8);
  auto r = expandRepl(*jar, {{"assets/bbs/textures/bbmodel/m/eyes.png", fresh},
                             {"assets/bbs/textures/k/skin.png", skin},
                             {"assets/bbs/pelterra_bbs/k.json", "{}"},
                             {"assets/bbs/bbmodels/a/m.bbmodel", "as given"}});
  ASSERT_TRUE(r) << r.error().text;
  std::vector<std::string> keys;
  for (const auto& [k, v] : *r) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"a/m.bbmodel", "b/m.bbmodel", "j/skin.png", "k/skin.png"}));
  EXPECT_EQ(r->at("k/skin.png"), skin);
  EXPECT_EQ(r->at("j/skin.png"), skin);
  EXPECT_EQ(r->at("b/m.bbmodel"), r->at("a/m.bbmodel"));
  const Doc out = parsed(r->at("a/m.bbmodel"));
  EXPECT_EQ(out["textures"][1]["source"].str(), dataUrl(fresh));
  EXPECT_EQ(out["textures"][0]["source"].str(), dataUrl(kSkin));
}

// ------------------------------------------------------------ concurrency

// Builds of one opened file from several threads each give exactly what a
// lone build gives: the write lock keeps them from seeing each other's
// half-rewritten document.
TEST(BBDocBuild, ConcurrentBuildsOfOneFileStayIndependent) {
  const std::string player = corpusFile("bbmodel/quantum-voxel/player.bbmodel");
  auto standalone = OpenBBModel("player.bbmodel", player);
  ASSERT_TRUE(standalone) << standalone.error().text;
  auto inner = OpenJar("mod.jar", makeZip({{"assets/m/models/p.bbmodel", player}}));
  ASSERT_TRUE(inner) << inner.error().text;

  const std::string path = "assets/bbmodel/textures/qon/player.png";
  const std::string innerPath = "assets/m/textures/bbmodel/p/player.png";
  const std::vector<std::string> pngs = {makePng(64, 64, 11), makePng(32, 32, 12), ""};
  std::vector<std::string> expected, expectedInner;
  for (const std::string& png : pngs) {
    Replacements r, ri;
    if (!png.empty()) {
      r[path] = png;
      ri[innerPath] = png;
    }
    auto b = BuildBBModel(**standalone, r);
    ASSERT_TRUE(b) << b.error().text;
    expected.push_back(b->bytes);
    auto e = expandRepl(**inner, ri);
    ASSERT_TRUE(e) << e.error().text;
    expectedInner.push_back(e->empty() ? std::string() : e->begin()->second);
  }
  ASSERT_NE(expected[0], expected[1]);

  std::atomic<int> wrong = 0;
  std::vector<pelterra::Thread> threads;
  for (std::size_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        const std::size_t k = (t + static_cast<std::size_t>(i)) % pngs.size();
        Replacements r, ri;
        if (!pngs[k].empty()) {
          r[path] = pngs[k];
          ri[innerPath] = pngs[k];
        }
        auto b = BuildBBModel(**standalone, r);
        if (!b || b->bytes != expected[k]) ++wrong;
        auto e = expandRepl(**inner, ri);
        if (!e || (e->empty() ? std::string() : e->begin()->second) != expectedInner[k]) ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(writeDoc((*standalone)->BB->raw), writeDoc(parsed(player)));
}

}  // namespace
}  // namespace pelterra

// The "pack" save mode and "/api/applypack" through the real HTTP frame,
// with scripted dialogs.
#include "engine/pack_routes.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/app.h"
#include "files/helpers.h"
#include "opening/jar.h"
#include "opening/open.h"
#include "util/base64.h"

namespace pelterra {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::makePng;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The last argument varies the contents, so two images of the same size can be told apart by their
// bytes.
const std::string kSkin = makePng(8, 8, 1), kNew = makePng(8, 8, 5);
const std::string kSkinPath = "assets/m/textures/entity/dragon.png";

std::string dataUrl(const std::string& bytes) { return "data:image/png;base64," + base64Encode(bytes); }

class PackRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    script = (dir / "dialogs.json").string();
    // An empty script holds no answers, and a dialog without an answer counts as cancelled.
    writeFile(script, "[]");
    app = newApp((dir / "config").string(), platform::fakeDesktop(script, (dir / "shell.log").string(), nullptr));
    ASSERT_TRUE(app->start());
    client = std::make_unique<httplib::Client>("127.0.0.1", app->port());
    auto jar =
        OpenJar("dragons.jar", testing::makeZip({{"fabric.mod.json", R"({"id":"m","name":"Dragons"})"},
                                                 {kSkinPath, kSkin},
                                                 {"assets/m/lang/en_us.json", R"({"entity.m.dragon":"Dragon"})"}}));
    ASSERT_TRUE(jar) << jar.error().text;
    auto tab = std::make_shared<OpenTab>();
    tab->id = "t1";
    tab->file = *jar;
    // The engine is already serving on other threads, so the tab table may only be changed while
    // holding the mutex.
    std::lock_guard lock(app->mu);
    app->tabs["t1"] = tab;
  }
  void TearDown() override {
    client.reset();
    app->stop();
  }
  // A stored mods folder exists: one that is gone is asked for again.
  void mods(const fs::path& folder) {
    fs::create_directories(folder);
    std::lock_guard lock(app->mu);
    app->cfg.modsFolder = folder.string();
  }
  json post(const std::string& path, const std::string& body, const std::string& type = "application/json") {
    auto res = client->Post(path, httplib::Headers{{"X-Token", app->token}}, body, type);
    EXPECT_TRUE(res);
    // Exceptions are switched off: a reply that is not JSON becomes a discarded value, and the
    // test's comparison fails instead of the test being torn down by a throw.
    return res ? json::parse(res->body, nullptr, false) : json();
  }
  // Saves a pack with a single replaced texture; the query is appended as it stands, so it has to
  // begin with an ampersand.
  json savePack(const std::string& query = "") {
    return post("/api/save?tab=t1" + query,
                json{{"mode", "pack"}, {"replacements", {{kSkinPath, dataUrl(kNew)}}}}.dump());
  }

  TempDir dir;
  std::string script;
  std::unique_ptr<App> app;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(PackRoutes, SavesBesideTheModsFolderAndBacksUpAnEarlierPack) {
  mods(dir / "game" / "mods");
  json r = savePack();
  // The folder is a sibling of the mods folder, and the file is named after the mod's display
  // name, "Dragons", not after dragons.jar.
  const fs::path pack = dir / "game" / "resourcepacks" / "Dragons reskin.zip";
  ASSERT_EQ(r["path"], pack.string()) << r.dump();
  EXPECT_EQ(r["replaced"], 1);
  EXPECT_EQ(r["backup"], "");
  EXPECT_EQ(r["pack"], true);
  // The fixture's metadata names no Minecraft version, so the newest known format is chosen. This
  // number and the note below therefore change together when a newer format is added.
  EXPECT_EQ(r["packFormat"], 69);
  EXPECT_EQ(r["note"],
            "the mod declares no Minecraft version, so the newest pack format was used (69, Minecraft 1.21.9–1.21.10)");
  const std::string first = readFile(pack);
  EXPECT_EQ(r["bytes"], first.size());

  // The first save had nothing to back up and reported an empty string. This one finds a pack at
  // the same path, whose exact bytes must survive under the added ".bak".
  json again = savePack();
  EXPECT_EQ(again["backup"], pack.string() + ".bak");
  EXPECT_EQ(readFile(pack.string() + ".bak"), first);
}

TEST_F(PackRoutes, AsksForTheModsFolderOrTheFileWhenItMust) {
  // No mods folder yet: asked, stored, used.
  writeFile(script, json::array({{{"path", (dir / "inst" / "mods").string()}, {"ok", true}}}).dump());
  json r = savePack();
  EXPECT_EQ(r["path"], (dir / "inst" / "resourcepacks" / "Dragons reskin.zip").string()) << r.dump();
  {
    std::lock_guard lock(app->mu);
    // The folder picked in the dialog is kept in the configuration, not just used for this one
    // save.
    EXPECT_EQ(app->cfg.modsFolder, (dir / "inst" / "mods").string());
  }
  // "Save as…": the save dialog decides (the script is consumed in order).
  writeFile(script, json::array({{{"path", (dir / "inst" / "mods").string()}, {"ok", true}},
                                 {{"path", (dir / "elsewhere.zip").string()}, {"ok", true}}})
                        .dump());
  json picked = savePack("&pick=1");
  EXPECT_EQ(picked["path"], (dir / "elsewhere.zip").string()) << picked.dump();
  EXPECT_TRUE(fs::exists(dir / "elsewhere.zip"));
  // No scripted answer is left for this dialog, so the save is cancelled and the reply holds
  // nothing else.
  EXPECT_EQ(savePack("&pick=1"), json({{"cancelled", true}}));
}

TEST_F(PackRoutes, AppliesAPackSentAsTheBody) {
  std::string pack = testing::makeZip({{"pack.mcmeta", "{}"},
                                       {kSkinPath, kNew},
                                       {"assets/m/textures/entity/old.png", kSkin},
                                       {"assets/m/lang/en_us.json", R"({"entity.m.dragon":"Red Wyrm"})"}});
  json r = post("/api/applypack?tab=t1&name=p.zip", pack, "application/zip");
  EXPECT_EQ(r["name"], "p.zip");
  // Only the path that also exists in the open mod is returned, with the pack's bytes. The image
  // the mod does not have is listed as unmatched, and pack.mcmeta appears in neither list.
  EXPECT_EQ(r["textures"], json({{kSkinPath, dataUrl(kNew)}}));
  EXPECT_EQ(r["renames"], json::object());  // no model in this mod is named by the key
  EXPECT_EQ(r["unmatched"], json({"assets/m/textures/entity/old.png"}));
  EXPECT_EQ(r["unchanged"], 0);

  // An unknown tab is an error; the request does not fall back to the tab that is open.
  json none = post("/api/applypack?tab=t9", pack, "application/zip");
  EXPECT_EQ(none["error"], "no mod jar is loaded");
  // A cancelled dialog.
  auto res = client->Get("/api/applypack?tab=t1", httplib::Headers{{"X-Token", app->token}});
  ASSERT_TRUE(res);
  // A GET brings no pack in its body, so the engine asks with a dialog, which the empty script
  // cancels.
  EXPECT_EQ(json::parse(res->body), json({{"cancelled", true}}));
}

// Text nested `levels` deep, as the value of `key` of an object.
std::string deepMember(const std::string& key, std::size_t levels) {
  // With the key "id" and 2 levels the text is {"id":{"a":{"a":0}}}: one closing brace for each
  // level and one for the outer object.
  std::string text = "{\"" + key + "\":";
  for (std::size_t i = 0; i < levels; ++i) text += "{\"a\":";
  return text + "0" + std::string(levels + 1, '}');
}

TEST_F(PackRoutes, JsonNestedTooDeepIsAnErrorAndTheEngineGoesOn) {
  // A reader that recursed without a limit could run out of stack at 100000 levels and take the
  // whole process down. The limit turns that into an ordinary error naming the entry.
  std::string deepPack =
      testing::makeZip({{kSkinPath, kNew}, {"assets/m/lang/en_us.json", deepMember("entity.m.dragon", 100000)}});
  json r = post("/api/applypack?tab=t1&name=p.zip", deepPack, "application/zip");
  EXPECT_EQ(r["error"], "assets/m/lang/en_us.json: nesting deeper than 512 levels") << r.dump();

  // A mod whose own metadata nests too deep cannot be saved as a pack.
  auto deepMod =
      OpenJar("deep.jar", testing::makeZip({{"fabric.mod.json", deepMember("id", 100000)}, {kSkinPath, kSkin}}));
  // Opening must succeed in spite of the deep metadata; the error belongs to the save that
  // follows.
  ASSERT_TRUE(deepMod) << deepMod.error().text;
  auto tab = std::make_shared<OpenTab>();
  tab->id = "t2";
  tab->file = *deepMod;
  {
    std::lock_guard lock(app->mu);
    app->tabs["t2"] = tab;
  }
  mods(dir / "game" / "mods");
  json saved = post("/api/save?tab=t2", json{{"mode", "pack"}, {"replacements", {{kSkinPath, dataUrl(kNew)}}}}.dump());
  EXPECT_EQ(saved["error"], "fabric.mod.json: nesting deeper than 512 levels") << saved.dump();
  // The failed save must leave no pack behind. The name checked here comes from the jar's file
  // name.
  EXPECT_FALSE(fs::exists(dir / "game" / "resourcepacks" / "deep reskin.zip"));

  // The engine still serves, and the first tab is as it was.
  json again = post("/api/applypack?tab=t1&name=p.zip", testing::makeZip({{kSkinPath, kNew}}), "application/zip");
  EXPECT_EQ(again["textures"], json({{kSkinPath, dataUrl(kNew)}})) << again.dump();
}

}  // namespace
}  // namespace pelterra

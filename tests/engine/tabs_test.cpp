// Tabs and opening through the real HTTP frame.
#include "engine/tabs.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <set>
#include <thread>

#include "engine/app.h"
#include "files/helpers.h"
#include "test_util.h"
#include "util/base64.h"
#include "util/thread.h"

using namespace pelterra;
using nlohmann::json;
namespace fs = std::filesystem;
using pelterra::testing::makePng;
using pelterra::testing::makeZip;
using pelterra::testing::TempDir;

namespace {

// The seed reaches only the wolf texture, so a test can tell which jar a tab serves by comparing
// that PNG with makePng(64, 32, seed).
std::string modJar(std::uint8_t seed = 0) {
  return makeZip({{"META-INF/mods.toml", "modId = \"mymod\"\ndisplayName = \"My Mod\"\n"},
                  {"assets/mymod/textures/entity/wolf.png", makePng(64, 32, seed)},
                  {"assets/mymod/lang/en_us.json", "{}"}});
}

using testutil::ScopedEnv;

// Runs a real App on a local port and talks to it over HTTP. GoogleTest builds a new fixture for
// each test, so tab numbers start again at t1 in every test.
class Tabs : public ::testing::Test {
 protected:
  // The order matters: the dialog script exists before the fake desktop is given its path, and the
  // port is read only after start() has succeeded. The client sends the token as a default header;
  // tests that build their own client pass it as the t query parameter instead.
  void SetUp() override {
    dialogs = dir / "dialogs.json";
    pelterra::testing::writeFile(dialogs, "[]");
    app = newApp((dir / "config").string(), platform::fakeDesktop(dialogs.string(), "", nullptr));
    ASSERT_TRUE(app->start());
    client = std::make_unique<httplib::Client>("127.0.0.1", app->port());
    client->set_default_headers({{"X-Token", app->token}});
  }
  // The client is destroyed before the server it talks to is stopped.
  void TearDown() override {
    client.reset();
    app->stop();
  }
  // Replaces the whole script. The array holds one answer per dialog, used in order: an entry with
  // ok true supplies a path, one with ok false acts as a cancel.
  void script(const json& answers) { pelterra::testing::writeFile(dialogs, answers.dump()); }
  // Sends raw bytes and returns the parsed reply. The expectations here are not fatal, so a wrong
  // status is reported and the caller still gets the body.
  json post(const std::string& path, const std::string& body, int expect = 200) {
    auto res = client->Post(path, body, "application/octet-stream");
    EXPECT_TRUE(res);
    // EXPECT_TRUE does not leave the function, so this return keeps an empty result from being
    // dereferenced below.
    if (!res) return nullptr;
    EXPECT_EQ(res->status, expect) << path << " " << res->body;
    return json::parse(res->body);
  }
  json get(const std::string& path, int expect = 200) {
    auto res = client->Get(path);
    EXPECT_TRUE(res);
    if (!res) return nullptr;
    EXPECT_EQ(res->status, expect) << path << " " << res->body;
    // With exceptions turned off, a reply that is not JSON becomes a discarded value, which then
    // fails the caller's comparison instead of throwing.
    return json::parse(res->body, nullptr, false);
  }
  // Copies the list under the app's mutex because server threads work on the same config; an unset
  // list counts as empty. Tests that lock mu themselves do so after their last request and their
  // last call to this.
  std::vector<std::string> recent() {
    std::lock_guard lock(app->mu);
    return app->cfg.recent.value_or(std::vector<std::string>{});
  }

  // Declared first and so destroyed last: the directory holding the config and the dialog script
  // outlives the app that uses them.
  TempDir dir;
  fs::path dialogs;
  std::unique_ptr<App> app;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(Tabs, OpenByBytesNamesTheFileAndFilesATab) {
  struct Case {
    std::string query;
    std::string fileName;
  };
  // A missing name and an empty one both fall back to mod.jar. Otherwise only the last path
  // component is kept, with its case, and backslashes split as well as slashes: C:\mods\x.jar,
  // sent with %5C, gives x.jar.
  for (const Case& c : {Case{"", "mod.jar"}, Case{"?name=", "mod.jar"}, Case{"?name=folder/My.JAR", "My.JAR"},
                        Case{"?name=C:%5Cmods%5Cx.jar", "x.jar"}}) {
    json cat = post("/api/open" + c.query, modJar());
    EXPECT_EQ(cat["fileName"], c.fileName) << c.query;
    EXPECT_EQ(cat["filePath"], "") << c.query;
    EXPECT_TRUE(cat["textures"].contains("assets/mymod/textures/entity/wolf.png"));
  }
  // Bytes without a known path on disk leave nothing that could be reopened, so the recent list
  // stays empty.
  EXPECT_TRUE(recent().empty());
}

// Equal name and equal bytes are not merged into one tab; the later open becomes the current one.
TEST_F(Tabs, DuplicateOpensGetDistinctTabsAndInfoShowsTheCurrent) {
  json a = post("/api/open?name=a.jar", modJar());
  json b = post("/api/open?name=a.jar", modJar());
  EXPECT_EQ(a["tab"], "t1");
  EXPECT_EQ(b["tab"], "t2");
  EXPECT_EQ(get("/api/info")["catalog"]["tab"], "t2");
}

TEST_F(Tabs, FailedOpensChangeNothing) {
  // "PK!" begins with the same two letters as a zip signature but is no archive, so a check of
  // those letters alone would not be enough to reject it.
  for (const char* bytes : {"PK!", "", "not a zip at all"}) {
    json err = post("/api/open?name=x.jar", bytes, 400);
    EXPECT_TRUE(err["error"].is_string()) << bytes;
  }
  // The capitals in BBS show that the suffix is matched without regard to case.
  json err = post("/api/open?name=guard.model.BBS.json", "{}", 400);
  EXPECT_EQ(err["error"],
            "a model.bbs.json keeps its skins next to it \u2014 use Open (or drop its whole folder) so Pelterra can "
            "read the PNGs too");
  EXPECT_TRUE(get("/api/info")["catalog"].is_null());
  EXPECT_TRUE(recent().empty());
  // The counter is shared with the server threads, hence the lock. Still being 0 shows that a
  // failed open does not use up a tab number.
  std::lock_guard lock(app->mu);
  EXPECT_EQ(app->nextTab, 0);
}

TEST_F(Tabs, DroppedFileIsFoundBySameNameAndSizeInDownloads) {
  TempDir home;
  // Points the home directory at a temporary one and empties APPDATA, so the search sees the files
  // written below and not those of the machine running the test.
  ScopedEnv env(testutil::kHomeEnv, home.path().string());
  ScopedEnv noAppData("APPDATA", "");
  std::string jar = modJar();
  pelterra::testing::writeFile(home / "Downloads" / "same.jar", jar);
  // Same name as the second upload but one byte longer, so the name matches, the size does not,
  // and filePath stays empty.
  pelterra::testing::writeFile(home / "Downloads" / "other.jar", jar + "x");

  json found = post("/api/open?name=same.jar", jar);
  std::string expected = (home.path() / "Downloads" / "same.jar").string();
  EXPECT_EQ(found["filePath"], expected);
  EXPECT_EQ(recent(), std::vector<std::string>{expected});

  json notFound = post("/api/open?name=other.jar", jar);
  EXPECT_EQ(notFound["filePath"], "");
  EXPECT_EQ(recent(), std::vector<std::string>{expected});
}

TEST_F(Tabs, GuessPathTriesRecentFoldersFirstAndSkipsRepeats) {
  TempDir home;
  ScopedEnv env(testutil::kHomeEnv, home.path().string());
  ScopedEnv noAppData("APPDATA", "");
  std::string jar = modJar();
  // Three copies with equal name and size, one in each place searched. Each call below leaves out
  // one more source, so the result shows which place comes next in the order.
  pelterra::testing::writeFile(home / "recentdir" / "m.jar", jar);
  pelterra::testing::writeFile(home / "mods" / "m.jar", jar);
  pelterra::testing::writeFile(home / ".minecraft" / "mods" / "m.jar", jar);
  // This file is never created: only the folder of a recent entry is used to look for m.jar.
  std::string recentPath = (home.path() / "recentdir" / "older.jar").string();
  EXPECT_EQ(guessPath("m.jar", jar.size(), {recentPath}, (home.path() / "mods").string()),
            (home.path() / "recentdir" / "m.jar").string());
  EXPECT_EQ(guessPath("m.jar", jar.size(), {}, (home.path() / "mods").string()),
            (home.path() / "mods" / "m.jar").string());
  EXPECT_EQ(guessPath("m.jar", jar.size(), {}, ""), (home.path() / ".minecraft" / "mods" / "m.jar").string());
  // One byte more than any of the copies, so no place matches and the result is empty.
  EXPECT_EQ(guessPath("m.jar", jar.size() + 1, {}, ""), "");
}

TEST_F(Tabs, OpenPathByQueryOrDialogAndCancel) {
  fs::path file = dir / "on disk.jar";
  pelterra::testing::writeFile(file, modJar());
  json cat = get("/api/openpath?path=" + httplib::detail::encode_query_param(file.string()));
  EXPECT_EQ(cat["filePath"], file.string());
  EXPECT_EQ(cat["fileName"], "on disk.jar");

  // Two answers for the next two requests without a path: the first picks the file, the second
  // cancels.
  script(json::array({{{"path", file.string()}, {"ok", true}}, {{"ok", false}}}));
  cat = get("/api/openpath");
  // The open by query above already took t1, and opening the same file again still makes a new
  // tab.
  EXPECT_EQ(cat["tab"], "t2");
  EXPECT_EQ(get("/api/openpath"), (json{{"cancelled", true}}));
  // The file was opened twice but is listed once, and the cancelled dialog added nothing.
  EXPECT_EQ(recent(), std::vector<std::string>{file.string()});

  json err = get("/api/openpath?path=" + httplib::detail::encode_query_param((dir / "missing.jar").string()), 400);
  EXPECT_NE(err["error"].get<std::string>().find("No such file or directory"), std::string::npos) << err;
}

TEST_F(Tabs, CancelledFolderDialog) {
  // A cancel is an ordinary reply, not an error: get() expects status 200 here.
  script(json::array({{{"ok", false}}}));
  EXPECT_EQ(get("/api/openfolder"), (json{{"cancelled", true}}));
}

TEST_F(Tabs, ClosingTabsAndTheCurrentFile) {
  post("/api/open", modJar(1));
  post("/api/open", modJar(2));
  post("/api/open", modJar(3));
  // Closing a tab that is not current leaves the current one, t3, alone.
  EXPECT_EQ(get("/api/closetab?tab=t2"), (json{{"ok", true}}));
  EXPECT_EQ(get("/api/info")["catalog"]["tab"], "t3");
  EXPECT_EQ(get("/api/closetab?tab=t3"), (json{{"ok", true}}));
  // Closing the current tab does not fall back to t1, although t1 is still open.
  EXPECT_TRUE(get("/api/info")["catalog"].is_null());
  // Without a tab parameter the current tab is read, and there is none now. Naming a closed tab
  // gives the same message.
  EXPECT_EQ(get("/api/file?p=assets/mymod/textures/entity/wolf.png", 400)["error"], "no mod jar is loaded");
  EXPECT_EQ(get("/api/file?tab=t2&p=assets/mymod/textures/entity/wolf.png", 400)["error"], "no mod jar is loaded");
  // t1 is still open and readable by its identifier.
  auto res = client->Get("/api/file?tab=t1&p=assets/mymod/textures/entity/wolf.png");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // Seed 1 went into the first upload, so these bytes can only match if they come from t1.
  EXPECT_EQ(res->body, makePng(64, 32, 1));
  // Closing is harmless to repeat: unknown and empty identifiers also answer ok.
  for (const char* t : {"t99", "", "nope"}) EXPECT_EQ(get(std::string("/api/closetab?tab=") + t), (json{{"ok", true}}));
  // Identifiers are never reused.
  EXPECT_EQ(post("/api/open", modJar())["tab"], "t4");
}

TEST_F(Tabs, FileTypesCacheHeaderAndErrors) {
  std::string bbmodel = R"({"meta":{"format_version":"4.5"},"elements":[],"textures":[]})";
  post("/api/open", makeZip({{"META-INF/mods.toml", "modId = \"m\""},
                             {"assets/m/textures/a.png", makePng(16, 16)},
                             {"assets/m/models/x.json", "{}"},
                             {"assets/m/x.bbmodel", bbmodel},
                             {"assets/m/README", "hello"}}));
  struct Case {
    const char* path;
    const char* type;
  };
  // The type follows the extension, not the content: x.bbmodel holds JSON but is served as plain
  // bytes, like README, which has no extension.
  for (Case c :
       {Case{"assets/m/textures/a.png", "image/png"}, Case{"assets/m/models/x.json", "application/json"},
        Case{"assets/m/x.bbmodel", "application/octet-stream"}, Case{"assets/m/README", "application/octet-stream"}}) {
    auto res = client->Get(std::string("/api/file?p=") + c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 200) << c.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
    EXPECT_EQ(res->get_header_value("Cache-Control"), "max-age=3600") << c.path;
  }
  EXPECT_EQ(get("/api/file?p=assets/m/none.png", 400)["error"], "not found: assets/m/none.png");
}

TEST_F(Tabs, BlockModelsAreResolvedForThePreview) {
  // The parent chain runs from pot to base to block/cube_all. The last is not in this zip, so the
  // resolver has to supply it itself.
  post("/api/open",
       makeZip({{"META-INF/mods.toml", "modId = \"m\""},
                {"assets/m/textures/block/pot.png", makePng(16, 16)},
                {"assets/m/blockstates/pot.json", R"({"variants":{"":{"model":"m:block/pot"}}})"},
                {"assets/m/models/block/pot.json", R"({"parent":"m:block/base","textures":{"all":"m:block/pot"}})"},
                {"assets/m/models/block/base.json", R"({"parent":"block/cube_all"})"}}));
  json j = get("/api/blockmodel?id=m:block/pot");
  EXPECT_EQ(j["kind"], "elements");
  ASSERT_EQ(j["elements"].size(), 1u);
  // The "all" texture set in pot.json must reach the faces that the far end of the parent chain
  // defines.
  EXPECT_EQ(j["elements"][0]["faces"]["north"]["texture"], "m:block/pot");
  EXPECT_EQ(j["elements"][0]["faces"]["up"]["uv"], json({0, 0, 16, 16}));
  EXPECT_EQ(j["warnings"], json::array());
  EXPECT_EQ(get("/api/blockmodel?id=m:block/none", 400)["error"], "no model \"m:block/none\" in this file");
  EXPECT_EQ(get("/api/blockmodel?id=", 400)["error"], "no model \"\" in this file");
}

TEST_F(Tabs, ManyConcurrentOpensAndReads) {
  // Sized up front, so each thread writes only its own element and no lock is needed.
  std::vector<std::string> opened(12);
  {
    std::vector<pelterra::Thread> threads;
    for (int i = 0; i < 12; ++i) {
      threads.emplace_back([this, i, &opened] {
        httplib::Client c("127.0.0.1", app->port());
        auto res =
            c.Post("/api/open?t=" + app->token, modJar(static_cast<std::uint8_t>(i)), "application/octet-stream");
        // Failures are recorded as a value and checked on the main thread after the joins.
        opened[i] =
            res && res->status == 200 ? json::parse(res->body)["tab"].get<std::string>() : std::string("failed");
      });
    }
    for (pelterra::Thread& t : threads) t.join();
  }
  const std::set<std::string> tabs(opened.begin(), opened.end());
  EXPECT_EQ(tabs.size(), 12u);
  // Needed beside the size check: eleven tabs and one "failed" would also make twelve distinct
  // strings.
  EXPECT_FALSE(tabs.count("failed"));
  // Threads finish in any order, so the tab number of seed 4 is known only from its slot.
  const std::string tabOfSeed4 = opened[4];

  // Uses char because vector<bool> packs several elements into one byte, and threads writing
  // neighbouring ones would race.
  std::vector<char> read(24, 0);
  {
    std::vector<pelterra::Thread> threads;
    for (int i = 0; i < 24; ++i) {
      threads.emplace_back([this, i, &read, tabOfSeed4] {
        httplib::Client c("127.0.0.1", app->port());
        auto res = c.Get("/api/file?tab=" + tabOfSeed4 + "&p=assets/mymod/textures/entity/wolf.png&t=" + app->token);
        read[i] = res && res->status == 200 && res->body == makePng(64, 32, 4);
      });
    }
    for (pelterra::Thread& t : threads) t.join();
  }
  for (int i = 0; i < 24; ++i) EXPECT_TRUE(read[i]) << i;
}

TEST_F(Tabs, ARequestWaitingInADialogDoesNotBlockOthers) {
  // A desktop whose open dialog waits until the test lets it go.
  struct Waiting : platform::Desktop {
    // A promise can be set only once, so this desktop can serve a single file dialog.
    std::promise<void> entered;
    std::shared_future<void> release;
    platform::DlgRes fileDialog(bool, const std::string&, const std::string&, const std::vector<platform::FileFilter>&,
                                const std::string&, const std::string&) override {
      entered.set_value();
      release.wait();
      // The default result counts as a cancel, which the last check of the test relies on.
      return {};
    }
    platform::DlgRes pickFolderDialog(const std::string&, const std::string&) override { return {}; }
    platform::MsgButton msgBox(const std::string&, const std::string&, platform::MsgStyle) override {
      return platform::MsgButton::Ok;
    }
    void shellExec(const std::string&, const std::string&, const std::string&) override {}
  };
  auto waiting = std::make_shared<Waiting>();
  std::promise<void> release;
  waiting->release = release.get_future().share();
  auto entered = waiting->entered.get_future();
  // Swapped in before the first request of the test is sent.
  app->desktop = waiting;

  // Has its own client, since the fixture's client is used while this request is still waiting.
  auto pending = testutil::runAsync([this] {
    httplib::Client c("127.0.0.1", app->port());
    return c.Get("/api/openpath?t=" + app->token);
  });
  // Waits until the request is really inside the dialog; otherwise the calls below could finish
  // before it and prove nothing.
  entered.wait();
  EXPECT_EQ(get("/api/ping"), (json{{"ok", true}}));
  // Opening a file changes the app's tabs, so this shows more than the ping: the waiting request
  // holds no lock that an open needs.
  EXPECT_EQ(post("/api/open", modJar())["tab"], "t1");
  // Must come before pending.get(), or the test would wait forever for a dialog that nobody
  // releases.
  release.set_value();
  auto res = pending.get();
  ASSERT_TRUE(res);
  EXPECT_EQ(json::parse(res->body), (json{{"cancelled", true}}));
}

TEST_F(Tabs, BundleKeysAreNormalisedAndBadBase64LeftOut) {
  const fs::path steve = pelterra::testing::corpusDir() / "bbs/bbs-mod/models/player/steve";
  // nlohmann::json turns a list of pairs whose first item is a string into an object, so "files"
  // maps names to base64 text. The keys mix backslashes, a leading slash and neither, yet must end
  // up in the same models/steve folder.
  json body = {
      {"name", "Dropped models"},
      {"files",
       {{"\\models\\steve\\steve.bbs.json", base64Encode(pelterra::testing::readFile(steve / "steve.bbs.json"))},
        {"/models/steve/steve.png", base64Encode(pelterra::testing::readFile(steve / "steve.png"))},
        {"models\\steve\\broken.png", "%%% not base64 %%%"}}}};
  json cat = post("/api/openbundle", body.dump());
  EXPECT_EQ(cat["kind"], "pack");
  EXPECT_EQ(cat["filePath"], "");
  ASSERT_EQ(cat["models"].size(), 1u) << cat.dump();
  const json& slot = cat["models"][0]["slots"][0];
  EXPECT_EQ(slot["texture"], "assets/bbs/textures/models/steve/steve.png");
  EXPECT_TRUE(cat["textures"].contains("assets/bbs/textures/models/steve/steve.png"));
  // The entry that cannot be decoded is dropped, and the rest of the bundle still opens.
  for (const auto& [path, tex] : cat["textures"].items()) EXPECT_EQ(path.find("broken"), std::string::npos) << path;
  EXPECT_TRUE(recent().empty());

  // The page reads the model's document and skin through the tab as usual.
  auto png =
      client->Get("/api/file?tab=" + cat["tab"].get<std::string>() + "&p=assets/bbs/textures/models/steve/steve.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->body, pelterra::testing::readFile(steve / "steve.png"));

  // A body that is not a bundle fails with the decoder's message and files nothing.
  json err = post("/api/openbundle", "{nope", 400);
  EXPECT_TRUE(err["error"].is_string());
  err = post("/api/openbundle", "", 400);
  EXPECT_EQ(err["error"], "unexpected end of JSON input");
  err = post("/api/openbundle", "[1]", 400);
  EXPECT_EQ(err["error"], "cannot read a bundle from a JSON array");
  std::lock_guard lock(app->mu);
  // One bundle opened and three failed, so exactly one number has been used.
  EXPECT_EQ(app->nextTab, 1);
}

TEST_F(Tabs, ModelsZipAndBlockbenchModelOpenByBytes) {
  const fs::path corpus = pelterra::testing::corpusDir();
  const fs::path steve = corpus / "bbs/bbs-mod/models/player/steve";
  // Has no META-INF/mods.toml, only a model and its skin, and is therefore opened as a pack.
  std::string modelsZip = makeZip({{"steve/steve.bbs.json", pelterra::testing::readFile(steve / "steve.bbs.json")},
                                   {"steve/steve.png", pelterra::testing::readFile(steve / "steve.png")}});
  json pack = post("/api/open?name=models.zip", modelsZip);
  EXPECT_EQ(pack["kind"], "pack");
  EXPECT_EQ(pack["fileName"], "models.zip");
  EXPECT_EQ(pack["models"].size(), 1u);

  json bb =
      post("/api/open?name=slab.bbmodel", pelterra::testing::readFile(corpus / "bbmodel/quantum-voxel/model.bbmodel"));
  EXPECT_EQ(bb["fileName"], "slab.bbmodel");
  EXPECT_EQ(bb["kind"], "bbmodel");
  EXPECT_FALSE(bb["models"].empty());
  EXPECT_NE(pack["tab"], bb["tab"]);

  // JSON that breaks off in the middle must give an error reply.
  json err = post("/api/open?name=broken.bbmodel", "{\"meta\": 5", 400);
  EXPECT_TRUE(err["error"].is_string());
}

TEST_F(Tabs, FoldersAndModelFilesOpenByPath) {
  const fs::path steve = pelterra::testing::corpusDir() / "bbs/bbs-mod/models/player/steve";
  const fs::path root = dir / "My Models";
  fs::create_directories(root / "steve" / "inner");
  for (const char* f : {"steve.bbs.json", "steve.png"}) fs::copy_file(steve / f, root / "steve" / f);
  // A second model one level deeper: the folder open finds it, the file open does not.
  // (a byte more, so that it is not skipped as a copy of the first)
  pelterra::testing::writeFile(root / "steve" / "inner" / "deep.bbs.json",
                               pelterra::testing::readFile(steve / "steve.bbs.json") + "\n");
  fs::copy_file(steve / "steve.png", root / "steve" / "inner" / "deep.png");

  json folder = get("/api/openpath?path=" + httplib::detail::encode_query_param(root.string()));
  EXPECT_EQ(folder["kind"], "pack");
  EXPECT_EQ(folder["fileName"], "My Models");
  EXPECT_EQ(folder["filePath"], root.string());
  EXPECT_EQ(folder["models"].size(), 2u);

  const std::string file = (root / "steve" / "steve.bbs.json").string();
  json one = get("/api/openpath?path=" + httplib::detail::encode_query_param(file));
  EXPECT_EQ(one["kind"], "pack");
  EXPECT_EQ(one["fileName"], "steve");
  EXPECT_EQ(one["filePath"], file);  // the file as asked for; the pack's root is its folder
  ASSERT_EQ(one["models"].size(), 1u);
  // Newest first: the file was opened after the folder.
  EXPECT_EQ(recent(), (std::vector<std::string>{file, root.string()}));

  // The folder dialog reaches the same reader.
  script(json::array({{{"path", root.string()}, {"ok", true}}}));
  json picked = get("/api/openfolder");
  EXPECT_EQ(picked["models"].size(), 2u);

  const std::string missing = (dir / "gone").string();
  json err = get("/api/openpath?path=" + httplib::detail::encode_query_param(missing), 400);
  EXPECT_EQ(err["error"], missing + ": No such file or directory");
  // Still two entries: opening the same folder through the dialog added no second copy, and the
  // missing path was not recorded.
  EXPECT_EQ(recent().size(), 2u);
}

}  // namespace

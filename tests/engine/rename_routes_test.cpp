// Rename candidates, previews and the save's rename step, through a real
// listener, on a mod jar whose classes javac compiled.
#include "engine/rename_routes.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <optional>

#include "files/helpers.h"
#include "files/zip.h"
#include "opening/open.h"
#include "rename/jar_rename.h"
#include "test_util.h"

using namespace pelterra;
using nlohmann::json;

namespace {

namespace fs = std::filesystem;

using pelterra::testing::haveJava;
// The result tests false when the command fails and otherwise holds what it printed, so a single
// call both checks a command and reads its output.
constexpr auto run = &pelterra::testing::runOutput;

// Paths go into shell command lines, where an unquoted space would split them into two arguments.
std::string q(const fs::path& p) { return pelterra::testing::shellQuote(p.string()); }

// Holds the name in three forms: a namespaced id, a texture path with a number suffix, and a
// translation key. ID is a compile-time constant, so javac copies its text into each class that
// uses it, while the two methods keep their strings in this class.
constexpr const char* kEntitySource = R"(package com.example.mymod;
public class WolfKingEntity {
    public static final String ID = "mymod:wolf_king";
    public static String texture() { return "textures/entity/wolf_king_2.png"; }
    public static String key() { return "entity.mymod.wolf_king"; }
}
)";

// Prints each string so that a renamed jar can be checked by running it. "wolf_howl king" contains
// both words but not wolf_king, and the class name spells them in another form, so neither may
// change.
constexpr const char* kMainSource = R"(package com.example.mymod;
public class Main {
    public static void main(String[] args) {
        System.out.println(WolfKingEntity.ID);
        System.out.println(WolfKingEntity.texture());
        System.out.println(WolfKingEntity.key());
        System.out.println("wolf_howl king");
        System.out.println(WolfKingEntity.class.getName());
    }
}
)";

// The qon model of the fixture: one slot per texture.
std::string qon(const std::vector<std::string>& tex) {
  json doc;
  doc["tex"] = tex;
  doc["bones"] = json::array({{{"n", "body"}}});
  doc["quads"] = json::object();
  // The keys are texture indexes written as text, so each entry of "tex" gets one row of 24 zeros.
  for (std::size_t i = 0; i < tex.size(); ++i) doc["quads"][std::to_string(i)] = std::vector<double>(24, 0.0);
  return doc.dump();
}

// Entries are written in the order given, which the test of the saved jar relies on when it
// compares the full list of names.
std::string makeJar(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip::Writer w;
  for (const auto& [name, data] : entries) {
    zip::FileHeader h;
    h.name = name;
    // A name ending in a slash is a directory entry, which has no data to compress, so it is
    // stored.
    h.method = name.ends_with("/") ? zip::kStore : zip::kDeflate;
    EXPECT_TRUE(w.add(h, data));
  }
  auto bytes = w.finish();
  EXPECT_TRUE(bytes);
  return *bytes;
}

class RenameRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    app = newApp("", platform::fakeDesktop("", "", nullptr));
    ASSERT_TRUE(app->start());
    client = std::make_unique<httplib::Client>("127.0.0.1", app->port());
  }
  void TearDown() override {
    client.reset();
    app->stop();
  }

  // Opens `bytes` as a mod jar and files it under `tab`.
  std::shared_ptr<const Jar> file(const std::string& tab, std::string bytes) {
    auto jar = OpenJar("mymod.jar", std::move(bytes));
    EXPECT_TRUE(jar) << jar.error().text;
    if (!jar) return nullptr;
    auto record = std::make_shared<OpenTab>();
    record->id = tab;
    record->file = *jar;
    // The listener is already running, so the tab and the current file are set under the mutex in
    // one step. The current file is what a request without a tab refers to.
    std::lock_guard lock(app->mu);
    app->tabs[tab] = record;
    app->current = record;
    return *jar;
  }

  // A GET with the token; the status and the parsed body.
  std::pair<int, json> get(const std::string& path, const httplib::Params& params) {
    auto res = client->Get(path, params, {{"X-Token", app->token}});
    EXPECT_TRUE(res) << path;
    // A missing reply yields status 0, so the caller's status check fails instead of an empty
    // result being dereferenced.
    if (!res) return {0, nullptr};
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    return {res->status, json::parse(res->body)};
  }

  // The fixture mod: a wolf_king model with two textures, its translation,
  // a loot table, and two classes compiled by javac. Empty when java is
  // missing.
  std::string wolfKingJar() {
    fs::path src = dir.path() / "src", classes = dir.path() / "classes";
    testutil::writeFile(src / "WolfKingEntity.java", kEntitySource);
    testutil::writeFile(src / "Main.java", kMainSource);
    // A failed compilation is reported as an empty string, which callers must check before they
    // open the jar.
    if (!run("javac -d " + q(classes) + " " + q(src / "WolfKingEntity.java") + " " + q(src / "Main.java"))) return "";
    std::string png = pelterra::testing::makePng(16, 16);
    // The name occurs in file names, JSON, TOML and class files, so one rename has to touch each
    // kind. The manifest, the directories and crown.png do not contain it and serve as controls.
    return makeJar({
        {"META-INF/", ""},
        {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: com.example.mymod.Main\r\n"},
        {"META-INF/mods.toml", "modId=\"mymod\"\ndescription=\"Adds the wolf_king\"\n"},
        {"assets/", ""},
        {"assets/mymod/", ""},
        {"assets/mymod/textures/entity/wolf_king_2.png", png},
        {"assets/mymod/textures/entity/crown.png", png},
        {"assets/mymod/qon/wolf_king.json", qon({"wolf_king_2.png", "crown.png"})},
        {"assets/mymod/lang/en_us.json", R"({"entity.mymod.wolf_king": "Wolf King"})"},
        {"data/mymod/loot_tables/entities/wolf_king.json", R"({"name": "mymod:wolf_king"})"},
        {"com/example/mymod/WolfKingEntity.class",
         testutil::readFile(classes / "com/example/mymod/WolfKingEntity.class")},
        {"com/example/mymod/Main.class", testutil::readFile(classes / "com/example/mymod/Main.class")},
    });
  }

  testutil::TempDir dir;
  std::unique_ptr<App> app;
  std::unique_ptr<httplib::Client> client;
};

// The model's own id leads although its parts have more code uses: wolf and king each count the 4
// uses of wolf_king plus the one in "wolf_howl king", which makes 5. The texture name crown comes
// last with no code use at all.
TEST_F(RenameRoutes, NamesOfAModelOwnIdFirstThenByCodeUses) {
  if (!haveJava()) GTEST_SKIP() << "javac and java are needed";
  std::string bytes = wolfKingJar();
  ASSERT_FALSE(bytes.empty());
  file("t1", bytes);

  auto [status, body] = get("/api/names", {{"model", "wolf_king"}, {"tab", "t1"}});
  ASSERT_EQ(status, 200) << body;
  // wolf_king: the three constants of the entity class, the one javac copied
  // into Main; files: the texture, the model and the loot table. wolf and
  // king also occur in "wolf_howl king"; crown only names a file.
  EXPECT_EQ(body, json::parse(R"({"candidates": [
      {"code": 4, "files": 3, "name": "wolf_king"},
      {"code": 5, "files": 3, "name": "wolf"},
      {"code": 5, "files": 3, "name": "king"},
      {"code": 0, "files": 1, "name": "crown"}]})"));
}

TEST_F(RenameRoutes, PreviewCountsPathsCodeAndTextAndTheSaveStepAppliesThem) {
  if (!haveJava()) GTEST_SKIP() << "javac and java are needed";
  std::string bytes = wolfKingJar();
  ASSERT_FALSE(bytes.empty());
  std::shared_ptr<const Jar> jar = file("t1", bytes);
  ASSERT_TRUE(jar);

  // The preview only counts. The opened jar stays as it is, which is why the same object can be
  // given to the save step below.
  auto [status, body] = get("/api/renamepreview", {{"old", "wolf_king"}, {"new", "lion"}, {"tab", "t1"}});
  // The samples show bare file names without their folders, so the model and the loot table
  // produce two identical lines.
  ASSERT_EQ(status, 200) << body;
  // Text: mods.toml, the model's texture reference, the loot table, and the
  // translation's key and display name.
  EXPECT_EQ(body, json::parse(R"({"files": 3, "code": 4, "text": 5, "samples": [
      "wolf_king_2.png → lion_2.png", "wolf_king.json → lion.json", "wolf_king.json → lion.json"]})"));

  // The save step on the jar as built (here: the opened bytes unchanged).
  auto saved = applySaveRenames(*jar, bytes, Renames{{"wolf_king", "lion"}});
  ASSERT_TRUE(saved) << saved.error().text;
  auto reader = zip::Reader::open(std::make_shared<const std::string>(*saved));
  ASSERT_TRUE(reader) << reader.error().text;
  std::vector<std::string> names;
  for (const auto& e : reader->entries()) names.push_back(e.name);
  // Renamed entries keep their position, and the directory entries stay in place, since only the
  // last part of these paths changed.
  EXPECT_EQ(names,
            (std::vector<std::string>{"META-INF/", "META-INF/MANIFEST.MF", "META-INF/mods.toml", "assets/",
                                      "assets/mymod/", "assets/mymod/textures/entity/lion_2.png",
                                      "assets/mymod/textures/entity/crown.png", "assets/mymod/qon/lion.json",
                                      "assets/mymod/lang/en_us.json", "data/mymod/loot_tables/entities/lion.json",
                                      "com/example/mymod/WolfKingEntity.class", "com/example/mymod/Main.class"}));
  // An unknown name gives an empty string, so a missing entry shows up as a failed comparison.
  auto entry = [&](const std::string& name) {
    for (const auto& e : reader->entries())
      if (e.name == name) return *reader->read(e);
    return std::string();
  };
  // The display name is matched as well, with its capitals and its space: "Wolf King" becomes
  // "Lion", while the key takes the lower-case form.
  EXPECT_EQ(entry("assets/mymod/lang/en_us.json"), R"({"entity.mymod.lion": "Lion"})");
  // The reference has to follow the renamed image file, or the model would point to a texture that
  // is gone. The number suffix is kept and the second texture is untouched.
  EXPECT_EQ(json::parse(entry("assets/mymod/qon/lion.json"))["tex"], json::array({"lion_2.png", "crown.png"}));
  EXPECT_EQ(entry("META-INF/mods.toml"), "modId=\"mymod\"\ndescription=\"Adds the lion\"\n");

  // The rewritten classes still load and run from the saved jar.
  fs::path out = dir.path() / "lion.jar";
  testutil::writeFile(out, *saved);
  // Strings in a class file carry their length, and the new name has 4 letters instead of 9.
  // Running the program proves that the rewritten files are still well formed.
  auto printed = run("java -cp " + q(out) + " com.example.mymod.Main");
  ASSERT_TRUE(printed);
  // The first line comes from the copy of the constant in Main, so it would still show the old
  // name if only the entity class were rewritten.
  EXPECT_EQ(*printed,
            "mymod:lion\n"
            "textures/entity/lion_2.png\n"
            "entity.mymod.lion\n"
            "wolf_howl king\n"
            "com.example.mymod.WolfKingEntity\n");
}

TEST_F(RenameRoutes, ACollisionFailsThePreviewAndTheSave) {
  std::string png = pelterra::testing::makePng(16, 16);
  // Renaming wolf to fox would give both images the same path. Their contents differ, so merging
  // them would lose one.
  std::string bytes = makeJar({
      {"assets/mymod/textures/entity/wolf.png", png},
      {"assets/mymod/textures/entity/fox.png", pelterra::testing::makePng(16, 16, 1)},
  });
  std::shared_ptr<const Jar> jar = file("t2", bytes);
  ASSERT_TRUE(jar);

  auto [status, body] = get("/api/renamepreview", {{"old", "wolf"}, {"new", "fox"}, {"tab", "t2"}});
  EXPECT_EQ(status, 400);
  EXPECT_EQ(body, json({{"error", "can't rename: assets/mymod/textures/entity/fox.png already exists"}}));

  // The same clash is caught again on the built bytes, with a different text, so a save is refused
  // even if no preview was asked for.
  auto saved = applySaveRenames(*jar, bytes, Renames{{"wolf", "fox"}});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text, "can't rename: two files would be called assets/mymod/textures/entity/fox.png");
}

TEST_F(RenameRoutes, Errors) {
  std::string bytes = makeJar({{"assets/mymod/textures/entity/wolf.png", pelterra::testing::makePng(16, 16)}});
  struct Case {
    const char* name;
    const char* path;
    httplib::Params params;
    const char* error;
  };
  // These cases need an engine with no file open, so they must run before the jar is filed below.
  const Case before[] = {
      {"namesNothingOpen", "/api/names", {{"model", "wolf"}}, "no mod jar is loaded"},
      {"previewNothingOpen", "/api/renamepreview", {{"old", "wolf"}, {"new", "fox"}}, "no mod jar is loaded"},
  };
  for (const Case& c : before) {
    auto [status, body] = get(c.path, c.params);
    EXPECT_EQ(status, 400) << c.name;
    EXPECT_EQ(body, json({{"error", c.error}})) << c.name;
  }
  ASSERT_TRUE(file("t1", bytes));
  // Model names are matched exactly, so "Wolf" is unknown, and a missing model is treated the same
  // way. New names follow one rule with one message: a single letter such as "f" is refused
  // although its character is allowed, and quote marks and line breaks are escaped in the quoted
  // names.
  const Case after[] = {
      {"closedTab", "/api/names", {{"model", "wolf"}, {"tab", "t9"}}, "no mod jar is loaded"},
      {"unknownModel", "/api/names", {{"model", "Wolf"}, {"tab", "t1"}}, "unknown model"},
      {"noModel", "/api/names", {{"tab", "t1"}}, "unknown model"},
      {"previewClosedTab",
       "/api/renamepreview",
       {{"old", "wolf"}, {"new", "fox"}, {"tab", "t9"}},
       "no mod jar is loaded"},
      {"upperCase",
       "/api/renamepreview",
       {{"old", "Wolf"}, {"new", "fox"}, {"tab", "t1"}},
       "names may only use a-z, 0-9 and _ (got \"Wolf\" → \"fox\")"},
      {"tooShort",
       "/api/renamepreview",
       {{"old", "wolf"}, {"new", "f"}, {"tab", "t1"}},
       "names may only use a-z, 0-9 and _ (got \"wolf\" → \"f\")"},
      {"quotedSpecials",
       "/api/renamepreview",
       {{"old", "wo\"lf\n"}, {"new", "fox"}},
       "names may only use a-z, 0-9 and _ (got \"wo\\\"lf\\n\" → \"fox\")"},
      {"missing", "/api/renamepreview", {{"tab", "t1"}}, "names may only use a-z, 0-9 and _ (got \"\" → \"\")"},
  };
  for (const Case& c : after) {
    auto [status, body] = get(c.path, c.params);
    EXPECT_EQ(status, 400) << c.name;
    EXPECT_EQ(body, json({{"error", c.error}})) << c.name;
  }
  // Without a tab the current file answers.
  auto [status, body] = get("/api/renamepreview", {{"old", "wolf"}, {"new", "fox"}});
  EXPECT_EQ(status, 200);
  // Only the image's file name matches here; this jar has no classes or text entries, so the other
  // counts are zero.
  EXPECT_EQ(body, json::parse(R"({"files": 1, "code": 0, "text": 0, "samples": ["wolf.png → fox.png"]})"));
}

TEST(ApplySaveRenames, NoPairsKeepTheBytesAndBadPairsFail) {
  auto jar = OpenJar("a.jar", makeJar({{"assets/m/textures/wolf.png", pelterra::testing::makePng(4, 4)}}));
  ASSERT_TRUE(jar);
  // The bytes given here are not a zip at all. They come back unchanged, which shows that without
  // pairs nothing is unpacked.
  auto same = applySaveRenames(**jar, "built bytes", Renames{});
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, "built bytes");
  // The error is about the name, not about the unreadable bytes, so the pairs are checked before
  // the archive is opened.
  auto bad = applySaveRenames(**jar, "built bytes", Renames{{"wolf", "Fox"}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text, "names may only use a-z, 0-9 and _ (got \"wolf\" → \"Fox\")");
}

TEST(SuggestedBBModelName, RenamedLowerCaseElseReskinned) {
  // A rename applies to whole words between underscores and yields a lower-case name:
  // "Big_Dragon_Boss" becomes "big_wyvern_boss". In "Dragonfly" the word goes on after "dragon",
  // so nothing matches; the base then keeps its capitals and gets "-reskinned" added.
  const struct {
    const char* base;
    Renames renames;
    const char* want;
  } cases[] = {
      {"Dragon", Renames{{"dragon", "wyvern"}}, "wyvern"},
      {"Dragon", Renames{}, "Dragon-reskinned"},
      {"Dragon", Renames{{"wolf", "fox"}}, "Dragon-reskinned"},
      {"Big_Dragon_Boss", Renames{{"dragon", "wyvern"}}, "big_wyvern_boss"},
      {"Dragonfly", Renames{{"dragon", "wyvern"}}, "Dragonfly-reskinned"},
  };
  for (const auto& c : cases) EXPECT_EQ(suggestedBBModelName(c.base, c.renames), c.want) << c.base;
}

}  // namespace

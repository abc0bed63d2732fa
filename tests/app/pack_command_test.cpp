// `pelterra pack` and `pelterra apply`, run as a user or a script would run
// them: outputs, standard streams, exit codes, and writes that fail whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/pack_commands.h"
#include "files/helpers.h"
#include "files/zip.h"

namespace pelterra {
namespace {

namespace fs = std::filesystem;
using testing::makePng;
using testing::makeZip;
using testing::readFile;
using testing::run;
using testing::shellQuote;
using testing::TempDir;
using testing::writeFile;

using testing::Outcome;

Outcome pelterra(const TempDir& dir, const std::string& args) {
  return testing::runCaptured(dir, PELTERRA_BINARY, args);
}

std::string q(const fs::path& p) { return shellQuote(p.string()); }

// The names in `folder` that begin with `prefix`: a temporary file left
// behind beside an output would show here, whatever its name.
std::vector<std::string> namesStartingWith(const fs::path& folder, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::map<std::string, std::string> entriesOf(const fs::path& zipFile) {
  auto zr = zip::Reader::open(std::make_shared<const std::string>(readFile(zipFile)));
  EXPECT_TRUE(zr) << zr.error().text;
  std::map<std::string, std::string> out;
  if (!zr) return out;
  for (const zip::Entry& e : zr->entries()) out[e.name] = *zr->read(e);
  return out;
}

const std::string kHero = makePng(16, 16, 1), kCape = makePng(16, 8, 2), kNewHero = makePng(16, 16, 9);
const std::string kHeroPath = "assets/mm/textures/entity/hero.png";
const std::string kCapePath = "assets/mm/textures/entity/cape.png";

fs::path modJar(const TempDir& dir) {
  auto jar = dir / "mod.jar";
  writeFile(
      jar,
      makeZip({{"fabric.mod.json", R"({"id":"mm","name":"My Mod","version":"2.0","depends":{"minecraft":"~1.20.1"}})"},
               {kHeroPath, kHero},
               {kCapePath, kCape},
               {"assets/mm/qon/hero.json",
                R"({"tex":["mm:textures/entity/hero.png"],"bones":[{"n":"head"}],"quads":{"0":[]}})"},
               {"assets/mm/lang/en_us.json", R"({"entity.mm.hero":"Hero"})"}}));
  return jar;
}

TEST(PackCommand, HelpGoesToStandardOutput) {
  TempDir dir;
  for (const char* args : {"--help", "pack --help", "apply -h", "catalog --help"}) {
    Outcome o = pelterra(dir, args);
    EXPECT_EQ(o.status, 0) << args;
    EXPECT_EQ(o.err, "") << args;
    EXPECT_TRUE(o.out.starts_with("usage: pelterra") || o.out.starts_with("Pelterra:")) << args << o.out;
  }
  EXPECT_NE(pelterra(dir, "--help").out.find("pelterra apply MOD.jar PACK.zip -o OUT.jar"), std::string::npos);
}

// The version printed is the project's, as CMakeLists.txt declares it.
TEST(PackCommand, VersionIsTheProjects) {
  TempDir dir;
  std::string cmake = readFile(std::filesystem::path(PELTERRA_SOURCE_DIR) / "CMakeLists.txt");
  const std::string marker = "project(pelterra VERSION ";
  std::size_t at = cmake.find(marker);
  ASSERT_NE(at, std::string::npos);
  at += marker.size();
  const std::string version = cmake.substr(at, cmake.find_first_of(" )", at) - at);
  Outcome o = pelterra(dir, "--version");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "pelterra " + version + "\n");
}

TEST(PackCommand, BadUsageExitsTwoAndWritesNothing) {
  TempDir dir;
  auto jar = modJar(dir);
  const std::string cases[] = {"pack",
                               "pack " + q(jar),
                               "pack " + q(jar) + " " + q(dir.path()),
                               "pack " + q(jar) + " x -o",
                               "apply " + q(jar) + " x y -o out.jar",
                               "apply --frobnicate " + q(jar) + " x -o out.jar"};
  for (const std::string& args : cases) {
    Outcome o = pelterra(dir, args);
    EXPECT_EQ(o.status, 2) << args;
    EXPECT_EQ(o.out, "") << args;
    EXPECT_NE(o.err.find("usage: pelterra"), std::string::npos) << args << o.err;
  }
}

TEST(PackCommand, PacksAFolderOfPngsMatchedByPathOrName) {
  TempDir dir;
  auto jar = modJar(dir);
  writeFile(dir / "skins/Hero.png", kNewHero);
  writeFile(dir / "skins/nobody.png", kCape);
  writeFile(dir / "skins/more/assets/mm/textures/entity/cape.png", kHero);
  auto out = dir / "out/My pack.zip";
  fs::create_directories(out.parent_path());

  Outcome o = pelterra(dir, "pack " + q(jar) + " " + q(dir / "skins") + " -o " + q(out));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("Matched 2 of 3 images to textures"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("  nobody.png"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("Wrote " + out.string() + ": 2 textures, 0 language entries, pack format 15 (15–32)"),
            std::string::npos)
      << o.err;
  auto files = entriesOf(out);
  EXPECT_EQ(files[kHeroPath], kNewHero);
  EXPECT_EQ(files[kCapePath], kHero);
  auto meta = nlohmann::json::parse(files["pack.mcmeta"]);
  EXPECT_EQ(meta["pack"]["pack_format"], 15);
  EXPECT_EQ(meta["pack"]["description"], "My Mod 2.0 reskin, made with Pelterra");
  EXPECT_EQ(namesStartingWith(out.parent_path(), "My pack"), std::vector<std::string>{"My pack.zip"});
}

TEST(PackCommand, AppliesAPackToAJarAsASaveWould) {
  TempDir dir;
  auto jar = modJar(dir);
  auto pack = dir / "pack.zip";
  writeFile(pack, makeZip({{"pack.mcmeta", R"({"pack":{"pack_format":15,"description":"x"}})"},
                           {kHeroPath, kNewHero},
                           {"assets/mm/textures/entity/gone.png", kCape},
                           {"assets/mm/lang/en_us.json", R"({"entity.mm.hero":"Champion"})"}}));
  auto out = dir / "new.jar";
  Outcome o = pelterra(dir, "apply " + q(jar) + " " + q(pack) + " -o " + q(out));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("Not in this mod (1):\n  assets/mm/textures/entity/gone.png"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("1 textures applied, 0 unchanged, 1 renames; 1 pack files match nothing"), std::string::npos)
      << o.err;
  auto files = entriesOf(out);
  // The renames run as in a page save: the hero's paths and names follow.
  EXPECT_EQ(files["assets/mm/textures/entity/champion.png"], kNewHero);
  EXPECT_EQ(files[kCapePath], kCape);
  EXPECT_EQ(files["assets/mm/lang/en_us.json"], R"({"entity.mm.champion":"Champion"})");
}

TEST(PackCommand, AFailedWriteLeavesNoFile) {
  TempDir dir;
  auto jar = modJar(dir);
  writeFile(dir / "skins/hero.png", kNewHero);
  // A folder where the file should go: the rename over it fails.
  auto blocked = dir / "blocked.zip";
  fs::create_directories(blocked / "inside");
  Outcome o = pelterra(dir, "pack " + q(jar) + " " + q(dir / "skins") + " -o " + q(blocked));
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.err.find("error: "), std::string::npos);
  EXPECT_TRUE(fs::is_directory(blocked));
  EXPECT_EQ(namesStartingWith(dir.path(), "blocked"), std::vector<std::string>{"blocked.zip"});
  // A folder that does not exist.
  auto missing = dir / "no/such/folder/out.zip";
  o = pelterra(dir, "pack " + q(jar) + " " + q(dir / "skins") + " -o " + q(missing));
  EXPECT_EQ(o.status, 1);
  EXPECT_FALSE(fs::exists(missing));
  // The error names the folder the user gave, not a temporary file.
  EXPECT_NE(o.err.find("the folder " + missing.parent_path().string() + " does not exist"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find(".pttmp"), std::string::npos) << o.err;
  // A source that is no pack, and a mod that is no jar: nothing written.
  auto out = dir / "out.zip";
  writeFile(dir / "notzip.zip", "text");
  o = pelterra(dir, "pack " + q(jar) + " " + q(dir / "notzip.zip") + " -o " + q(out));
  EXPECT_EQ(o.status, 1);
  o = pelterra(dir, "apply " + q(dir / "notzip.zip") + " " + q(dir / "skins") + " -o " + q(out));
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(namesStartingWith(dir.path(), "out").empty());
  // Nothing matched: no pack to write.
  writeFile(dir / "other/zzz.png", kCape);
  o = pelterra(dir, "pack " + q(jar) + " " + q(dir / "other") + " -o " + q(out));
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("nothing to put in a resource pack"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(out));
}

// A pack that changes nothing in the mod is an error, and nothing is
// written: a copy equal to the mod usually means the wrong pack or mod.
TEST(PackCommand, ApplyingAPackThatChangesNothingWritesNothing) {
  TempDir dir;
  auto jar = modJar(dir);
  struct Case {
    const char* name;
    std::map<std::string, std::string> entries;
    const char* says;
  };
  for (const Case& c : {Case{"moved.zip", {{"assets/mm/textures/entity/gone.png", kNewHero}}, "matches nothing in"},
                        Case{"same.zip", {{kHeroPath, kHero}}, "changes nothing in"}}) {
    auto pack = dir / c.name;
    std::vector<std::pair<std::string, std::string>> files = {
        {"pack.mcmeta", R"({"pack":{"pack_format":15,"description":"x"}})"}};
    for (const auto& [path, bytes] : c.entries) files.emplace_back(path, bytes);
    writeFile(pack, makeZip(files));
    auto out = dir / "out.jar";
    Outcome o = pelterra(dir, "apply " + q(jar) + " " + q(pack) + " -o " + q(out));
    EXPECT_EQ(o.status, 1) << c.name << o.err;
    EXPECT_NE(o.err.find(std::string("error: ") + pack.string() + " " + c.says + " " + jar.string()), std::string::npos)
        << o.err;
    EXPECT_TRUE(namesStartingWith(dir.path(), "out").empty()) << c.name;
  }
}

// Which first arguments open as files in the studio: anything that is a
// file, or looks like a path; a bare word that is neither is no file.
TEST(OpensAsFile, PathsAndFilesButNotBareWords) {
  struct Case {
    const char* argument;
    bool exists;
    bool opens;
  };
  for (const Case& c :
       {Case{"mod.jar", false, true}, Case{"x.bbmodel", false, true}, Case{"models/", false, true},
        Case{"./catlog", false, true}, Case{"C:\\Mods\\m", false, true}, Case{"/tmp/Some Mod.jar", false, true},
        Case{"README", true, true}, Case{"catlog", false, false}, Case{"apply2", false, false},
        Case{"mod.", false, false}, Case{".hidden", false, false}, Case{"--frobnicate", false, false},
        Case{"-x.jar", true, false}, Case{"", false, false}}) {
    EXPECT_EQ(opensAsFile(c.argument, [&](const std::string&) { return c.exists; }), c.opens) << c.argument;
  }
}

#ifndef _WIN32
// A misspelt command is refused with the list of commands; it must not start
// the studio. The studio, were it started, would find no display and hand
// its address to the (logged) shell; `timeout` ends it should it wait.
TEST(PackCommand, AnUnknownCommandIsRefusedWithTheListOfCommands) {
  TempDir dir;
  auto jar = modJar(dir);
  for (const std::string& args : {"catlog " + q(jar), std::string("frobnicate"), std::string("--frobnicate")}) {
    Outcome o = testing::runCaptured(dir, "env",
                                     "-u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME=" + q(dir / "config") +
                                         " PELTERRA_FAKE_SHELL_LOG=" + q(dir / "shell.log") +
                                         " PELTERRA_FAKE_DIALOGS=" + q(dir / "none.json") + " timeout 20 " +
                                         q(PELTERRA_BINARY) + " " + args);
    EXPECT_EQ(o.status, 2) << args << "\n" << o.err;
    EXPECT_EQ(o.out, "") << args;
    const std::string word = args.substr(0, args.find(' '));
    EXPECT_NE(o.err.find("pelterra: unknown command \"" + word + "\""), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("pelterra catalog FILE"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir / "shell.log")) << args;
  }
}
#endif

// `levels` objects, each the only member of the one around it, as the
// value of `key` in a language or metadata file.
std::string deepJson(const std::string& key, std::size_t levels) {
  std::string text = "{\"" + key + "\":";
  for (std::size_t i = 0; i < levels; ++i) text += "{\"a\":";
  text += "\"x\"" + std::string(levels, '}') + "}";
  return text;
}

fs::path jarWith(const TempDir& dir, const std::string& name, const std::string& fabric, const std::string& lang) {
  auto jar = dir / name;
  writeFile(jar, makeZip({{"fabric.mod.json", fabric},
                          {kHeroPath, kHero},
                          {"assets/mm/qon/hero.json",
                           R"({"tex":["mm:textures/entity/hero.png"],"bones":[{"n":"head"}],"quads":{"0":[]}})"},
                          {"assets/mm/lang/en_us.json", lang}}));
  return jar;
}

TEST(PackCommand, JsonNestedTooDeepIsAnErrorNamingTheFile) {
  TempDir dir;
  const std::string plainFabric = R"({"id":"mm","name":"My Mod"})", plainLang = R"({"entity.mm.hero":"Hero"})";
  auto mod = modJar(dir);
  auto deepMeta = jarWith(dir, "deep-meta.jar", deepJson("custom", 100000), plainLang);
  auto deepLang = jarWith(dir, "deep-lang.jar", plainFabric, deepJson("entity.mm.hero", 100000));
  auto deepPack = dir / "deep.zip";
  writeFile(deepPack, makeZip({{"pack.mcmeta", "{}"},
                               {kHeroPath, kNewHero},
                               {"assets/mm/lang/en_us.json", deepJson("entity.mm.hero", 100000)}}));
  writeFile(dir / "deep/assets/mm/lang/en_us.json", deepJson("entity.mm.hero", 100000));
  writeFile(dir / "deep/hero.png", kNewHero);
  auto plainPack = dir / "plain.zip";
  writeFile(plainPack,
            makeZip({{kHeroPath, kNewHero}, {"assets/mm/lang/en_us.json", R"({"entity.mm.hero":"Champion"})"}}));
  writeFile(dir / "skins/hero.png", kNewHero);
  // Nested as deep as the reader goes, and no deeper: still read.
  auto atLimit = dir / "limit.zip";
  writeFile(atLimit, makeZip({{kHeroPath, kNewHero}, {"assets/mm/lang/en_us.json", deepJson("entity.mm.cape", 511)}}));

  const std::string lang = "assets/mm/lang/en_us.json: nesting deeper than 512 levels";
  struct Case {
    std::string command;
    fs::path jar, source;
    std::string error;  // empty: succeeds
  } cases[] = {
      {"apply", mod, deepPack, lang},
      {"pack", mod, deepPack, lang},
      {"pack", mod, dir / "deep", lang},
      {"pack", deepMeta, dir / "skins", "fabric.mod.json: nesting deeper than 512 levels"},
      {"apply", deepLang, plainPack, lang},
      {"pack", deepLang, plainPack, lang},
      {"apply", mod, atLimit, ""},
      {"pack", mod, atLimit, ""},
  };
  for (const Case& c : cases) {
    const std::string args = c.command + " " + q(c.jar) + " " + q(c.source);
    auto out = dir / "out.bin";
    Outcome o = pelterra(dir, args + " -o " + q(out));
    if (c.error.empty()) {
      EXPECT_EQ(o.status, 0) << args << "\n" << o.err;
      EXPECT_TRUE(fs::exists(out)) << args;
      fs::remove(out);
      continue;
    }
    EXPECT_EQ(o.status, 1) << args << "\n" << o.err;
    EXPECT_NE(o.err.find("error: " + c.error + "\n"), std::string::npos) << args << "\n" << o.err;
    EXPECT_FALSE(fs::exists(out)) << args;
  }
}

}  // namespace
}  // namespace pelterra

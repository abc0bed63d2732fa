// Saving, exporting and the small file routes through the real HTTP frame,
// with the scripted dialogs and a record of what each dialog was asked.
#include "engine/save.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <set>

#include "convert/bbdoc.h"
#include "engine/app.h"
#include "engine/tabs.h"
#include "files/helpers.h"
#include "files/zip.h"
#include "opening/blockbench.h"
#include "opening/jar.h"
#include "opening/model_pack.h"
#include "opening/open.h"
#include "platform/paths.h"
#include "util/base64.h"
#include "util/text.h"
#include "write/model_docs.h"

namespace pelterra {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::makePng;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// One dialog as the engine asked for it.
struct Asked {
  std::string kind;         // "open", "save" or "folder"
  std::string title;        // the prompt for a folder dialog
  std::string initialName;  // the default shown for a folder dialog
  // Label and pattern of each filter in the order offered, as plain pairs so that a test can
  // compare the whole list with ==.
  std::vector<std::pair<std::string, std::string>> filters;
  // Written without the dot, such as "jar". It stays empty for a folder dialog.
  std::string defaultExt;
  // Empty for a folder dialog, and for a file dialog when the engine names no starting folder.
  std::string initialFolder;
};

// Records every dialog, then lets the scripted fake answer it.
class RecordingDesktop : public platform::Desktop {
 public:
  // The script path and the shell log go straight to the fake, which gives the answers. This class
  // adds nothing but the record.
  RecordingDesktop(std::string script, std::string shellLog)
      : fake_(platform::fakeDesktop(std::move(script), std::move(shellLog), nullptr)) {}

  // The request is recorded before the fake answers, so a dialog that ends up cancelled still
  // counts in asked().
  platform::DlgRes fileDialog(bool save, const std::string& title, const std::string& initialName,
                              const std::vector<platform::FileFilter>& filters, const std::string& defaultExt,
                              const std::string& initialFolder) override {
    Asked a{save ? "save" : "open", title, initialName, {}, defaultExt, initialFolder};
    for (const auto& f : filters) a.filters.emplace_back(f.label, f.patterns);
    record(std::move(a));
    return fake_->fileDialog(save, title, initialName, filters, defaultExt, initialFolder);
  }
  platform::DlgRes pickFolderDialog(const std::string& prompt, const std::string& defaultShown) override {
    // A folder dialog has no filters, extension or starting folder. The prompt takes the place of
    // the title, and the default shown that of the initial name.
    record(Asked{"folder", prompt, defaultShown, {}, "", ""});
    return fake_->pickFolderDialog(prompt, defaultShown);
  }
  // Message boxes are passed on without a record, so a test that counts asked() sees file and
  // folder dialogs alone.
  platform::MsgButton msgBox(const std::string& text, const std::string& title, platform::MsgStyle style) override {
    return fake_->msgBox(text, title, style);
  }
  void shellExec(const std::string& verb, const std::string& file, const std::string& params) override {
    fake_->shellExec(verb, file, params);
  }

  // Returns a copy taken under the lock. Dialogs are recorded on the engine's side while the test
  // thread reads, so a reference into the list would not do.
  std::vector<Asked> asked() {
    std::lock_guard lock(mu_);
    return asked_;
  }

 private:
  void record(Asked a) {
    std::lock_guard lock(mu_);
    asked_.push_back(std::move(a));
  }
  std::shared_ptr<platform::Desktop> fake_;
  std::mutex mu_;
  std::vector<Asked> asked_;
};

// Three pictures with different bytes, so that a comparison tells which one ended up in a file:
// kPngA is the dragon, kPngB the wolf, kNew the replacement. They have to stand above
// kOneReplacement, which is built from kNew when the program starts.
const std::string kPngA = makePng(8, 8, 1), kPngB = makePng(8, 8, 2), kNew = makePng(16, 16, 9);

// A small mod with id "m", two textures and one class file that is no texture. Tests compare files
// on disk with a fresh call of this function, so it has to give the same bytes each time.
std::string modImage() {
  return testing::makeZip({{"META-INF/mods.toml", "[[mods]]\nmodId=\"m\"\n"},
                           {"assets/m/textures/entity/dragon.png", kPngA},
                           {"assets/m/textures/entity/wolf.png", kPngB},
                           {"com/m/Main.class", "\xca\xfe\xba\xbe"}});
}

std::string dataUrl(const std::string& bytes) { return "data:image/png;base64," + base64Encode(bytes); }

// Runs a real App on a local port and talks to it over HTTP. A test files a jar in tab t1, scripts
// the dialog answers, calls a route, then checks the reply, the files under work and what the
// dialogs were asked. The config, the script and the shell log live beside work, not in it, so a
// test can prove that nothing was written by finding work empty.
class Save : public ::testing::Test {
 protected:
  void SetUp() override {
    script = (dir / "dialogs.json").string();
    shellLog = (dir / "shell.log").string();
    // An empty script means that a dialog without a scripted answer comes back as cancelled, which
    // several tests use on purpose.
    writeFile(script, "[]");
    desktop = std::make_shared<RecordingDesktop>(script, shellLog);
    // The config folder lies inside the temporary directory, so the settings of whoever runs the
    // tests are neither read nor changed.
    app = newApp((dir / "config").string(), desktop);
    Result<std::string> address = app->start();
    ASSERT_TRUE(address) << address.error().text;
    // The port is known once start() has succeeded, so the client is made after it.
    client = std::make_unique<httplib::Client>("127.0.0.1", app->port());
    work = dir / "work";
    fs::create_directories(work);
  }
  void TearDown() override {
    client.reset();
    app->stop();
  }

  // Files an opened file as tab t1 and makes it the current file.
  std::shared_ptr<const Jar> file(Result<std::shared_ptr<const Jar>> jar, const std::string& filePath) {
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and can't be used in
    // a function that returns one. The check below then leaves early with a null pointer.
    EXPECT_TRUE(jar) << jar.error().text;
    if (!jar) return nullptr;
    auto tab = std::make_shared<OpenTab>();
    // The id is fixed, so filing a second jar replaces the first under t1. Tests use this to start
    // again from a known file within one test.
    tab->id = "t1";
    tab->file = *jar;
    // An empty path stands for a file whose place on disk is unknown, as with one that was dropped
    // on the page.
    tab->openedFrom = filePath;
    // The server's threads use the same tabs, so the map and the current tab change together under
    // the lock.
    std::lock_guard lock(app->mu);
    app->tabs["t1"] = tab;
    app->current = tab;
    return *jar;
  }
  // The tab's content is modImage() whatever lies at filePath. The file there need not exist, and
  // some tests rely on that to keep work empty. The name is separate as well, since the engine
  // derives the names it offers from it.
  std::shared_ptr<const Jar> openMod(const std::string& filePath, const std::string& name = "mod.jar") {
    return file(OpenJar(name, modImage()), filePath);
  }

  // Replaces the whole script file. Each element of the array answers one dialog: "ok" true with a
  // path accepts it, "ok" false cancels it.
  void answer(const json& dialogs) { writeFile(script, dialogs.dump()); }

  // A null body sends a GET, anything else a POST with that JSON. The status is checked here, so a
  // test that expects a failure passes 400 or goes through error().
  json call(const std::string& path, const json& body = nullptr, int wantStatus = 200) {
    httplib::Headers headers{{"X-Token", app->token}};
    auto res =
        body.is_null() ? client->Get(path, headers) : client->Post(path, headers, body.dump(), "application/json");
    EXPECT_TRUE(res);
    // Without a response there is nothing to read. The null returned lets the test go on to report
    // its own failures.
    if (!res) return nullptr;
    EXPECT_EQ(res->status, wantStatus) << path << " " << res->body;
    // Keeps the raw text, because parsing loses the order of the keys and the newline at the end,
    // and some tests check those.
    lastBody = res->body;
    // Exceptions are switched off for the parse, so a reply that is not JSON gives a discarded
    // value instead of throwing here.
    return json::parse(res->body, nullptr, false);
  }

  // Expects status 400 and returns the message. If the reply has no "error" string, the conversion
  // throws and the test fails.
  std::string error(const std::string& path, const json& body = nullptr) { return call(path, body, 400)["error"]; }

  // Having no value differs from an empty list: EXPECT_FALSE(recent()) says that no recent file
  // has been recorded at all.
  std::optional<std::vector<std::string>> recent() {
    std::lock_guard lock(app->mu);
    return app->cfg.recent;
  }

  // The bytes of one entry of the archive at `path`.
  static std::string entryOf(const fs::path& path, const std::string& name) {
    auto r = zip::Reader::open(std::make_shared<const std::string>(readFile(path)));
    EXPECT_TRUE(r);
    if (!r) return "";
    for (const auto& e : r->entries())
      if (e.name == name) return *r->read(e);
    // A text of its own, so that an entry that is absent can't be mistaken for one that is there
    // but empty.
    return "<missing>";
  }

  // The shell log holds one JSON object per line. If nothing was run and the file does not exist,
  // the list is empty.
  std::vector<std::string> shellLines() {
    std::vector<std::string> lines;
    std::ifstream in(shellLog);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Declared first and so destroyed last, after the app, the desktop and the client that work with
  // files inside it.
  TempDir dir;
  fs::path work;
  std::string script, shellLog, lastBody;
  std::shared_ptr<RecordingDesktop> desktop;
  std::unique_ptr<App> app;
  std::unique_ptr<httplib::Client> client;
};

// One pair inside the outer braces makes a JSON object that maps an entry's path to its new image,
// which is the form "replacements" takes.
const json kOneReplacement = {{"assets/m/textures/entity/dragon.png", dataUrl(kNew)}};

TEST(DecodeImages, DataUrlsAndBareBase64) {
  // The four forms that are accepted: a data URL, bare base64, an empty string, which gives empty
  // bytes and no error, and a data URL of another media type with a parameter, where what counts
  // is the part after the comma.
  auto images = decodeImages(
      {{"a", dataUrl("bytes")}, {"b", base64Encode("bytes")}, {"c", ""}, {"d", "data:text/plain;charset=x,Ynl0ZXM="}});
  ASSERT_TRUE(images) << images.error().text;
  EXPECT_EQ(images->at("a"), "bytes");
  EXPECT_EQ(images->at("b"), "bytes");
  EXPECT_EQ(images->at("c"), "");
  EXPECT_EQ(images->at("d"), "bytes");
  // Each fails for its own reason: characters outside the alphabet, a bad payload after a good
  // prefix, six characters where base64 comes in groups of four, and a data URL without a comma.
  for (const char* bad : {"not base64!", "data:image/png;base64,@@@@", "Ynl0ZX", "data:no comma"}) {
    auto r = decodeImages({{"assets/x.png", bad}});
    // Has to stop the test, since error() is read on the next line and there is none when the
    // decoding succeeded.
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().text, "bad image data for assets/x.png");
  }
}

TEST_F(Save, SaveAsWritesANewJarWithTheReplacement) {
  const std::string opened = (work / "mod.jar").string();
  writeFile(opened, modImage());
  openMod(opened);
  const fs::path target = work / "out" / "mod-reskinned.jar";
  fs::create_directories(target.parent_path());
  // The braces nest as array, object, pair: one dialog answer with its two fields. With one level
  // less this would be a single object and not a list.
  answer({{{"path", target.string()}, {"ok", true}}});

  json reply = call("/api/save?tab=t1", {{"mode", "saveas"}, {"replacements", kOneReplacement}});
  // Checks that "path" is the first key as sent. The parsed reply can't show it, as json sorts its
  // keys and would put "backup" first.
  EXPECT_EQ(lastBody.substr(0, 9), "{\"path\":\"");
  // The tab is the written jar now; its catalogue comes with the reply.
  EXPECT_EQ(reply["catalog"]["fileName"], "mod-reskinned.jar");
  EXPECT_EQ(reply["catalog"]["filePath"], target.string());
  // Taken out once it has been checked, so the rest can be compared as a whole and an additional
  // or missing field makes the test fail.
  reply.erase("catalog");
  EXPECT_EQ(reply,
            (json{{"path", target.string()}, {"replaced", 1}, {"backup", ""}, {"bytes", fs::file_size(target)}}));
  EXPECT_EQ(entryOf(target, "assets/m/textures/entity/dragon.png"), kNew);
  EXPECT_EQ(entryOf(target, "assets/m/textures/entity/wolf.png"), kPngB);
  // The new jar is written under this suffix first and then renamed, so nothing with that name may
  // remain after a save that worked.
  EXPECT_FALSE(fs::exists(target.string() + ".pttmp"));
  EXPECT_EQ(readFile(opened), modImage());  // the opened file is not touched
  // The list names the file that was written, not the one that was opened.
  EXPECT_EQ(recent(), (std::vector<std::string>{target.string()}));

  auto asked = desktop->asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, "save");
  EXPECT_EQ(asked[0].title, "Save reskinned mod");
  EXPECT_EQ(asked[0].initialName, "mod-reskinned.jar");
  EXPECT_EQ(asked[0].filters, (std::vector<std::pair<std::string, std::string>>{{"Mod jar (*.jar)", "*.jar"}}));
  EXPECT_EQ(asked[0].defaultExt, "jar");
  // The dialog starts in the folder the jar was opened from, although the answer then leads to
  // another one.
  EXPECT_EQ(asked[0].initialFolder, work.string());
}

TEST_F(Save, SaveAsOfAFileFromNowhereOpensInTheDefaultFolder) {
  openMod("", "My.Mod-1.2.jar");
  answer({{{"path", (work / "x.jar").string()}, {"ok", true}}});
  // A mode the engine does not know is handled as a save-as, and a request without a tab goes to
  // the current one.
  call("/api/save", {{"mode", "something else"}});
  auto asked = desktop->asked();
  ASSERT_EQ(asked.size(), 1u);
  // Only the last extension is cut off before the suffix is added, so the dots of the version
  // survive: "My.Mod-1.2.jar" gives "My.Mod-1.2" and then "My.Mod-1.2-reskinned.jar".
  EXPECT_EQ(asked[0].initialName, "My.Mod-1.2-reskinned.jar");
  EXPECT_EQ(asked[0].initialFolder, "");  // "." counts as none
}

TEST_F(Save, SaveAsOntoTheOpenedFileMakesABackupOnlyThen) {
  const fs::path opened = work / "mod.jar";
  // Not a jar on purpose. The save builds on the bytes held in the tab, so this text serves just
  // to recognise the old file in the backup.
  writeFile(opened, "the original");
  writeFile(work / "other.jar", "someone else");
  // The same file spelt in other letter case (as Windows would match it).
  openMod((work / "MOD.JAR").string());
  answer({{{"path", opened.string()}, {"ok", true}}, {{"path", (work / "other.jar").string()}, {"ok", true}}});
  json first = call("/api/save?tab=t1", {{"mode", "saveas"}});
  // The backup takes its name from the path the dialog gave, in that spelling, and not from the
  // tab's MOD.JAR.
  EXPECT_EQ(first["backup"], opened.string() + ".bak");
  EXPECT_EQ(readFile(opened.string() + ".bak"), "the original");
  EXPECT_EQ(first["replaced"], 0);
  // The tab stands for mod.jar after the first save, so other.jar is a different file. The user
  // has agreed to replace it in the dialog, and it gets no backup although it exists.
  json second = call("/api/save?tab=t1", {{"mode", "saveas"}});
  EXPECT_EQ(second["backup"], "");
  EXPECT_FALSE(fs::exists(work / "other.jar.bak"));
}

TEST_F(Save, OverwriteBacksUpThenStampsTheSecondBackup) {
  const fs::path opened = work / "mod.jar";
  writeFile(opened, modImage());
  openMod(opened.string());
  // Neither a tab nor a dialog is needed: the current tab is written back to the path it was
  // opened from.
  json first = call("/api/save", {{"mode", "overwrite"}, {"replacements", kOneReplacement}});
  EXPECT_EQ(first["path"], opened.string());
  EXPECT_EQ(first["backup"], opened.string() + ".bak");
  EXPECT_EQ(readFile(opened.string() + ".bak"), modImage());
  EXPECT_EQ(entryOf(opened, "assets/m/textures/entity/dragon.png"), kNew);

  // No replacements this time, so the new picture found in the result below can come only from the
  // file the first save wrote.
  json second = call("/api/save", {{"mode", "overwrite"}});
  std::string stamped = second["backup"];
  // The plain .bak name is taken by the first backup, so the second has something between the
  // jar's name and the ending. The exact text depends on the moment and is not compared.
  EXPECT_TRUE(stamped.starts_with(opened.string() + ".") && stamped.ends_with(".bak") &&
              stamped != opened.string() + ".bak")
      << stamped;
  // The second backup holds the state after the first save, not the original again.
  EXPECT_EQ(entryOf(stamped, "assets/m/textures/entity/dragon.png"), kNew);
  // The second save built on the file the first one wrote.
  EXPECT_EQ(entryOf(opened, "assets/m/textures/entity/dragon.png"), kNew);
  EXPECT_TRUE(desktop->asked().empty());
  // Two saves to the same path leave one line in the list, not two.
  EXPECT_EQ(recent(), (std::vector<std::string>{opened.string()}));
}

// Saves in quick succession (within one second) each keep a backup of their
// own: a reply names its backup, which a later save must not replace.
TEST_F(Save, QuickSavesNeverShareABackup) {
  const fs::path opened = work / "mod.jar";
  writeFile(opened, modImage());
  openMod(opened.string());
  const json withNew = {{"mode", "overwrite"}, {"replacements", kOneReplacement}};
  const json plain = {{"mode", "overwrite"}};
  std::vector<std::pair<std::string, std::string>> backups;  // path, dragon texture it must hold
  // Each save builds on the file as the one before wrote it.
  std::string before = kPngA;
  // What each backup must hold follows from the save before it. The first two keep kPngA, since
  // the second save brings in the new picture only after its backup is made. The third and fourth
  // keep kNew.
  for (const json& body : {plain, withNew, plain, plain}) {
    json reply = call("/api/save", body);
    backups.emplace_back(reply["backup"], before);
    if (body.contains("replacements")) before = kNew;
  }
  std::set<std::string> names;
  for (const auto& [path, dragon] : backups) {
    names.insert(path);
    // Read after all four saves are done, so a later save that replaced an earlier backup would
    // show here as the wrong picture.
    EXPECT_EQ(entryOf(path, "assets/m/textures/entity/dragon.png"), dragon) << path;
  }
  // A set drops duplicates, so four different names are needed for the sizes to match.
  EXPECT_EQ(names.size(), backups.size());
}

// After a save the tab stands for the written file, as the page shows it:
// "overwrite" then writes there (with its backup), never to the old place.
TEST_F(Save, OverwriteAfterSaveAsWritesTheSavedFile) {
  struct Case {
    std::string opened;  // empty: dropped, location unknown
  };
  const fs::path copy = work / "copy.jar";
  // The scripted dialogs answer in order across the whole test.
  answer({{{"path", copy.string()}, {"ok", true}}, {{"path", copy.string()}, {"ok", true}}});
  // Runs once with a known location and once without. In the second round an overwrite would be
  // refused before the save-as, so it also shows that a save gives the tab a place of its own.
  for (const Case& c : {Case{(work / "mod.jar").string()}, Case{""}}) {
    if (!c.opened.empty()) writeFile(c.opened, modImage());
    openMod(c.opened);
    fs::remove(copy);
    // A backup left from the first round would take the plain .bak name, and the overwrite in the
    // second round would then choose another one and fail the check below.
    fs::remove(copy.string() + ".bak");
    EXPECT_EQ(call("/api/save", {{"mode", "saveas"}})["path"], copy.string());
    // The path is asked for again through /api/info, so it is the engine's own record that is
    // checked and not just the reply.
    EXPECT_EQ(call("/api/info")["catalog"]["filePath"], copy.string());

    json again = call("/api/save", {{"mode", "overwrite"}, {"replacements", kOneReplacement}});
    EXPECT_EQ(again["path"], copy.string()) << c.opened;
    EXPECT_EQ(again["backup"], copy.string() + ".bak");
    EXPECT_EQ(entryOf(copy, "assets/m/textures/entity/dragon.png"), kNew);
    // The backup is the copy as the save-as wrote it, still with the old dragon.
    EXPECT_EQ(entryOf(copy.string() + ".bak", "assets/m/textures/entity/dragon.png"), kPngA);
    if (!c.opened.empty()) {
      EXPECT_EQ(readFile(c.opened), modImage());  // the old place is not touched
    }
  }
}

// After a save the tab is the file as written: the engine's record (and so
// the catalogue a reloaded page gets) and what a later save builds on, so
// that no save rebuilds from a state older than the file it overwrites.
TEST_F(Save, ASaveRefilesTheTabWithTheWrittenFile) {
  const fs::path opened = work / "mod.jar";
  writeFile(opened, modImage());
  openMod(opened.string());
  const fs::path mods = work / "mods";
  fs::create_directories(mods);
  const fs::path installed = mods / "mod.jar";
  answer({{{"path", mods.string()}, {"ok", true}}});
  const std::string wolf = "assets/m/textures/entity/wolf.png", wyvern = "assets/m/textures/entity/wyvern.png";
  const std::string kLater = makePng(16, 16, 5);

  // Combines a changed picture with a rename, so that both kinds of change have to survive in the
  // tab and in the next save.
  json first = call("/api/save?tab=t1",
                    {{"mode", "mods"}, {"replacements", {{wolf, dataUrl(kNew)}}}, {"renames", {{"dragon", "wyvern"}}}});
  EXPECT_EQ(first["path"], installed.string());
  // The same checks run on the catalogue in the reply and on the one a reloaded page would fetch,
  // as the two must agree.
  for (const json& cat : {first["catalog"], call("/api/info")["catalog"]}) {
    // Indexing a const json that is no object throws, so a wrong reply stops here and is printed.
    ASSERT_TRUE(cat.is_object()) << cat;
    EXPECT_EQ(cat["tab"], "t1");
    EXPECT_EQ(cat["filePath"], installed.string());
    // The revision counts the saves that refiled the tab: 1 after this install, 2 after the
    // overwrite further down.
    EXPECT_EQ(cat["revision"], 1);
    EXPECT_TRUE(cat["textures"].contains(wyvern)) << cat["textures"];
    EXPECT_FALSE(cat["textures"].contains("assets/m/textures/entity/dragon.png"));
  }
  // The tab serves the written entries.
  auto served = client->Get("/api/file?tab=t1&p=" + wolf, httplib::Headers{{"X-Token", app->token}});
  ASSERT_TRUE(served);
  // The wolf comes back as replaced, so the tab reads from the written jar and no longer from the
  // image it was opened with.
  EXPECT_EQ(served->body, kNew);

  // A later change, overwritten: both saves' work is in the result.
  json second = call("/api/save?tab=t1", {{"mode", "overwrite"}, {"replacements", {{wyvern, dataUrl(kLater)}}}});
  EXPECT_EQ(second["path"], installed.string());
  EXPECT_EQ(second["catalog"]["revision"], 2);
  EXPECT_EQ(entryOf(installed, wyvern), kLater);
  EXPECT_EQ(entryOf(installed, wolf), kNew);
  EXPECT_EQ(entryOf(installed, "assets/m/textures/entity/dragon.png"), "<missing>");
  // The backup is the jar from the first save, where the dragon's old picture already goes by the
  // name wyvern.
  EXPECT_EQ(entryOf(second["backup"].get<std::string>(), wyvern), kPngA);
  EXPECT_EQ(readFile(opened), modImage());  // the file it was opened from is not touched

  // A textures zip writes no file of the tab: the tab stays as it is.
  answer({{{"path", (work / "all.zip").string()}, {"ok", true}}});
  json zipped = call("/api/save?tab=t1", {{"mode", "zip"}});
  EXPECT_FALSE(zipped.contains("catalog"));
  EXPECT_EQ(call("/api/info")["catalog"]["revision"], 2);
}

TEST_F(Save, OverwriteOfAFileFromNowhereFails) {
  openMod("");
  // A replacement is sent along to show that the request is refused for want of a location even
  // when there is something to write.
  EXPECT_EQ(error("/api/save", {{"mode", "overwrite"}, {"replacements", kOneReplacement}}),
            "the original location of this jar is unknown — use Save As");
  EXPECT_TRUE(fs::is_empty(work));
  EXPECT_FALSE(recent());
}

TEST_F(Save, ModsFolderIsAskedOnceAndStored) {
  openMod("");
  const fs::path mods = work / "mods";
  fs::create_directories(mods);
  // Two answers for the two dialogs this test expects: the first install and the one with pick=1.
  // The other saves must do without asking.
  answer({{{"path", mods.string()}, {"ok", true}}, {{"path", mods.string()}, {"ok", true}}});

  json first = call("/api/save?tab=t1", {{"mode", "mods"}, {"replacements", kOneReplacement}});
  // The jar goes into the chosen folder under the name it has in the tab.
  EXPECT_EQ(first["path"], (mods / "mod.jar").string());
  EXPECT_EQ(first["backup"], "");
  EXPECT_EQ(entryOf(mods / "mod.jar", "assets/m/textures/entity/dragon.png"), kNew);
  {
    std::lock_guard lock(app->mu);
    EXPECT_EQ(app->cfg.modsFolder, mods.string());
  }
  // The path is searched for in its JSON form, because a Windows path is stored with its
  // backslashes doubled.
  EXPECT_NE(readFile(dir / "config" / "Pelterra" / "config.json").find(json(mods.string()).dump()), std::string::npos);
  auto asked = desktop->asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, "folder");
  EXPECT_EQ(asked[0].title, "Choose your Minecraft mods folder");
  // While no folder is stored, the dialog offers the platform's default.
  EXPECT_EQ(asked[0].initialName, platform::defaultModsDir());

  // Known folder: no dialog, and the jar already there is backed up.
  json second = call("/api/save?tab=t1", {{"mode", "mods"}});
  EXPECT_EQ(second["backup"], (mods / "mod.jar.bak").string());
  EXPECT_EQ(desktop->asked().size(), 1u);

  // pick=1 asks again.
  call("/api/save?tab=t1&pick=1", {{"mode", "mods"}});
  EXPECT_EQ(desktop->asked().size(), 2u);
  // Any other value of pick does not.
  call("/api/save?tab=t1&pick=true", {{"mode", "mods"}});
  EXPECT_EQ(desktop->asked().size(), 2u);
}

TEST_F(Save, InstallingMovesOtherCopiesOfTheModAside) {
  openMod("", "coolmod.jar");
  const fs::path mods = work / "mods";
  // Declares the same mod id "m" as the jar being installed, under a quite different file name.
  // The other archive has an id of its own and must stay where it is.
  const std::string oldCopy = testing::makeZip({{"META-INF/mods.toml", "[[mods]]\nmodId=\"m\"\n"}});
  const std::string otherMod = testing::makeZip({{"fabric.mod.json", "{\"id\":\"other\"}"}});
  writeFile(mods / "coolmod-forge-1.20.1-5.8.0.jar", oldCopy);
  writeFile(mods / "other.jar", otherMod);
  answer({{{"path", mods.string()}, {"ok", true}}});

  json reply = call("/api/save?tab=t1", {{"mode", "mods"}, {"replacements", kOneReplacement}});
  EXPECT_EQ(reply["path"], (mods / "coolmod.jar").string());
  EXPECT_EQ(reply["modsFolder"], mods.string());
  // The old copy keeps its full name and gets ".disabled" after it, and the reply lists both paths
  // so that the page can tell the user what was moved.
  EXPECT_EQ(reply["movedAside"], (json{{{"from", (mods / "coolmod-forge-1.20.1-5.8.0.jar").string()},
                                        {"to", (mods / "coolmod-forge-1.20.1-5.8.0.jar.disabled").string()}}}));
  EXPECT_FALSE(fs::exists(mods / "coolmod-forge-1.20.1-5.8.0.jar"));
  // Moving aside is a rename, so the user gets the old jar back by taking the ending off again.
  EXPECT_EQ(readFile(mods / "coolmod-forge-1.20.1-5.8.0.jar.disabled"), oldCopy);
  EXPECT_EQ(readFile(mods / "other.jar"), otherMod);
  EXPECT_EQ(entryOf(mods / "coolmod.jar", "assets/m/textures/entity/dragon.png"), kNew);

  // Only installs look at the folder: a save-as beside other copies does not.
  writeFile(mods / "coolmod-old.jar", oldCopy);
  answer({{{"path", (mods / "saved.jar").string()}, {"ok", true}}});
  json saved = call("/api/save?tab=t1", {{"mode", "saveas"}});
  EXPECT_FALSE(saved.contains("movedAside"));
  EXPECT_TRUE(fs::exists(mods / "coolmod-old.jar"));
}

// An install cut short right after the new jar took its name (the process
// killed there) leaves one enabled copy of the mod: older ones were moved
// aside before it.
TEST_F(Save, AnInstallCutShortNeverLeavesTwoCopiesEnabled) {
  openMod("", "coolmod.jar");
  const fs::path mods = work / "mods";
  writeFile(mods / "coolmod-1.0.jar", testing::makeZip({{"META-INF/mods.toml", "[[mods]]\nmodId=\"m\"\n"}}));
  answer({{{"path", mods.string()}, {"ok", true}}});
  const std::string installed = (mods / "coolmod.jar").string();
  {
    // The filter picks the write of coolmod.jar alone and stops it once the rename is done. Writes
    // to other paths run as usual.
    testutil::KillWrites kill(platform::WriteStep::Renamed, [&](const std::string& path) { return path == installed; });
    call("/api/save?tab=t1", {{"mode", "mods"}, {"replacements", kOneReplacement}}, 400);
  }
  std::vector<std::string> enabled;
  // extension() returns just the last part, so "coolmod-1.0.jar.disabled" counts as ".disabled"
  // and is left out. If the old copy were moved after the new one was written, two names would be
  // listed here.
  for (const auto& e : fs::directory_iterator(mods))
    if (e.path().extension() == ".jar") enabled.push_back(e.path().filename().string());
  EXPECT_EQ(enabled, std::vector<std::string>{"coolmod.jar"});
  EXPECT_TRUE(fs::exists(mods / "coolmod-1.0.jar.disabled"));
}

// A reinstall over a jar of the same name replaces it (with its backup) and
// moves nothing else.
TEST_F(Save, ReinstallingOverTheSameNameMovesNothingAside) {
  openMod("", "coolmod.jar");
  const fs::path mods = work / "mods";
  writeFile(mods / "coolmod.jar", modImage());
  answer({{{"path", mods.string()}, {"ok", true}}});
  json reply = call("/api/save?tab=t1", {{"mode", "mods"}, {"replacements", kOneReplacement}});
  // The field is present but empty: the jar that was replaced is covered by its backup and does
  // not count as another copy.
  EXPECT_EQ(reply["movedAside"], json::array());
  EXPECT_EQ(reply["backup"], (mods / "coolmod.jar.bak").string());
  EXPECT_EQ(entryOf(mods / "coolmod.jar", "assets/m/textures/entity/dragon.png"), kNew);
}

TEST_F(Save, ModsWithAFileNameThatLeadsElsewhereIsRefused) {
  // Joined to the mods folder this name would lead to work/escape.jar, one level above it, which
  // is the path checked at the end.
  openMod("", "../escape.jar");
  {
    std::lock_guard lock(app->mu);
    // The folder is set directly, so the request gets as far as the file name without a dialog.
    app->cfg.modsFolder = (work / "mods").string();
  }
  fs::create_directories(work / "mods");
  std::string e = error("/api/save", {{"mode", "mods"}});
  EXPECT_TRUE(e.starts_with("cannot save ")) << e;
  EXPECT_FALSE(fs::exists(work / "escape.jar"));
}

TEST_F(Save, CancelledDialogsWriteNothing) {
  openMod((work / "mod.jar").string());
  for (const char* mode : {"saveas", "zip", "mods"}) {
    // The script is written anew for each mode with one refusal, so every mode gets past its
    // checks and ends at its own dialog.
    answer({{{"ok", false}}});
    json reply = call("/api/save", {{"mode", mode}, {"replacements", kOneReplacement}});
    // Compared as raw text, including the newline that ends the reply.
    EXPECT_EQ(lastBody, "{\"cancelled\":true}\n") << mode;
  }
  // This holds because work/mod.jar was named as the tab's path but not created.
  EXPECT_TRUE(fs::is_empty(work));
  EXPECT_FALSE(recent());
  std::lock_guard lock(app->mu);
  // A folder dialog that was cancelled stores no mods folder either.
  EXPECT_EQ(app->cfg.modsFolder, "");
}

TEST_F(Save, RequestErrorsComeBeforeAnyDialog) {
  EXPECT_EQ(error("/api/save", {{"mode", "saveas"}}), "no mod jar is loaded");
  openMod((work / "mod.jar").string());
  // A tab id that is not known gives the same error as having no jar at all. It does not fall back
  // to the current tab.
  EXPECT_EQ(error("/api/save?tab=t9", {{"mode", "saveas"}}), "no mod jar is loaded");
  // A replacement must name an entry of the open jar, so a save can't add new files this way.
  EXPECT_EQ(
      error("/api/save", {{"mode", "saveas"}, {"replacements", {{"assets/m/textures/entity/x.png", dataUrl("x")}}}}),
      "unknown entry assets/m/textures/entity/x.png");
  EXPECT_EQ(error("/api/save", {{"mode", "saveas"}, {"replacements", {{"assets/m/textures/entity/wolf.png", "!!"}}}}),
            "bad image data for assets/m/textures/entity/wolf.png");
  EXPECT_EQ(error("/api/save", {{"mode", "saveas"}, {"renames", {{"Dragon", "wyvern"}}}}),
            "names may only use a-z, 0-9 and _ (got \"Dragon\" → \"wyvern\")");
  // A field of the wrong type is an error too. The wording is left open, and the test asks just
  // for some message.
  EXPECT_FALSE(error("/api/save", {{"mode", 3}}).empty());
  // Sent by hand, because call() turns a json value into text and can't produce a broken body.
  auto res = client->Post("/api/save", {{"X-Token", app->token}}, "{not json", "application/json");
  EXPECT_EQ(res->status, 400);
  // All the errors above are found first, so the user is not asked for a place that then isn't
  // used.
  EXPECT_TRUE(desktop->asked().empty());
  EXPECT_TRUE(fs::is_empty(work));
}

TEST_F(Save, TexturesZipMode) {
  openMod((work / "mod.jar").string());
  const fs::path target = work / "textures.zip";
  answer({{{"path", target.string()}, {"ok", true}}});
  // Renames play no part in this mode.
  json reply = call("/api/save?tab=t1",
                    {{"mode", "zip"}, {"replacements", kOneReplacement}, {"renames", {{"dragon", "wyvern"}}}});
  // "replaced" is 0 although the new dragon is in the archive: in this mode the number does not
  // count the pictures that were swapped.
  EXPECT_EQ(reply,
            (json{{"path", target.string()}, {"replaced", 0}, {"backup", ""}, {"bytes", fs::file_size(target)}}));
  EXPECT_EQ(entryOf(target, "assets/m/textures/entity/dragon.png"), kNew);
  EXPECT_EQ(entryOf(target, "assets/m/textures/entity/wolf.png"), kPngB);
  // The export holds textures, so the class file of the mod is left out.
  EXPECT_EQ(entryOf(target, "com/m/Main.class"), "<missing>");
  // A zip of textures is an export and not a mod that could be opened again, so it does not enter
  // the recent list.
  EXPECT_FALSE(recent());
  auto asked = desktop->asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Export all textures");
  EXPECT_EQ(asked[0].initialName, "mod-textures.zip");
  EXPECT_EQ(asked[0].filters, (std::vector<std::pair<std::string, std::string>>{{"Zip archive (*.zip)", "*.zip"}}));
  EXPECT_EQ(asked[0].defaultExt, "zip");
  EXPECT_EQ(asked[0].initialFolder, work.string());
}

TEST_F(Save, WriteFailureLeavesTheTargetAndNoTemporaryFile) {
  openMod("");
  // A folder stands where the file should go: the rename over it fails.
  const fs::path target = work / "taken.jar";
  // The file inside matters: the folder is not empty, so it can't simply be replaced by the
  // rename.
  writeFile(target / "inside", "keep");
  answer({{{"path", target.string()}, {"ok", true}}});
  std::string e = error("/api/save", {{"mode", "saveas"}});
  // The message starts with the step that failed. Writing the temporary file worked, and the move
  // onto the target did not.
  EXPECT_TRUE(e.starts_with("rename ")) << e;
  // The error says what the failed save left.
  EXPECT_TRUE(e.ends_with("(nothing was written to " + target.string() + ")")) << e;
  for (const auto& f : fs::directory_iterator(work)) EXPECT_NE(f.path().extension(), ".pttmp") << f.path();
  EXPECT_EQ(readFile(target / "inside"), "keep");
  EXPECT_FALSE(recent());
}

TEST_F(Save, RenamesApplyToTheSavedJar) {
  openMod("");
  const fs::path target = work / "renamed.jar";
  answer({{{"path", target.string()}, {"ok", true}}});
  // The rename is given by the name "dragon" alone, and the texture's path in the jar follows from
  // it.
  json reply = call("/api/save", {{"mode", "saveas"}, {"renames", {{"dragon", "wyvern"}}}});
  EXPECT_EQ(reply["path"], target.string());
  EXPECT_EQ(entryOf(target, "assets/m/textures/entity/wyvern.png"), kPngA);
  EXPECT_EQ(entryOf(target, "assets/m/textures/entity/dragon.png"), "<missing>");
}

// ------------------------------------------------------------ model folders, models zips, Blockbench files

TEST_F(Save, ModelFolderOverwriteWritesIntoItsRootWithoutAsking) {
  const fs::path root = work / "Guards";
  const std::string skin = makePng(64, 64, 1), same = makePng(64, 64, 2);
  // The keys are relative to the root of the pack. In the catalogue the same textures stand under
  // "assets/bbs/textures/", so "guard/skin.png" is replaced as
  // "assets/bbs/textures/guard/skin.png". The eyes are later sent unchanged.
  const FileSet files{{"guard/model.bbs.json", testing::bbsDoc()}, {"guard/skin.png", skin}, {"guard/eyes.png", same}};
  for (const auto& [path, bytes] : files) writeFile(root / path, bytes);
  file(OpenFolderPack("Guards", root.string(), files, std::nullopt), root.string());

  json reply = call("/api/save", {{"mode", "overwrite"},
                                  {"replacements",
                                   {{"assets/bbs/textures/guard/skin.png", dataUrl(kNew)},
                                    {"assets/bbs/textures/guard/eyes.png", dataUrl(same)}}}});
  EXPECT_EQ(lastBody.substr(0, 9), "{\"path\":\"");
  ASSERT_TRUE(reply["backup"].is_string());
  // Its folder name is not known beforehand, so it is taken from the reply and checked on its own
  // below.
  const std::string backup = reply["backup"];
  // Written in place, the folder is the tab's file again, read back.
  ASSERT_TRUE(reply["catalog"].is_object()) << reply;
  EXPECT_EQ(reply["catalog"]["filePath"], root.string());
  EXPECT_EQ(reply["catalog"]["revision"], 1);
  reply.erase("catalog");
  // Two replacements were sent but one counts, since the eyes had the same bytes as before.
  EXPECT_EQ(reply, (json{{"path", root.string()}, {"replaced", 1}, {"backup", backup}, {"folder", true}}));
  // Joining an empty name leaves a separator at the end, so the backup has to be a folder inside
  // .pelterra-backup and not that folder itself.
  EXPECT_TRUE(backup.starts_with((root / ".pelterra-backup" / "").string())) << backup;
  EXPECT_EQ(readFile(root / "guard" / "skin.png"), kNew);
  // The backup repeats the layout of the pack, so a file can be put back by its relative path.
  EXPECT_EQ(readFile(fs::path(backup) / "guard" / "skin.png"), skin);
  EXPECT_FALSE(fs::exists(fs::path(backup) / "guard" / "eyes.png"));  // identical: skipped
  EXPECT_TRUE(desktop->asked().empty());
  EXPECT_FALSE(recent());
}

TEST_F(Save, ModelFolderSaveWithARenameRenamesItsFolderOnDisk) {
  const fs::path root = work / "Guards";
  const FileSet files{{"guard/model.bbs.json", testing::bbsDoc()}, {"guard/skin.png", makePng(64, 64, 1)}};
  for (const auto& [path, bytes] : files) writeFile(root / path, bytes);
  file(OpenFolderPack("Guards", root.string(), files, std::nullopt), root.string());

  json reply = call("/api/save", {{"mode", "overwrite"},
                                  {"replacements", {{"assets/bbs/textures/guard/skin.png", dataUrl(kNew)}}},
                                  {"renames", {{"guard", "knight"}}}});
  EXPECT_EQ(reply["replaced"], 1);
  EXPECT_EQ(readFile(root / "knight" / "skin.png"), kNew);
  // The whole folder moves, and with it the model document that no replacement touched.
  EXPECT_TRUE(fs::exists(root / "knight" / "model.bbs.json"));
  EXPECT_FALSE(fs::exists(root / "guard"));

  // A name that is taken on disk stops the rename; the skins stay written.
  writeFile(root / "guard" / "other.txt", "x");
  file(OpenFolderPack("Guards", root.string(),
                      FileSet{{"knight/model.bbs.json", testing::bbsDoc()}, {"knight/skin.png", kNew}}, std::nullopt),
       root.string());
  json err = call("/api/save", {{"mode", "overwrite"}, {"renames", {{"knight", "guard"}}}}, 400);
  EXPECT_TRUE(err["error"].get<std::string>().starts_with("can't rename: ")) << err;
  // The folder that should have been renamed is still there with its skin, so a refused rename
  // loses nothing.
  EXPECT_TRUE(fs::exists(root / "knight" / "skin.png"));
}

TEST_F(Save, ModelFolderSaveAsAsksForAFolderWithTheSameLayout) {
  const fs::path root = work / "Guards", elsewhere = work / "copy";
  const FileSet files{{"guard/model.bbs.json", testing::bbsDoc()}, {"guard/skin.png", makePng(64, 64, 1)}};
  for (const auto& [path, bytes] : files) writeFile(root / path, bytes);
  file(OpenFolderPack("Guards", root.string(), files, std::nullopt), root.string());
  answer({{{"path", elsewhere.string()}, {"ok", true}}});
  json reply = call("/api/save", {{"mode", "saveas"},
                                  {"replacements", {{"assets/bbs/textures/guard/skin.png", dataUrl(kNew)}}},
                                  {"renames", {{"guard", "knight"}}}});
  // No "catalog" in the reply: the changed skins went to another folder, and the tab goes on
  // standing for the pack it was opened from.
  EXPECT_EQ(reply, (json{{"path", elsewhere.string()}, {"replaced", 1}, {"backup", ""}, {"folder", true}}));
  // Written in the pack's layout, then renamed on disk.
  EXPECT_EQ(readFile(elsewhere / "knight" / "skin.png"), kNew);
  // The pack's own folder keeps the old name and the old picture, as both changes belong to the
  // copy.
  EXPECT_EQ(readFile(root / "guard" / "skin.png"), makePng(64, 64, 1));
  auto asked = desktop->asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, "folder");
  EXPECT_EQ(asked[0].title, "Choose where to write the changed skins (same folder layout)");
  EXPECT_EQ(asked[0].initialName, root.string());

  // A dropped bundle has no folder of its own: overwrite asks as well.
  file(OpenFolderPack("Dropped", "", files, std::nullopt), "");
  call("/api/save", {{"mode", "overwrite"}});
  // The only scripted answer was used above, so this dialog counts as cancelled. What matters is
  // that it was asked at all.
  EXPECT_EQ(lastBody, "{\"cancelled\":true}\n");
  EXPECT_EQ(desktop->asked().size(), 2u);
  EXPECT_EQ(desktop->asked()[1].initialName, "");
}

TEST_F(Save, ModelFolderInZipModeExportsAllTextures) {
  const FileSet files{{"guard/model.bbs.json", testing::bbsDoc()}, {"guard/skin.png", makePng(64, 64, 1)}};
  // The folder is not created on disk, so the export has to work from the files held in the tab.
  file(OpenFolderPack("Guards", (work / "Guards").string(), files, std::nullopt), (work / "Guards").string());
  const fs::path target = work / "textures.zip";
  answer({{{"path", target.string()}, {"ok", true}}});
  json reply = call("/api/save", {{"mode", "zip"}});
  EXPECT_EQ(reply["path"], target.string());
  EXPECT_EQ(entryOf(target, "assets/bbs/textures/guard/skin.png"), makePng(64, 64, 1));
  EXPECT_EQ(desktop->asked()[0].initialName, "Guards-textures.zip");
}

TEST_F(Save, ModelsZipIsRebuiltAndModsModeAsksLikeSaveAs) {
  const std::string image = testing::makeZip(
      {{"guard/model.bbs.json", testing::bbsDoc()}, {"guard/skin.png", makePng(64, 64, 1)}, {"readme.txt", "hi"}});
  auto files = filesFromZip(image);
  ASSERT_TRUE(files);
  // The files and the bytes of the zip they came from are both handed over. Without those bytes
  // the pack would count as a folder, as in the tests above.
  file(OpenFolderPack("Heroes.zip", "", *files, SharedBytes::of(image)), "");
  const fs::path target = work / "out.zip";
  answer({{{"path", target.string()}, {"ok", true}}});
  json reply = call("/api/save", {{"mode", "mods"},
                                  {"replacements", {{"assets/bbs/textures/guard/skin.png", dataUrl(kNew)}}},
                                  {"renames", {{"guard", "knight"}}}});
  EXPECT_EQ(reply["replaced"], 1);
  EXPECT_EQ(entryOf(target, "knight/skin.png"), kNew);
  // A file that belongs to no model is carried over into the new zip.
  EXPECT_EQ(entryOf(target, "readme.txt"), "hi");
  auto asked = desktop->asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Save models zip");
  EXPECT_EQ(asked[0].initialName, "Heroes-reskinned.zip");
  EXPECT_EQ(asked[0].filters, (std::vector<std::pair<std::string, std::string>>{{"Zip archive (*.zip)", "*.zip"}}));
  EXPECT_EQ(asked[0].defaultExt, "zip");
  EXPECT_EQ(recent(), (std::vector<std::string>{target.string()}));
}

TEST_F(Save, BlockbenchDocumentIsSavedWithItsTexturesEmbedded) {
  const fs::path opened = work / "Dragon.bbmodel";
  const std::string document = testing::bbmodelDoc(kPngA);
  writeFile(opened, document);
  auto jar = file(OpenBBModel(opened.string(), document), opened.string());
  ASSERT_TRUE(jar);
  // The path under which the embedded texture is catalogued is read from the record, so the test
  // does not depend on how it is made up.
  const std::string texture = jar->Catalog.Textures.begin()->first;
  answer({{{"path", (work / "a.bbmodel").string()}, {"ok", true}},
          {{"path", (work / "b.bbmodel").string()}, {"ok", true}},
          {{"path", opened.string()}, {"ok", true}}});

  json reply = call("/api/save", {{"mode", "saveas"}, {"replacements", {{texture, dataUrl(kNew)}}}});
  EXPECT_EQ(reply["replaced"], 1);
  EXPECT_EQ(testing::embeddedPng(readFile(work / "a.bbmodel")), kNew);
  EXPECT_EQ(reply["catalog"]["fileName"], "a.bbmodel");
  // The tab is a.bbmodel now: the original, opened again for what follows.
  file(OpenBBModel(opened.string(), document), opened.string());
  // Renames only shape the name offered; mods mode is a save-as here.
  call("/api/save", {{"mode", "mods"}, {"renames", {{"dragon", "wyvern"}}}});
  // Saved without a replacement, so the picture of the document opened again is kept.
  EXPECT_EQ(testing::embeddedPng(readFile(work / "b.bbmodel")), kPngA);
  // Onto the opened file itself: backed up first.
  json onto = call("/api/save", {{"mode", "saveas"}, {"replacements", {{texture, dataUrl(kNew)}}}});
  EXPECT_EQ(onto["backup"], opened.string() + ".bak");
  EXPECT_EQ(readFile(opened.string() + ".bak"), document);

  auto asked = desktop->asked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].title, "Save Blockbench model");
  EXPECT_EQ(asked[0].initialName, "Dragon-reskinned.bbmodel");
  EXPECT_EQ(asked[0].filters,
            (std::vector<std::pair<std::string, std::string>>{{"Blockbench model (*.bbmodel)", "*.bbmodel"}}));
  EXPECT_EQ(asked[0].defaultExt, "bbmodel");
  EXPECT_EQ(asked[0].initialFolder, work.string());
  // With a rename the new name is offered as it is. The "-reskinned" suffix belongs to the case
  // without one.
  EXPECT_EQ(asked[1].initialName, "wyvern.bbmodel");
}

// ------------------------------------------------------------ export

class Export : public Save {
 protected:
  void SetUp() override {
    // Comes first, because openMod needs the app that it creates.
    Save::SetUp();
    auto jar = openMod("");
    auto m = [](std::string id, std::string display, std::vector<std::string> textures) {
      ModelInfo info;
      info.ID = std::move(id);
      info.Display = std::move(display);
      info.Format = "qon";
      // One slot for each texture, numbered by its place in the list.
      for (std::size_t i = 0; i < textures.size(); ++i) {
        ModelSlot s;
        s.Index = static_cast<int>(i);
        s.Texture = textures[i];
        s.Quads = 4;
        info.Slots.push_back(s);
      }
      return info;
    };
    // Made-up models on a record opened for the test, before any request sees it.
    std::const_pointer_cast<Jar>(jar)->Catalog.Models = {
        // One model with a single texture and one with two that shares the dragon picture. The
        // display name "Pair: Two?" contains characters that Windows does not allow in file names.
        m("dragon", "Dragon", {"assets/m/textures/entity/dragon.png"}),
        m("pair", "Pair: Two?", {"assets/m/textures/entity/dragon.png", "assets/m/textures/entity/wolf.png"}),
    };
  }
};

TEST_F(Export, OneFileAsFile) {
  const fs::path target = work / "dragon.png";
  answer({{{"path", target.string()}, {"ok", true}}});
  json reply = call("/api/export", {{"models", {"dragon"}}, {"as", "file"}, {"replacements", kOneReplacement}});
  EXPECT_EQ(reply, (json{{"path", target.string()}, {"count", 1}}));
  EXPECT_EQ(readFile(target), kNew);
  auto asked = desktop->asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, "save");
  EXPECT_EQ(asked[0].title, "Export model");
  // The name offered is the path the file would have in a folder export: the model's display name,
  // then the texture's file name.
  EXPECT_EQ(asked[0].initialName, "Dragon/dragon.png");
  EXPECT_EQ(asked[0].filters, (std::vector<std::pair<std::string, std::string>>{{"PNG file (*.png)", "*.png"}}));
  EXPECT_EQ(asked[0].defaultExt, "png");
  EXPECT_EQ(asked[0].initialFolder, "");
  EXPECT_FALSE(recent());
}

TEST_F(Export, SeveralFilesAsFileBecomeAFolderExport) {
  const fs::path folder = work / "exports";
  answer({{{"path", folder.string()}, {"ok", true}}});
  json reply = call("/api/export", {{"models", {"pair", "dragon", "dragon"}}, {"as", "file"}});
  // The count is of models as listed, the repeated one included, and not of files: three models
  // here, but four files, as the pair has two.
  EXPECT_EQ(reply, (json{{"path", folder.string()}, {"count", 3}, {"folder", true}}));
  // The colon and the question mark each turn into an underscore and the space stays, so "Pair:
  // Two?" becomes "Pair_ Two_".
  EXPECT_EQ(readFile(folder / "Pair_ Two_" / "dragon.png"), kPngA);
  EXPECT_EQ(readFile(folder / "Pair_ Two_" / "wolf.png"), kPngB);
  EXPECT_EQ(readFile(folder / "Dragon" / "dragon.png"), kPngA);
  // The same model asked for twice gets a folder of its own with a number, so neither copy
  // overwrites the other.
  EXPECT_EQ(readFile(folder / "Dragon (2)" / "dragon.png"), kPngA);
  auto asked = desktop->asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, "folder");
  EXPECT_EQ(asked[0].title, "Choose a folder to export the models into");
  EXPECT_EQ(asked[0].initialName, "");
}

TEST_F(Export, AsZipNamedAfterTheOneModel) {
  const fs::path target = work / "pair.zip";
  answer({{{"path", target.string()}, {"ok", true}}, {{"path", (work / "all.zip").string()}, {"ok", true}}});
  json reply = call("/api/export", {{"models", {"pair"}}, {"as", "zip"}});
  // Again the number of models: 1, although the zip holds two textures.
  EXPECT_EQ(reply, (json{{"path", target.string()}, {"count", 1}}));
  EXPECT_EQ(entryOf(target, "Pair_ Two_/wolf.png"), kPngB);
  call("/api/export", {{"models", {"pair", "dragon"}}, {"as", "zip"}});
  auto asked = desktop->asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].title, "Export models as zip");
  EXPECT_EQ(asked[0].initialName, "Pair_ Two_.zip");
  EXPECT_EQ(asked[0].filters, (std::vector<std::pair<std::string, std::string>>{{"Zip archive (*.zip)", "*.zip"}}));
  EXPECT_EQ(asked[0].defaultExt, "zip");
  // With more than one model there is no single name to use, so a general one is offered.
  EXPECT_EQ(asked[1].initialName, "models.zip");
  EXPECT_EQ(entryOf(work / "all.zip", "Dragon/dragon.png"), kPngA);
}

TEST_F(Export, ErrorsAndCancel) {
  EXPECT_EQ(error("/api/export", {{"models", json::array()}, {"as", "zip"}}), "select at least one model");
  // A request without the list is treated like one with an empty list.
  EXPECT_EQ(error("/api/export", {{"as", "zip"}}), "select at least one model");
  EXPECT_EQ(error("/api/export", {{"models", {"nope"}}}), "unknown model nope");
  // The message names the key from the request, though "a" is no entry of the jar.
  EXPECT_EQ(error("/api/export", {{"models", {"dragon"}}, {"replacements", {{"a", "%"}}}}), "bad image data for a");
  EXPECT_EQ(error("/api/export?tab=t2", {{"models", {"dragon"}}}), "no mod jar is loaded");
  call("/api/export", {{"models", {"dragon"}}, {"as", "folder"}});
  EXPECT_EQ(lastBody, "{\"cancelled\":true}\n");
  EXPECT_TRUE(fs::is_empty(work));
}

// Every export writer replaces the user's file whole: killed once the write
// began, the file that was there stays as it was.
TEST_F(Export, AWriteCutShortKeepsTheFileThatWasThere) {
  // Grows by one answer per case and is written out whole each time, so the answers already used
  // keep their places.
  json answers = json::array();
  struct Case {
    const char* as;
    fs::path target;    // what the dialog answers
    fs::path existing;  // the user's file that must survive
  };
  for (const Case& c :
       {Case{"file", work / "dragon.png", work / "dragon.png"}, Case{"zip", work / "pair.zip", work / "pair.zip"},
        Case{"folder", work / "out", work / "out" / "Dragon" / "dragon.png"}}) {
    writeFile(c.existing, "the user's file");
    // The scripted dialogs are consumed in order: each case adds its answer.
    answers.push_back({{"path", c.target.string()}, {"ok", true}});
    answer(answers);
    {
      // The filter accepts any path, so whichever file the export opens first is cut off. The
      // inner scope ends the effect before the next case writes its own file.
      testutil::KillWrites kill(platform::WriteStep::Opened, [](const std::string&) { return true; });
      // The std::string is needed, since == on two char pointers compares addresses and not text.
      // The pair is used for the zip, and the dragon elsewhere, as it has a single texture and can
      // be exported as one file.
      call("/api/export", {{"models", {std::string(c.as) == "zip" ? "pair" : "dragon"}}, {"as", c.as}}, 400);
    }
    EXPECT_EQ(readFile(c.existing), "the user's file") << c.as;
  }
}

// ------------------------------------------------------------ small routes

TEST_F(Save, SavePngWritesTheImage) {
  const fs::path target = work / "skin.png";
  answer({{{"path", target.string()}, {"ok", true}}});
  json reply = call("/api/savepng", {{"name", "dragon.png"}, {"data", dataUrl(kNew)}});
  EXPECT_EQ(reply, (json{{"path", target.string()}}));
  EXPECT_EQ(readFile(target), kNew);
  auto asked = desktop->asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Save texture");
  EXPECT_EQ(asked[0].initialName, "dragon.png");
  EXPECT_EQ(asked[0].filters, (std::vector<std::pair<std::string, std::string>>{{"PNG image (*.png)", "*.png"}}));
  EXPECT_EQ(asked[0].defaultExt, "png");
  // The message uses the name without its extension. The error comes before the dialog, so it uses
  // up no answer.
  EXPECT_EQ(error("/api/savepng", {{"name", "x.png"}, {"data", "not*base64"}}), "bad image data for x");
  // Bare base64 is accepted here as well: the request gets as far as the dialog, which has no
  // answer left.
  call("/api/savepng", {{"name", "x.png"}, {"data", base64Encode("x")}});
  EXPECT_EQ(lastBody, "{\"cancelled\":true}\n");
}

TEST_F(Save, SavePngCutShortKeepsTheFileThatWasThere) {
  const fs::path target = work / "skin.png";
  writeFile(target, "the user's file");
  answer({{{"path", target.string()}, {"ok", true}}});
  {
    // Stops the write once it has begun. Writing straight into the target would have lost the old
    // content by then.
    testutil::KillWrites kill(platform::WriteStep::Opened, [](const std::string&) { return true; });
    call("/api/savepng", {{"name", "dragon.png"}, {"data", dataUrl(kNew)}}, 400);
  }
  EXPECT_EQ(readFile(target), "the user's file");
}

TEST_F(Save, PickPngReadsTheChosenFile) {
  const fs::path chosen = work / "My Skin.jpg";
  // The content is not checked for being an image. It comes back as it is, labelled as a PNG,
  // whatever the file's extension says.
  writeFile(chosen, "not even a png");
  // The second answer names a file that was not created, as if it had been deleted between the
  // choice and the reading.
  answer({{{"path", chosen.string()}, {"ok", true}}, {{"path", (work / "gone.png").string()}, {"ok", true}}});
  json reply = call("/api/pickpng");
  EXPECT_EQ(reply, (json{{"name", "My Skin.jpg"}, {"data", dataUrl("not even a png")}}));
  auto asked = desktop->asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, "open");
  EXPECT_EQ(asked[0].title, "Choose a new skin / texture");
  EXPECT_EQ(asked[0].initialName, "");
  EXPECT_EQ(asked[0].filters,
            (std::vector<std::pair<std::string, std::string>>{{"Images (*.png)", "*.png"}, {"All files", "*.*"}}));
  EXPECT_EQ(asked[0].defaultExt, "");
  EXPECT_FALSE(error("/api/pickpng").empty());  // the file has gone
  call("/api/pickpng");
  EXPECT_EQ(lastBody, "{\"cancelled\":true}\n");
}

TEST_F(Save, PickModsStoresTheFolder) {
  // The path need not exist: the folder is stored as the dialog returned it.
  answer({{{"path", "/games/mods"}, {"ok", true}}});
  EXPECT_EQ(call("/api/pickmods"), (json{{"modsFolder", "/games/mods"}}));
  {
    std::lock_guard lock(app->mu);
    EXPECT_EQ(app->cfg.modsFolder, "/games/mods");
  }
  call("/api/pickmods");
  EXPECT_EQ(lastBody, "{\"cancelled\":true}\n");
  std::lock_guard lock(app->mu);
  // Cancelling leaves the folder chosen before in place and does not clear it.
  EXPECT_EQ(app->cfg.modsFolder, "/games/mods");
}

TEST_F(Save, RevealAndOpenUrlGoToTheShell) {
#ifdef _WIN32  // no '"' in Windows names: cmd's own specials instead
  // Characters that cmd would act on if the path were put into a command line without care.
  const std::string tricky = (work / "a 'quoted' & %name% ^!.jar").string();
#else
  // A quote, an ampersand and a command substitution, which a shell would act on if the path were
  // pasted into a command line.
  const std::string tricky = (work / "a \"quoted\" & $(name).jar").string();
#endif
  writeFile(tricky, "jar");
  EXPECT_EQ(call("/api/reveal?p=" + urlEscape(tricky)), (json{{"ok", true}}));
  // Without a path the reply is still ok, but nothing is run, as the count of log lines below
  // confirms.
  EXPECT_EQ(call("/api/reveal"), (json{{"ok", true}}));
  // These all get an ok reply and none reaches the shell. What passes is an address that starts
  // with https and two slashes in lower case: upper case, a single slash, other schemes and an
  // empty value do not.
  for (const char* u :
       {"http://example.com/", "HTTPS://example.com/", "https:/", "file:///etc/passwd", "javascript:alert(1)", ""})
    EXPECT_EQ(call("/api/openurl?u=" + urlEscape(u)), (json{{"ok", true}})) << u;
  EXPECT_EQ(call("/api/openurl?u=" + urlEscape("https://example.com/a?b=c")), (json{{"ok", true}}));
  auto lines = shellLines();
  // Nine requests were answered with ok, and two lines were logged: the reveal with a path and the
  // one address that was accepted.
  ASSERT_EQ(lines.size(), 2u);
  // The path arrives exactly as the file is named, with nothing added or escaped.
  EXPECT_EQ(json::parse(lines[0]), (json{{"verb", "reveal"}, {"target", tricky}}));
  EXPECT_EQ(json::parse(lines[1]), (json{{"verb", "open"}, {"target", "https://example.com/a?b=c"}}));
}

}  // namespace
}  // namespace pelterra

/*
 * Takes models from an opened jar or pack to files. exportModel and exportModels turn model ids
 * and replacement textures into a FileSet of relative paths and bytes; zipFiles and TexturesZip
 * pack bytes into an archive; writeFilesTo puts a FileSet under a folder. The slot cases use
 * hand-written models over a small jar, so that a slot may name a texture the jar lacks, while the
 * Blockbench and BBS cases go through the real openers. Archives are read back with zip::Reader,
 * and one also with unzip and Python, so that the dates hold for other tools too.
 */
#include "write/export.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>

#include "convert/bbdoc.h"
#include "files/helpers.h"
#include "files/zip.h"
#include "opening/blockbench.h"
#include "opening/jar.h"
#include "opening/model_pack.h"
#include "opening/open.h"
#include "platform/clock.h"
#include "write/model_docs.h"

namespace pelterra {
namespace {

namespace fs = std::filesystem;
using testing::makePng;
using testing::readFile;
using testing::TempDir;

// The cases compare whole byte strings to tell which texture reached a path, so the three must
// differ; only the third argument sets them apart.
const std::string kDragon = makePng(8, 8, 1), kGlow = makePng(8, 8, 2), kWolf = makePng(8, 8, 3);

// The quad count decides whether the slot is exported: 0 leaves its texture out, except in a "geo"
// model.
ModelSlot slot(int index, std::string texture, int quads) {
  ModelSlot s;
  s.Index = index;
  s.Texture = std::move(texture);
  s.Quads = quads;
  return s;
}

// The default format matters: in a "qon" model a slot with 0 quads is skipped, and several cases
// rely on that without naming a format.
ModelInfo model(std::string id, std::string display, std::vector<ModelSlot> slots, std::string format = "qon") {
  ModelInfo m;
  m.ID = std::move(id);
  m.Display = std::move(display);
  m.Format = std::move(format);
  m.Slots = std::move(slots);
  return m;
}

// A mod jar with three textures and models set by hand, so that each case
// shows exactly the slots it is about.
std::shared_ptr<const Jar> modJar(std::vector<ModelInfo> models) {
  // The jar is built from a real zip so that the textures can be read from it; only the list of
  // models is replaced afterwards.
  auto jar =
      buildJarRecord("mod.jar", SharedBytes::of(testing::makeZip({{"assets/m/textures/entity/dragon.png", kDragon},
                                                                  {"assets/m/textures/entity/dragon_glow.png", kGlow},
                                                                  {"assets/m/textures/entity/wolf.png", kWolf}})));
  // An EXPECT, because gtest's ASSERT macros return void and do not compile in a function that
  // returns a value.
  EXPECT_TRUE(jar) << jar.error().text;
  (*jar)->Catalog.Models = std::move(models);
  // Callers get the jar as const, so the models have to be set before this point.
  return *jar;
}

// Each forbidden character becomes one underscore, and blanks and tabs are trimmed from the ends.
// A name with nothing left, or with only dots, becomes "model": " .. " trims to "..", which as a
// path would mean the parent folder. Dots followed by other text stay, and so do non-ASCII
// letters.
TEST(SafeName, Table) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Fire Dragon", "Fire Dragon"},
      {"Boss: Phase 2?", "Boss_ Phase 2_"},
      {"a<b>c\"d|e*f", "a_b_c_d_e_f"},
      {"up/down\\side", "up_down_side"},
      {"  padded \t", "padded"},
      {"   ", "model"},
      {"", "model"},
      {"...", "model"},
      {" .. ", "model"},
      {"..x", "..x"},
      {"Drache Größe", "Drache Größe"},
  };
  for (const Case& c : cases) EXPECT_EQ(safeName(c.in), c.out) << c.in;
}

// Four slots give two files. Slot 2 draws nothing and slot 3 names a texture the jar does not
// hold; both are passed over without an error as long as some other slot yields a file.
TEST(ExportModel, SlotTexturesUnderTheDisplayName) {
  auto jar = modJar({model(
      "dragon", "Fire Dragon",
      {slot(0, "assets/m/textures/entity/dragon.png", 12), slot(1, "assets/m/textures/entity/dragon_glow.png", 3),
       slot(2, "assets/m/textures/entity/wolf.png", 0),  // draws nothing
       slot(3, "assets/m/textures/entity/missing.png", 5)})});
  const std::string fresh = makePng(8, 8, 9);
  // Replacements are keyed by the texture's full path in the jar, not by its exported name, and
  // win over the jar's own bytes.
  auto files = exportModel(*jar, "dragon", {{"assets/m/textures/entity/dragon_glow.png", fresh}});
  ASSERT_TRUE(files) << files.error().text;
  EXPECT_EQ(*files, (FileSet{{"Fire Dragon/dragon.png", kDragon}, {"Fire Dragon/dragon_glow.png", fresh}}));
}

// The same 0 quads that drop a slot from a "qon" model do not drop it here, since the format is
// "geo".
TEST(ExportModel, GeometryModelsExportEverySlot) {
  auto jar = modJar({model("wolf", "Wolf", {slot(0, "assets/m/textures/entity/wolf.png", 0)}, "geo")});
  auto files = exportModel(*jar, "wolf", {});
  ASSERT_TRUE(files) << files.error().text;
  EXPECT_EQ(*files, (FileSet{{"Wolf/wolf.png", kWolf}}));
}

// The display name becomes one folder, so its slashes must not add levels: "up/down\x" gives
// "up_down_x". Each model has one slot, so the first key is the whole export.
TEST(ExportModel, NamesNeverMakeSubfolders) {
  auto jar = modJar({model("a", "Boss: Phase 2?", {slot(0, "assets/m/textures/entity/dragon.png", 1)}),
                     model("b", "up/down\\x", {slot(0, "assets/m/textures/entity/dragon.png", 1)}),
                     model("c", "   ", {slot(0, "assets/m/textures/entity/dragon.png", 1)})});
  EXPECT_EQ(exportModel(*jar, "a", {})->begin()->first, "Boss_ Phase 2_/dragon.png");
  EXPECT_EQ(exportModel(*jar, "b", {})->begin()->first, "up_down_x/dragon.png");
  EXPECT_EQ(exportModel(*jar, "c", {})->begin()->first, "model/dragon.png");
}

// Only the last part of a texture's path is kept, so a/skin.png and b/skin.png both land on
// X/skin.png. Slot 1 comes after slot 0 and its bytes remain. The textures of modJar have distinct
// file names, hence the separate jar.
TEST(ExportModel, SameFileNameTwiceKeepsTheLaterSlot) {
  auto jar = buildJarRecord("mod.jar", SharedBytes::of(testing::makeZip({{"assets/m/textures/a/skin.png", kDragon},
                                                                         {"assets/m/textures/b/skin.png", kWolf}})));
  ASSERT_TRUE(jar);
  (*jar)->Catalog.Models = {
      model("x", "X", {slot(0, "assets/m/textures/a/skin.png", 1), slot(1, "assets/m/textures/b/skin.png", 1)})};
  EXPECT_EQ(*exportModel(**jar, "x", {}), (FileSet{{"X/skin.png", kWolf}}));
}

// The two slots of "empty" fail for different reasons: the first has no quads, the second has
// quads but no texture in the jar. Leaving out either reason would let a file through.
TEST(ExportModel, Errors) {
  auto jar = modJar(
      {model("dragon", "Dragon", {slot(0, "assets/m/textures/entity/dragon.png", 1)}),
       model("empty", "Empty One",
             {slot(0, "assets/m/textures/entity/dragon.png", 0), slot(1, "assets/m/textures/entity/none.png", 4)})});
  auto unknown = exportModel(*jar, "nope", {});
  ASSERT_FALSE(unknown);
  // An unknown model is reported by the id asked for, as there is no display name to show; the
  // errors below use the display name.
  EXPECT_EQ(unknown.error().text, "unknown model nope");
  auto nothing = exportModel(*jar, "empty", {});
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().text, "nothing to export for Empty One");
  // One model without files fails the whole call, although "dragon" exports well alone; the caller
  // gets no partial set.
  auto several = exportModels(*jar, {"dragon", "empty"}, {});
  ASSERT_FALSE(several);
  EXPECT_EQ(several.error().text, "nothing to export for Empty One");
}

// Ids are not required to be unique in the catalog. The later model wins outright: its name and
// its slots are used, and nothing of "First" is mixed in.
TEST(ExportModel, RepeatedIdTakesTheLast) {
  auto jar = modJar({model("d", "First", {slot(0, "assets/m/textures/entity/dragon.png", 1)}),
                     model("d", "Second", {slot(0, "assets/m/textures/entity/wolf.png", 1)})});
  EXPECT_EQ(*exportModel(*jar, "d", {}), (FileSet{{"Second/wolf.png", kWolf}}));
}

// Names are settled in the order of the ids. d1 takes "Dragon", d2 finds it taken and gets "Dragon
// (2)", and d1 asked for again gets "Dragon (3)" with both its files. d3 is really called "Dragon
// (2)", which is taken by then, so it becomes "Dragon (2) (2)". A repeated id is exported again
// rather than merged.
TEST(ExportModels, RepeatedTopLevelNamesGetNumbers) {
  auto jar = modJar({model("d1", "Dragon",
                           {slot(0, "assets/m/textures/entity/dragon.png", 1),
                            slot(1, "assets/m/textures/entity/dragon_glow.png", 1)}),
                     model("d2", "Dragon", {slot(0, "assets/m/textures/entity/wolf.png", 1)}),
                     model("d3", "Dragon (2)", {slot(0, "assets/m/textures/entity/wolf.png", 1)})});
  auto files = exportModels(*jar, {"d1", "d2", "d1", "d3"}, {});
  ASSERT_TRUE(files) << files.error().text;
  EXPECT_EQ(*files, (FileSet{{"Dragon/dragon.png", kDragon},
                             {"Dragon/dragon_glow.png", kGlow},
                             {"Dragon (2)/wolf.png", kWolf},
                             {"Dragon (3)/dragon.png", kDragon},
                             {"Dragon (3)/dragon_glow.png", kGlow},
                             {"Dragon (2) (2)/wolf.png", kWolf}}));
}

// The date that unzip tools read from an entry, as "YYYY-MM-DD HH:MM:SS".
std::string dosText(const zip::Entry& e) {
  // A DOS date packs the years since 1980 above four bits of month and five of day: 22735 is 44, 6
  // and 15, thus 2024-06-15. The time has five bits of hour, six of minutes and five of seconds
  // halved, so odd seconds cannot be stored.
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", 1980 + (e.modDate >> 9), (e.modDate >> 5) & 15,
                     e.modDate & 31, e.modTime >> 11, (e.modTime >> 5) & 63, (e.modTime & 31) * 2);
}

// The export's local time as a DOS header holds it (seconds even).
std::string localText(std::int64_t unixNow) {
  // DOS fields carry no time zone and are read as local time, so the expected text has to be local
  // as well. Integer division drops the odd second: 5 / 2 * 2 is 4.
  platform::LocalTime t = platform::localTime(unixNow);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second / 2 * 2);
}

TEST(ZipFiles, SortedDeflatedDatedWithoutFolders) {
  // Listed out of order on purpose. In UTF-8 the "é" starts with a byte above all ASCII, so "é/x"
  // belongs last.
  FileSet files{{"b/z.png", "zz"}, {"a.bbmodel", "{}"}, {"b/a.png", std::string(1000, 'a')}, {"é/x", "x"}};
  // The value is odd, which matters: the DOS fields can only show second 4, while the extended
  // time must still give the exact second 5.
  const std::int64_t when = 1718454125;  // mid-June 2024, a date in every time zone
  auto bytes = zipFiles(files, when);
  ASSERT_TRUE(bytes) << bytes.error().text;
  auto r = zip::Reader::open(std::make_shared<const std::string>(*bytes));
  ASSERT_TRUE(r) << r.error().text;
  std::vector<std::string> names;
  for (const zip::Entry& e : r->entries()) {
    names.push_back(e.name);
    // Even the entries of one or two bytes are deflated, not stored.
    EXPECT_EQ(e.method, zip::kDeflate) << e.name;
    EXPECT_EQ(dosText(e), localText(when)) << e.name;
    EXPECT_EQ(zip::extendedModTime(e.extra), when) << e.name;
    EXPECT_EQ(*r->read(e), files.at(e.name));
  }
  // Exactly four names: "b/" and "é/" get no entries of their own, and readers make the folders
  // from the file paths.
  EXPECT_EQ(names, (std::vector<std::string>{"a.bbmodel", "b/a.png", "b/z.png", "é/x"}));
  // Entry 3 is "é/x". Without the flag a zip reader may take the name's bytes for an older
  // character set and show another name.
  EXPECT_EQ(r->entries()[3].flags & zip::kFlagUtf8, zip::kFlagUtf8);
  TempDir dir;
  testing::writeFile(dir / "x.zip", *bytes);
  const std::string zipPath = testing::shellQuote((dir / "x.zip").string());
  // With -t unzip checks the CRC of each entry without extracting; exit code 0 means neither
  // errors nor warnings.
  EXPECT_EQ(testing::run("unzip -tqq " + zipPath + " >/dev/null"), 0);
  // What other zip readers make of the dates: Python's calendar tuple, and
  // the file times unzip gives the extracted files.
  auto tuples = testing::runOutput(
      "python3 -c 'import sys, zipfile; [print(\"%04d-%02d-%02d %02d:%02d:%02d\" % "
      "i.date_time) for i in zipfile.ZipFile(sys.argv[1]).infolist()]' " +
      zipPath);
  ASSERT_TRUE(tuples);
  // One line for each of the four entries, all with the same date; {0} uses the single argument
  // again.
  EXPECT_EQ(*tuples, fmt::format("{0}\n{0}\n{0}\n{0}\n", localText(when)));
  ASSERT_EQ(testing::run("cd " + testing::shellQuote(dir.path().string()) + " && unzip -qq x.zip"), 0);
  // unzip sets the file time from the extended field. Had it only the DOS time, the odd second
  // would be lost and the comparison below would be one off.
  auto written = fs::last_write_time(dir / "b" / "z.png");
  // The file clock may count from another epoch than Unix time, so it is converted to the system
  // clock before the seconds are counted.
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(written).time_since_epoch())
          .count();
  EXPECT_EQ(seconds, when);
}

// The clock can tick during the call, so the stamp is bracketed by readings before and after it.
// All are whole seconds, and the bounds are inclusive because the three often fall in the same
// second.
TEST(ZipFiles, WithoutATimeCarryTheCurrentOne) {
  const auto now = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const std::int64_t before = now();
  auto bytes = zipFiles({{"a.png", "a"}});
  const std::int64_t after = now();
  ASSERT_TRUE(bytes) << bytes.error().text;
  auto r = zip::Reader::open(std::make_shared<const std::string>(*bytes));
  ASSERT_TRUE(r);
  auto stamped = zip::extendedModTime(r->entries()[0].extra);
  ASSERT_TRUE(stamped);
  EXPECT_GE(*stamped, before);
  EXPECT_LE(*stamped, after);
  // Compared with the entry's own stamp, not with `before`, which may be a second earlier.
  EXPECT_EQ(dosText(r->entries()[0]), localText(*stamped));
}

// One path exists and is overwritten; the other needs two folders that are not there yet.
TEST(WriteFilesTo, WritesTheTreeAndReplacesFiles) {
  TempDir dir;
  testing::writeFile(dir / "Dragon" / "dragon.png", "old");
  ASSERT_TRUE(writeFilesTo(dir.path().string(), {{"Dragon/dragon.png", "new"}, {"Wolf/deep/wolf.png", "w"}}));
  EXPECT_EQ(readFile(dir / "Dragon" / "dragon.png"), "new");
  EXPECT_EQ(readFile(dir / "Wolf" / "deep" / "wolf.png"), "w");
#ifndef _WIN32  // Windows files have no Unix permission bits
  // Exactly 0644, so other users can read an export. The mask drops bits outside the nine for
  // owner, group and others.
  EXPECT_EQ(fs::status(dir / "Wolf" / "deep" / "wolf.png").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
#endif
}

// One bad path rejects the whole set, so even a.png is not written. Backslashes and drive letters
// are refused on every platform, not just on Windows, so a set is judged the same everywhere.
TEST(WriteFilesTo, UnsafePathsWriteNothing) {
  for (const char* bad : {"../escape.png", "/abs.png", "a/../../x.png", "C:/x.png", "a\\..\\x.png"}) {
    TempDir dir;
    // The target is a level below the temporary folder, so that "../escape.png" would land where
    // the check below can see it.
    fs::create_directories(dir / "inner");
    auto st = writeFilesTo((dir / "inner").string(), {{"a.png", "a"}, {bad, "evil"}});
    ASSERT_FALSE(st) << bad;
    EXPECT_TRUE(st.error().text.starts_with("unsafe path ")) << st.error().text;
    EXPECT_TRUE(fs::is_empty(dir / "inner")) << bad;
    EXPECT_FALSE(fs::exists(dir / "escape.png"));
  }
}

TEST(WriteFilesTo, AFailureStopsAndReportsIt) {
  TempDir dir;
  testing::writeFile(dir / "blocker", "a file where a folder should be");
  auto st = writeFilesTo(dir.path().string(), {{"a.png", "a"}, {"blocker/x.png", "x"}});
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().text.starts_with("open ")) << st.error().text;
  EXPECT_EQ(readFile(dir / "a.png"), "a");  // written before the failure
}

TEST(TexturesZip, EveryTextureInPathOrderWithReplacements) {
  // No models are needed, as this archive follows the jar's textures and keeps their full paths
  // instead of display names.
  auto jar = modJar({});
  const std::string fresh = makePng(8, 8, 7);
  // The second replacement names no texture of the jar. It is ignored and not added, hence three
  // entries below.
  auto bytes = TexturesZip(
      *jar, {{"assets/m/textures/entity/dragon_glow.png", fresh}, {"assets/m/not/a/texture.png", "ignored"}},
      1718454125);
  ASSERT_TRUE(bytes) << bytes.error().text;
  auto r = zip::Reader::open(std::make_shared<const std::string>(*bytes));
  ASSERT_TRUE(r);
  // Must stop the test on a mismatch, since the loop below indexes three entries.
  ASSERT_EQ(r->entries().size(), 3u);
  const std::pair<std::string, std::string> want[] = {{"assets/m/textures/entity/dragon.png", kDragon},
                                                      {"assets/m/textures/entity/dragon_glow.png", fresh},
                                                      {"assets/m/textures/entity/wolf.png", kWolf}};
  for (std::size_t i = 0; i < 3; ++i) {
    const zip::Entry& e = r->entries()[i];
    EXPECT_EQ(e.name, want[i].first);
    EXPECT_EQ(*r->read(e), want[i].second);
    EXPECT_EQ(e.method, zip::kDeflate);
    EXPECT_EQ(dosText(e), localText(1718454125));
  }
}

// ------------------------------------------------------------ Blockbench and BBS models

const std::string& onlyTexture(const Jar& jar) {
  EXPECT_EQ(jar.Catalog.Textures.size(), 1u);
  // The reference points into the jar's catalog, so the jar has to outlive it.
  return jar.Catalog.Textures.begin()->first;
}

// The document goes out as a single file without a folder. Its name comes from the opened path
// with the folders dropped and the extension in lower case: "/models/hero.BBMODEL" gives
// "hero.bbmodel".
TEST(ExportModel, StandaloneBlockbenchFileLeavesAsItsDocument) {
  auto jar = OpenBBModel("/models/hero.BBMODEL", testing::bbmodelDoc(kDragon));
  ASSERT_TRUE(jar) << jar.error().text;
  ASSERT_EQ((*jar)->Catalog.Models.size(), 1u);
  const std::string id = (*jar)->Catalog.Models[0].ID;
  const std::string fresh = makePng(16, 16, 8);
  // The id is given twice to force a name clash. For a lone file the number goes before the
  // extension, "hero (2).bbmodel", and both copies carry the replacement inside the document.
  auto files = exportModels(**jar, {id, id}, {{onlyTexture(**jar), fresh}});
  ASSERT_TRUE(files) << files.error().text;
  ASSERT_EQ(files->size(), 2u);
  EXPECT_EQ(testing::embeddedPng(files->at("hero.bbmodel")), fresh);
  EXPECT_EQ(testing::embeddedPng(files->at("hero (2).bbmodel")), fresh);
  // The kept document is as it was read.
  auto unchanged = exportModel(**jar, id, {});
  EXPECT_EQ(testing::embeddedPng(unchanged->at("hero.bbmodel")), kDragon);
}

TEST(ExportModel, BlockbenchFileInsideAJarOrAPack) {
  const std::string fresh = makePng(16, 16, 8);
  auto jar = OpenJar("mod.jar", testing::makeZip({{"assets/m/textures/x.png", kWolf},
                                                  {"assets/m/models/Big Wolf.bbmodel", testing::bbmodelDoc(kDragon)}}));
  ASSERT_TRUE(jar) << jar.error().text;
  ASSERT_EQ((*jar)->bbMeta.size(), 1u);
  // The model id and the texture path are made by the opener, so both are read from the record
  // instead of being written out here.
  const auto& [id, meta] = *(*jar)->bbMeta.begin();
  auto files = exportModel(**jar, id, {{meta.doc->texPaths.begin()->first, fresh}});
  ASSERT_TRUE(files) << files.error().text;
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ(testing::embeddedPng(files->at("Big Wolf.bbmodel")), fresh);

  // In a pack the file keeps the name it has on disk.
  auto pack = OpenFolderPack("pack", "", {{"beasts/Dragon.BBModel", testing::bbmodelDoc(kDragon)}}, std::nullopt);
  ASSERT_TRUE(pack) << pack.error().text;
  ASSERT_EQ((*pack)->bbMeta.size(), 1u);
  auto packed = exportModel(**pack, (*pack)->bbMeta.begin()->first, {});
  ASSERT_TRUE(packed) << packed.error().text;
  // The mixed-case extension survives, unlike that of a document opened alone, which is lowered.
  EXPECT_EQ(packed->begin()->first, "Dragon.BBModel");
}

// The sub folder holds a model of its own, and none of its files come along; config.json does,
// though it is neither model nor texture.
TEST(ExportModel, BbsModelLeavesAsItsWholeFolder) {
  const std::string skin = makePng(64, 64, 1), fresh = makePng(64, 64, 2);
  auto pack = OpenFolderPack("pack", "",
                             {{"npcs/guard/model.bbs.json", testing::bbsDoc("guard")},
                              {"npcs/guard/skin.png", skin},
                              {"npcs/guard/config.json", "{}"},
                              {"npcs/guard/sub/model.bbs.json", testing::bbsDoc("deeper")},
                              {"npcs/guard/sub/skin.png", makePng(64, 64, 3)}},
                             std::nullopt);
  ASSERT_TRUE(pack) << pack.error().text;
  // The id is the folder path with "__" for the slash, and the replacement is keyed by the path
  // under assets/bbs/textures, not by the path on disk.
  auto files = exportModel(**pack, "npcs__guard", {{"assets/bbs/textures/npcs/guard/skin.png", fresh}});
  ASSERT_TRUE(files) << files.error().text;
  EXPECT_EQ(*files, (FileSet{{"guard/config.json", "{}"},
                             {"guard/model.bbs.json", testing::bbsDoc("guard")},
                             {"guard/skin.png", fresh}}));
}

// A model at the top has no folder to lend its name, so the pack's name, "Knight", serves as
// display name and as export folder.
TEST(ExportModel, BbsModelAtTheTopOfAPackTakesTheDisplayName) {
  const std::string skin = makePng(64, 64, 1);
  auto pack = OpenFolderPack("Knight", "", {{"model.bbs.json", testing::bbsDoc()}, {"skin.png", skin}}, std::nullopt);
  ASSERT_TRUE(pack) << pack.error().text;
  ASSERT_EQ((*pack)->Catalog.Models.size(), 1u);
  const ModelInfo& m = (*pack)->Catalog.Models[0];
  EXPECT_EQ(m.Display, "Knight");
  auto files = exportModel(**pack, m.ID, {});
  ASSERT_TRUE(files) << files.error().text;
  EXPECT_EQ(*files, (FileSet{{"Knight/model.bbs.json", testing::bbsDoc()}, {"Knight/skin.png", skin}}));
}

// An export over files already there replaces each whole: one cut short
// (the process killed once the file is open) leaves the earlier file as it
// was, and no partial file under its name.
TEST(WriteFilesTo, AWriteCutShortKeepsTheFileThatWasThere) {
  TempDir dir;
  testing::writeFile(dir / "Dragon" / "dragon.png", "the earlier export");
  {
    // Lives only inside these braces: the hook has to be gone before the second write below, which
    // must go through. The predicate accepts any path.
    testutil::KillWrites kill(platform::WriteStep::Opened, [](const std::string&) { return true; });
    EXPECT_FALSE(writeFilesTo(dir.path().string(), {{"Dragon/dragon.png", makePng(4, 4)}}));
  }
  EXPECT_EQ(readFile(dir / "Dragon" / "dragon.png"), "the earlier export");
  // The same export again now succeeds, so the write cut short left nothing behind that blocks a
  // retry.
  ASSERT_TRUE(writeFilesTo(dir.path().string(), {{"Dragon/dragon.png", makePng(4, 4)}}));
  EXPECT_EQ(readFile(dir / "Dragon" / "dragon.png"), makePng(4, 4));
}

}  // namespace
}  // namespace pelterra

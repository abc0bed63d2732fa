/*
 * Tests the way from a folder or a models zip to an open pack. readPackDir and filesFromZip gather
 * a FileSet of models with the PNG and JSON files beside them, zipLooksLikeMod tells mods from
 * model zips, and OpenFolderPack turns the set into a Jar whose models and textures appear under
 * assets/. The links back to the input are checked throughout: pack->files holds it, real leads
 * from a shown entry to its pack file, bbsSrc from a model ID to its document, and dupOf from a
 * skipped file to the kept one.
 */
#include "opening/model_pack.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "files/helpers.h"
#include "write/model_docs.h"

namespace pelterra {
namespace {

using testing::bbmodelDoc;
using testing::bbsDoc;
using testing::makePng;
using testing::makeZip;
using testing::TempDir;
using testing::writeFile;

const std::string kDupWarning = " duplicate model(s) skipped \u2014 each model is shown once";

// Paths come out in the set's own order, which is by bytes: D/ stands before a/ because capitals
// sort first.
std::vector<std::string> keys(const FileSet& files) {
  std::vector<std::string> out;
  for (const auto& [path, bytes] : files) out.push_back(path);
  return out;
}

// The result points into the jar's catalog, so it is valid as long as the jar is kept. It is null
// for an unknown ID, so check it before use.
const ModelInfo* modelById(const Jar& jar, const std::string& id) {
  for (const ModelInfo& m : jar.Catalog.Models)
    if (m.ID == id) return &m;
  return nullptr;
}

// Opens a pack without zip bytes. A failure is recorded with its error text and gives null. A
// helper that returns a value cannot use ASSERT, so callers assert the pointer before they go on.
std::shared_ptr<const Jar> open(FileSet files, std::string name = "pack", std::string root = "") {
  auto jar = OpenFolderPack(std::move(name), std::move(root), std::move(files), std::nullopt);
  EXPECT_TRUE(jar.has_value()) << jar.error().text;
  return jar ? *jar : nullptr;
}

// ---- readPackDir ----

TEST(ReadPackDir, ReadsModelsAndOnlyThePngAndJsonFilesBesideThem) {
  TempDir dir;
  writeFile(dir / "top.png", "top");         // no model at the top
  writeFile(dir / "readme.json", "{}");      // likewise
  writeFile(dir / "a/model.bbs.json", "A");  // a model folder
  writeFile(dir / "a/skin.png", "skin");
  writeFile(dir / "a/config.json", "{}");
  writeFile(dir / "a/notes.txt", "ignored");
  writeFile(dir / "a/sub/deep.png", "deep");  // below a model folder: not beside it
  writeFile(dir / "b/x.bbmodel", "X");        // PNGs beside a .bbmodel are read too
  writeFile(dir / "b/tex.png", "tex");
  writeFile(dir / "c/only.png", "only");    // no model here
  writeFile(dir / "D/Hero.BBS.JSON", "H");  // names are matched in any case
  writeFile(dir / "D/Skin.PNG", "S");
  writeFile(dir / ".pelterra-backup-20240101/a/model.bbs.json", "old");
  writeFile(dir / ".pelterra-backup-20240101/a/skin.png", "old");
  writeFile(dir / ".pelterra/model.bbs.json", "old");

  // a, b and D are model folders, so the PNG and JSON files in them come along, but not notes.txt
  // or files one level deeper. c has no model, and the two .pelterra folders are left out even
  // though both hold one.
  auto files = readPackDir(dir.path().string(), true);
  ASSERT_TRUE(files.has_value()) << files.error().text;
  EXPECT_EQ(keys(*files), (std::vector<std::string>{"D/Hero.BBS.JSON", "D/Skin.PNG", "a/config.json",
                                                    "a/model.bbs.json", "a/skin.png", "b/tex.png", "b/x.bbmodel"}));
  EXPECT_EQ(files->at("a/skin.png"), "skin");
  EXPECT_EQ(files->at("D/Hero.BBS.JSON"), "H");
}

TEST(ReadPackDir, WithoutRecursionReadsOnlyTheFolderItself) {
  TempDir dir;
  writeFile(dir / "hero.bbs.json", "H");
  writeFile(dir / "skin.png", "S");
  writeFile(dir / "sub/model.bbs.json", "M");
  writeFile(dir / "sub/skin.png", "s");
  // skin.png at the top is read this time because hero.bbs.json makes the opened folder itself a
  // model folder.
  auto files = readPackDir(dir.path().string(), false);
  ASSERT_TRUE(files.has_value()) << files.error().text;
  EXPECT_EQ(keys(*files), (std::vector<std::string>{"hero.bbs.json", "skin.png"}));

  auto all = readPackDir(dir.path().string(), true);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->size(), 4u);
}

TEST(ReadPackDir, AFolderThatDoesNotExistGivesAnEmptySet) {
  TempDir dir;
  auto files = readPackDir((dir / "missing").string(), true);
  // A missing folder is not an error at this stage; OpenFolderPack is what refuses an empty set.
  ASSERT_TRUE(files.has_value());
  EXPECT_TRUE(files->empty());
}

TEST(ReadPackDir, FileSizeLimits) {
  // Model files must stay below the limit; PNG and JSON files may reach it.
  TempDir dir;
  // The total is set far above the sum of the files, so maxFile alone decides here. A document
  // needs fewer than 100 bytes, while at.png with exactly 100 still passes.
  const PackLimits limits{.maxFile = 100, .maxTotal = 100000};
  writeFile(dir / "a/model.bbs.json", std::string(99, 'm'));
  writeFile(dir / "a/at.png", std::string(100, 'p'));
  writeFile(dir / "a/over.png", std::string(101, 'p'));
  writeFile(dir / "a/over.json", std::string(101, 'j'));
  writeFile(dir / "b/model.bbs.json", std::string(100, 'm'));  // too big: b is no model folder
  writeFile(dir / "b/skin.png", "s");
  auto files = readPackDir(dir.path().string(), true, limits);
  ASSERT_TRUE(files.has_value()) << files.error().text;
  EXPECT_EQ(keys(*files), (std::vector<std::string>{"a/at.png", "a/model.bbs.json"}));
}

TEST(ReadPackDir, TotalLimit) {
  TempDir dir;
  // The sizes are 40 + 30 + 30 = 100. The two documents make 70, so a total of 69 fails on the
  // models; 99 lets them through and fails when the 30 bytes of skin.png are added.
  writeFile(dir / "a/model.bbs.json", std::string(40, 'm'));
  writeFile(dir / "a/skin.png", std::string(30, 'p'));
  writeFile(dir / "b/model.bbs.json", std::string(30, 'n'));

  // Exactly at the limit is allowed.
  auto exact = readPackDir(dir.path().string(), true, {.maxFile = 1000, .maxTotal = 100});
  ASSERT_TRUE(exact.has_value()) << exact.error().text;
  EXPECT_EQ(exact->size(), 3u);

  const std::string tooBig = "this folder is too big \u2014 open a smaller sub-folder";
  // Over it while walking the models...
  auto models = readPackDir(dir.path().string(), true, {.maxFile = 1000, .maxTotal = 69});
  ASSERT_FALSE(models.has_value());
  EXPECT_EQ(models.error().text, tooBig);
  // ... and while reading the skins beside them.
  auto skins = readPackDir(dir.path().string(), true, {.maxFile = 1000, .maxTotal = 99});
  ASSERT_FALSE(skins.has_value());
  EXPECT_EQ(skins.error().text, tooBig);
}

// ---- filesFromZip ----

TEST(FilesFromZip, TakesModelsSkinsAndJsonUnderTheirExactNames) {
  // Three entries remain. Folder entries, other file types, the __MACOSX tree in either case, and
  // names that climb with .. or start at a root or drive are dropped without an error. Kept names
  // are not changed, so Models/B/X.BBMODEL keeps its capitals.
  std::string zip = makeZip({
      {"models/", ""},
      {"models/a/model.bbs.json", "A"},
      {"models/a/skin.png", "S"},
      {"models/a/readme.txt", "no"},
      {"Models/B/X.BBMODEL", "X"},
      {"pack.mcmeta", "no"},
      {"__MACOSX/models/a/._skin.png", "resource fork"},
      {"__macosx/models/a/._model.bbs.json", "resource fork"},
      {"../evil.png", "E"},
      {"models/../../evil.png", "E"},
      {"/abs.png", "E"},
      {"C:/x.png", "E"},
      {"..\\evil.json", "E"},
  });
  auto files = filesFromZip(zip);
  ASSERT_TRUE(files.has_value()) << files.error().text;
  EXPECT_EQ(keys(*files),
            (std::vector<std::string>{"Models/B/X.BBMODEL", "models/a/model.bbs.json", "models/a/skin.png"}));
  EXPECT_EQ(files->at("models/a/skin.png"), "S");
}

TEST(FilesFromZip, Limits) {
  // With maxFile 100 the document of exactly 100 bytes is kept, unlike in readPackDir, and big.png
  // with 101 is dropped quietly. The two add up to 201, so a total of 200 is an error for the
  // whole zip.
  std::string zip = makeZip({{"a/model.bbs.json", std::string(100, 'm')}, {"a/big.png", std::string(101, 'p')}});
  auto files = filesFromZip(zip, {.maxFile = 100, .maxTotal = 1000});
  ASSERT_TRUE(files.has_value()) << files.error().text;
  EXPECT_EQ(keys(*files), (std::vector<std::string>{"a/model.bbs.json"}));

  auto tooBig = filesFromZip(zip, {.maxFile = 1000, .maxTotal = 200});
  ASSERT_FALSE(tooBig.has_value());
  EXPECT_EQ(tooBig.error().text, "this zip is too big to open at once");
}

TEST(FilesFromZip, NotAZipGivesTheReadersError) {
  auto files = filesFromZip("PK but not a zip");
  ASSERT_FALSE(files.has_value());
  EXPECT_FALSE(files.error().text.empty());
}

// ---- zipLooksLikeMod ----

TEST(ZipLooksLikeMod, Table) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
    bool mod;
  };
  // A mod marker (mods.toml, fabric.mod.json or a class file) decides at once, whatever models lie
  // beside it. Without one, a model outside assets/ is enough to make this a models zip. The
  // remaining cases, even unreadable bytes, count as a mod, which leaves the error message to the
  // jar opener.
  const Case cases[] = {
      {"a BBS model", {{"hero/model.bbs.json", "{}"}}, false},
      {"a loose .bbmodel", {{"dragon.BBMODEL", "{}"}}, false},
      {"mods.toml wins over models", {{"META-INF/mods.toml", ""}, {"hero.bbmodel", "{}"}}, true},
      {"mods.toml in any case", {{"meta-inf/MODS.TOML", ""}, {"hero.bbs.json", "{}"}}, true},
      {"fabric.mod.json", {{"fabric.mod.json", "{}"}, {"hero.bbs.json", "{}"}}, true},
      {"a class file", {{"hero.bbmodel", "{}"}, {"com/x/Hero.class", ""}}, true},
      {"a class file in any case", {{"hero.bbs.json", "{}"}, {"Hero.CLASS", ""}}, true},
      {".bbmodel files under assets/ only", {{"assets/m/models/hero.bbmodel", "{}"}}, true},
      {"assets/ and a loose one", {{"assets/m/hero.bbmodel", "{}"}, {"x/hero.bbmodel", "{}"}}, false},
      {"no models at all", {{"readme.txt", "hi"}, {"skin.png", "p"}}, true},
      {"an empty zip", {}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(zipLooksLikeMod(makeZip(c.entries)), c.mod) << c.what;
  EXPECT_TRUE(zipLooksLikeMod("not a zip")) << "the jar opener reports the error";
  EXPECT_TRUE(zipLooksLikeMod(""));
}

// ---- OpenFolderPack ----

TEST(OpenFolderPack, MapsModelsAndSkinsIntoTheAssetsLayout) {
  const std::string skin = makePng(64, 64, 1), extra = makePng(16, 16, 2);
  // The names head, left_arm and body make the model Humanoid below. extra.png, config.json and
  // sub/deep.png check what becomes of files the model does not use.
  FileSet files{{"npcs/guard/model.bbs.json", bbsDoc("guard", {"head", "left_arm", "body"})},
                {"npcs/guard/skin.png", skin},
                {"npcs/guard/extra.png", extra},
                {"npcs/guard/config.json", "{}"},
                {"npcs/guard/sub/deep.png", makePng(8, 8, 3)}};
  // Passed by copy, so the set can still be compared with what the pack kept.
  auto jar = open(files, "My Models.zip", "/somewhere/My Models");
  ASSERT_TRUE(jar);

  ASSERT_TRUE(jar->pack);
  EXPECT_EQ(jar->pack->root, "/somewhere/My Models");
  EXPECT_FALSE(jar->pack->zip);
  EXPECT_EQ(jar->pack->files, files);
  EXPECT_TRUE(jar->pack->dupOf.empty());
  // Just the PNGs directly beside the model get an entry, whose path is assets/bbs/textures/ plus
  // the pack path. config.json and sub/deep.png stay in pack->files without one.
  EXPECT_EQ(jar->pack->real,
            (std::map<std::string, std::string>{{"assets/bbs/textures/npcs/guard/extra.png", "npcs/guard/extra.png"},
                                                {"assets/bbs/textures/npcs/guard/skin.png", "npcs/guard/skin.png"}}));
  // The ID joins the folder names with two underscores, so npcs/guard becomes npcs__guard, and the
  // map leads back to the document.
  EXPECT_EQ(jar->bbsSrc, (std::map<std::string, std::string>{{"npcs__guard", "npcs/guard/model.bbs.json"}}));

  // Only virtual entries are listed; a folder pack has an empty archive.
  EXPECT_EQ(jar->order, (std::vector<std::string>{"assets/bbs/textures/npcs/guard/extra.png",
                                                  "assets/bbs/textures/npcs/guard/skin.png",
                                                  "assets/bbs/pelterra_bbs/npcs__guard.json"}));
  EXPECT_TRUE(jar->files.empty());
  EXPECT_EQ(jar->bytes(), zip::emptyArchive());
  EXPECT_EQ(jar->Read("assets/bbs/textures/npcs/guard/skin.png").value_or(""), skin);

  const Catalog& c = jar->Catalog;
  EXPECT_EQ(c.FileName, "My Models.zip");
  EXPECT_EQ(c.ModName, "My Models");
  EXPECT_EQ(c.Kind, "pack");
  EXPECT_EQ(c.Version, "");
  EXPECT_EQ(c.Warning, "");
  // Entries counts models, not files: five files went in, one model came out.
  EXPECT_EQ(c.Entries, 1);
  std::int64_t total = 0;
  // SizeBytes adds up the whole input, including the files that are not shown.
  for (const auto& [path, bytes] : files) total += static_cast<std::int64_t>(bytes.size());
  EXPECT_EQ(c.SizeBytes, total);

  // A PNG beside a BBS model is a texture even when no model paints with it.
  ASSERT_EQ(c.Textures.size(), 2u);
  EXPECT_TRUE(c.Textures.at("assets/bbs/textures/npcs/guard/extra.png").Models.empty());
  EXPECT_EQ(c.Textures.at("assets/bbs/textures/npcs/guard/skin.png").Models, (std::vector<std::string>{"npcs__guard"}));

  ASSERT_EQ(c.Models.size(), 1u);
  const ModelInfo& m = c.Models[0];
  EXPECT_EQ(m.ID, "npcs__guard");
  EXPECT_EQ(m.Path, "assets/bbs/pelterra_bbs/npcs__guard.json");
  EXPECT_EQ(m.Display, "guard");
  EXPECT_EQ(m.Folder, "npcs");
  EXPECT_EQ(m.Category, "bbs");
  EXPECT_TRUE(m.Humanoid);
  ASSERT_EQ(m.Slots.size(), 1u);
  EXPECT_EQ(m.Slots[0].Texture, "assets/bbs/textures/npcs/guard/skin.png");
}

TEST(OpenFolderPack, IdsNamesAndFolders) {
  struct Case {
    const char* what;
    std::string packName;
    std::string path;
    std::string id, display, folder;
  };
  // Folder names go through the name filter and are joined with __, so a/b/Big Guy gives
  // a__b__big_guy. Display keeps the last name as written, and Folder is what stands before it,
  // a/b. A model.bbs.json at the top takes the pack's name, less .zip, while a document with a
  // name of its own uses that.
  const Case cases[] = {
      {"nested", "pack", "npcs/guard/model.bbs.json", "npcs__guard", "guard", "npcs"},
      {"one level", "pack", "guard/model.bbs.json", "guard", "guard", ""},
      {"deep", "pack", "a/b/Big Guy/model.bbs.json", "a__b__big_guy", "Big Guy", "a/b"},
      {"model.bbs.json at the top", "Knight", "model.bbs.json", "knight", "Knight", ""},
      {"at the top of a zip", "Knight.v2.zip", "model.bbs.json", "knight.v2", "Knight.v2", ""},
      {"named file at the top", "pack", "hero.bbs.json", "hero", "hero", ""},
      {"only .json is cut", "pack", "Hero.BBS.json", "hero.bbs", "Hero.BBS", ""},
      {"a folder that filters to _", "pack", "!!/model.bbs.json", "_", "!!", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The slash stays on the folder so that skin.png lands beside the document; without a slash in
    // the path both lie at the top.
    std::string folder = c.path.rfind('/') == std::string::npos ? "" : c.path.substr(0, c.path.rfind('/') + 1);
    auto jar = open({{c.path, bbsDoc()}, {folder + "skin.png", makePng(64, 64)}}, c.packName);
    ASSERT_TRUE(jar);
    ASSERT_EQ(jar->Catalog.Models.size(), 1u);
    const ModelInfo& m = jar->Catalog.Models[0];
    EXPECT_EQ(m.ID, c.id);
    EXPECT_EQ(m.Display, c.display);
    EXPECT_EQ(m.Folder, c.folder);
    EXPECT_EQ(jar->bbsSrc.at(c.id), c.path);
  }
}

TEST(OpenFolderPack, IdsThatMeetGetAnUnderscore) {
  // The three folder names filter to x_y alike, and the different documents and skins keep them
  // from being taken for duplicates. An ID already in use gets one more underscore: x_y, then
  // x_y_, then x_y__.
  auto jar = open({{"x y/model.bbs.json", bbsDoc("1")},
                   {"x y/skin.png", makePng(64, 64, 1)},
                   {"x_y/model.bbs.json", bbsDoc("2")},
                   {"x_y/skin.png", makePng(64, 64, 2)},
                   {"X!Y/model.bbs.json", bbsDoc("3")},
                   {"X!Y/skin.png", makePng(64, 64, 3)}});
  ASSERT_TRUE(jar);
  // Pack order is by bytes: "X!Y" < "x y" < "x_y".
  EXPECT_EQ(jar->bbsSrc,
            (std::map<std::string, std::string>{
                {"x_y", "X!Y/model.bbs.json"}, {"x_y_", "x y/model.bbs.json"}, {"x_y__", "x_y/model.bbs.json"}}));
  ASSERT_TRUE(modelById(*jar, "x_y__"));
  // Display comes from the folder name, so the added underscores do not show.
  EXPECT_EQ(modelById(*jar, "x_y__")->Display, "x_y");
}

TEST(OpenFolderPack, DuplicateModelsAreShownOnce) {
  const std::string skin = makePng(64, 64, 7);
  // Same document and same skin bytes in three folders: a is kept, b and c are skipped. The
  // warning counts the 2 models, while dupOf lists their 4 files, each leading to the kept file
  // with the same content.
  auto jar = open({{"a/model.bbs.json", bbsDoc()},
                   {"a/skin.png", skin},
                   {"b/model.bbs.json", bbsDoc()},
                   {"b/skin.png", skin},
                   {"c/model.bbs.json", bbsDoc()},
                   {"c/skin.png", skin}});
  ASSERT_TRUE(jar);
  EXPECT_EQ(jar->Catalog.Warning, "2" + kDupWarning);
  EXPECT_EQ(jar->Catalog.Entries, 1);
  ASSERT_EQ(jar->Catalog.Models.size(), 1u);
  EXPECT_EQ(jar->Catalog.Models[0].ID, "a");
  EXPECT_EQ(jar->pack->dupOf, (std::map<std::string, std::string>{{"b/model.bbs.json", "a/model.bbs.json"},
                                                                  {"b/skin.png", "a/skin.png"},
                                                                  {"c/model.bbs.json", "a/model.bbs.json"},
                                                                  {"c/skin.png", "a/skin.png"}}));
  // The duplicates' skins are not shown; they follow the kept ones on save.
  EXPECT_EQ(jar->Catalog.Textures.size(), 1u);
  EXPECT_FALSE(jar->pack->real.contains("assets/bbs/textures/b/skin.png"));
  // Every file is still kept for writing back.
  EXPECT_EQ(jar->pack->files.size(), 6u);
}

TEST(OpenFolderPack, DuplicatesAreFoundInPackOrderShallowFirst) {
  const std::string skin = makePng(64, 64);
  // By bytes a/b would come before z, but fewer folder levels come first, so z is kept and the
  // files of a/b point to it.
  auto jar = open(
      {{"a/b/model.bbs.json", bbsDoc()}, {"a/b/skin.png", skin}, {"z/model.bbs.json", bbsDoc()}, {"z/skin.png", skin}});
  ASSERT_TRUE(jar);
  EXPECT_EQ(jar->bbsSrc, (std::map<std::string, std::string>{{"z", "z/model.bbs.json"}}));
  EXPECT_EQ(jar->pack->dupOf.at("a/b/skin.png"), "z/skin.png");
}

TEST(OpenFolderPack, SameDocumentWithOtherSkinsIsNoDuplicate) {
  // The skins are part of what is compared: equal documents with different PNG bytes give two
  // models.
  auto jar = open({{"a/model.bbs.json", bbsDoc()},
                   {"a/skin.png", makePng(64, 64, 1)},
                   {"b/model.bbs.json", bbsDoc()},
                   {"b/skin.png", makePng(64, 64, 2)}});
  ASSERT_TRUE(jar);
  EXPECT_EQ(jar->Catalog.Warning, "");
  EXPECT_EQ(jar->Catalog.Models.size(), 2u);
  EXPECT_TRUE(jar->pack->dupOf.empty());
}

TEST(OpenFolderPack, DuplicateSkinsPairWithTheSameBytesWhateverTheirNames) {
  // The skins match by content in folder order; pairing by name would point
  // b/texture.png at a file that does not exist.
  const std::string one = makePng(64, 64, 1), two = makePng(64, 64, 2);
  // In folder order a has skin.png and zz.png, b has aa.png and skin.png, with equal bytes at both
  // places. So b/skin.png leads to a/zz.png and not to the file of the same name, whose bytes
  // differ.
  auto jar = open({{"a/model.bbs.json", bbsDoc()},
                   {"a/skin.png", one},
                   {"a/zz.png", two},
                   {"b/model.bbs.json", bbsDoc()},
                   {"b/aa.png", one},
                   {"b/skin.png", two}});
  ASSERT_TRUE(jar);
  EXPECT_EQ(jar->Catalog.Warning, "1" + kDupWarning);
  EXPECT_EQ(jar->pack->dupOf,
            (std::map<std::string, std::string>{
                {"b/model.bbs.json", "a/model.bbs.json"}, {"b/aa.png", "a/skin.png"}, {"b/skin.png", "a/zz.png"}}));
}

TEST(OpenFolderPack, TwoIdenticalModelsInOneFolderNeedNoSkinPairs) {
  // Both models use a/skin.png, so a skin pair would map the file to itself; just the second
  // document is entered. one is kept because it sorts before two.
  auto jar = open({{"a/one.bbs.json", bbsDoc()}, {"a/two.bbs.json", bbsDoc()}, {"a/skin.png", makePng(64, 64)}});
  ASSERT_TRUE(jar);
  EXPECT_EQ(jar->pack->dupOf, (std::map<std::string, std::string>{{"a/two.bbs.json", "a/one.bbs.json"}}));
}

TEST(OpenFolderPack, AModelThatDoesNotConvertIsLeftOut) {
  // The broken document drops out without a warning and without a bbsSrc entry; the pack still
  // opens because b gives it a model with a skin.
  auto jar = open({{"a/model.bbs.json", "{not json"},
                   {"a/skin.png", makePng(64, 64, 1)},
                   {"b/model.bbs.json", bbsDoc()},
                   {"b/skin.png", makePng(64, 64, 2)}});
  ASSERT_TRUE(jar);
  ASSERT_EQ(jar->Catalog.Models.size(), 1u);
  EXPECT_EQ(jar->Catalog.Models[0].ID, "b");
  EXPECT_FALSE(jar->bbsSrc.contains("a"));
  EXPECT_EQ(jar->Catalog.Warning, "");
}

TEST(OpenFolderPack, PngsBesideABlockbenchFileAreKeptButNotShown) {
  // This .bbmodel carries its texture inside, and tex.png is not listed as one. The PNG stays in
  // pack->files, and the model file can be read under assets/bbs/bbmodels/ with its bytes
  // unchanged.
  auto jar = open({{"b/x.bbmodel", bbmodelDoc(makePng(16, 16))},
                   {"b/tex.png", makePng(16, 16)},
                   {"a/model.bbs.json", bbsDoc()},
                   {"a/skin.png", makePng(64, 64)}});
  ASSERT_TRUE(jar);
  EXPECT_EQ(jar->pack->real.at("assets/bbs/bbmodels/b/x.bbmodel"), "b/x.bbmodel");
  EXPECT_FALSE(jar->pack->real.contains("assets/bbs/textures/b/tex.png"));
  EXPECT_FALSE(jar->Catalog.Textures.contains("assets/bbs/textures/b/tex.png"));
  EXPECT_TRUE(jar->pack->files.contains("b/tex.png"));
  EXPECT_EQ(jar->Read("assets/bbs/bbmodels/b/x.bbmodel").value_or(""), jar->pack->files.at("b/x.bbmodel"));
  EXPECT_EQ(jar->Catalog.Entries, 2);
}

TEST(OpenFolderPack, DuplicateBlockbenchFiles) {
  const std::string doc = bbmodelDoc(makePng(16, 16));
  // The BBS model brings a skin, and a pack without one would be refused. The two .bbmodel files
  // have equal bytes, so the one under one/ is kept as first in order, and the other gets a dupOf
  // link but no virtual entry.
  auto jar = open({{"a/model.bbs.json", bbsDoc()},
                   {"a/skin.png", makePng(64, 64)},
                   {"one/Dragon.bbmodel", doc},
                   {"two/Dragon.bbmodel", doc}});
  ASSERT_TRUE(jar);
  EXPECT_EQ(jar->Catalog.Warning, "1" + kDupWarning);
  EXPECT_EQ(jar->pack->dupOf, (std::map<std::string, std::string>{{"two/Dragon.bbmodel", "one/Dragon.bbmodel"}}));
  EXPECT_TRUE(jar->virtuals.contains("assets/bbs/bbmodels/one/Dragon.bbmodel"));
  EXPECT_FALSE(jar->virtuals.contains("assets/bbs/bbmodels/two/Dragon.bbmodel"));
}

// Needs the inner Blockbench conversion (loadInnerBBModels); skipped while
// that converts nothing.
TEST(OpenFolderPack, BlockbenchModelsAreShownByFileName) {
  // Unlike a BBS model, a .bbmodel takes its ID from the file name alone: npcs/my_Dragon.bbmodel
  // becomes my_dragon, and npcs appears in Folder but not in the ID. Display turns the underscore
  // into a space and capitalises the words.
  auto jar = open({{"npcs/my_Dragon.bbmodel", bbmodelDoc(makePng(16, 16))},
                   {"Top Thing.bbmodel", bbmodelDoc(makePng(8, 8))},
                   {"a/model.bbs.json", bbsDoc()},
                   {"a/skin.png", makePng(64, 64)}});
  ASSERT_TRUE(jar);
  const ModelInfo* dragon = modelById(*jar, "my_dragon");
  ASSERT_TRUE(dragon);
  EXPECT_EQ(dragon->Display, "My Dragon");
  EXPECT_EQ(dragon->Category, "bbmodel");
  EXPECT_EQ(dragon->Folder, "npcs");
  EXPECT_EQ(dragon->Path, "assets/bbs/pelterra_bbmodels/my_dragon.json");
  const ModelInfo* top = modelById(*jar, "top_thing");
  ASSERT_TRUE(top);
  EXPECT_EQ(top->Display, "Top Thing");
  EXPECT_EQ(top->Folder, "");
  EXPECT_TRUE(jar->Catalog.Textures.contains("assets/bbs/textures/bbmodel/my_dragon/skin.png"));
}

// Needs the inner Blockbench conversion (loadInnerBBModels); skipped while
// that converts nothing.
TEST(OpenFolderPack, ABbsModelNeverTakesTheIdOfABlockbenchFile) {
  // Both files would be named steve. The .bbmodel gets that ID, so the BBS model moves on to
  // steve_, while its Display stays steve.
  auto jar = open(
      {{"steve.bbs.json", bbsDoc()}, {"steve.png", makePng(64, 64)}, {"steve.bbmodel", bbmodelDoc(makePng(16, 16))}});
  ASSERT_TRUE(jar);
  EXPECT_EQ(jar->bbsSrc, (std::map<std::string, std::string>{{"steve_", "steve.bbs.json"}}));
  ASSERT_TRUE(modelById(*jar, "steve"));
  EXPECT_EQ(modelById(*jar, "steve")->Category, "bbmodel");
  ASSERT_TRUE(modelById(*jar, "steve_"));
  EXPECT_EQ(modelById(*jar, "steve_")->Category, "bbs");
  EXPECT_EQ(modelById(*jar, "steve_")->Display, "steve");
}

TEST(OpenFolderPack, Failures) {
  const std::string none = "no model.bbs.json or .bbmodel files were found here";
  const std::string noSkins = "no skins were found in these models";
  struct Case {
    const char* what;
    FileSet files;
    std::string error;
  };
  // The text in none means that no model path was left to work with, the one in noSkins that there
  // were models but no texture came of them. In the last case the ../ paths are dropped before
  // models are looked for, so the answer is none although a document and a skin were passed in.
  const Case cases[] = {
      {"empty", {}, none},
      {"only skins and JSON", {{"a/skin.png", makePng(64, 64)}, {"a/config.json", "{}"}}, none},
      {"a BBS model without a skin", {{"a/model.bbs.json", bbsDoc()}}, noSkins},
      {"a Blockbench file whose texture is not embedded",
       {{"a/x.bbmodel", bbmodelDoc(makePng(16, 16), "skin.png", false)}},
       noSkins},
      {"a model whose only name is unsafe", {{"../model.bbs.json", bbsDoc()}, {"../skin.png", makePng(64, 64)}}, none},
  };
  for (const auto& c : cases) {
    // Called directly, because open() would record the expected error as a test failure.
    auto jar = OpenFolderPack("pack", "", c.files, std::nullopt);
    ASSERT_FALSE(jar.has_value()) << c.what;
    EXPECT_EQ(jar.error().text, c.error) << c.what;
  }
}

TEST(OpenFolderPack, UnsafeBundlePathsAreLeftOut) {
  // The last name is given its length of 10 because a plain literal would end at the zero byte and
  // leave a/nul.
  FileSet files{{"a/model.bbs.json", bbsDoc()},
                {"a/skin.png", makePng(64, 64)},
                {"../evil.png", "E"},
                {"a/../../evil.png", "E"},
                {"/abs.png", "E"},
                {"C:/x.png", "E"},
                {"c:\\x.png", "E"},
                {std::string("a/nul\0.png", 10), "E"}};
  auto jar = open(files);
  ASSERT_TRUE(jar);
  EXPECT_EQ(keys(jar->pack->files), (std::vector<std::string>{"a/model.bbs.json", "a/skin.png"}));
  for (const std::string& path : jar->order) EXPECT_EQ(path.find(".."), std::string::npos) << path;
  // open() took a copy of files, so the two kept sizes can still be read here. Dropped paths do
  // not count towards SizeBytes.
  EXPECT_EQ(jar->Catalog.SizeBytes,
            static_cast<std::int64_t>(files.at("a/model.bbs.json").size() + files.at("a/skin.png").size()));
}

TEST(OpenFolderPack, ModelsZip) {
  const std::string skin = makePng(64, 64);
  // Takes a models zip through the three steps in order: zipLooksLikeMod says no, filesFromZip
  // picks the files, and OpenFolderPack gets them together with the zip's bytes.
  const std::string zip = makeZip({{"__MACOSX/hero/._model.bbs.json", "fork"},
                                   {"hero/model.bbs.json", bbsDoc()},
                                   {"hero/skin.png", skin},
                                   {"../evil.png", "E"},
                                   {"/abs.png", "E"},
                                   {"C:/x.png", "E"}});
  ASSERT_FALSE(zipLooksLikeMod(zip));
  auto files = filesFromZip(zip);
  ASSERT_TRUE(files.has_value()) << files.error().text;
  auto bytes = std::make_shared<const std::string>(zip);
  auto opened = OpenFolderPack("Heroes.zip", "", std::move(*files), bytes);
  ASSERT_TRUE(opened.has_value()) << opened.error().text;
  const Jar& jar = **opened;
  EXPECT_TRUE(jar.pack->zip);
  EXPECT_EQ(jar.pack->root, "");
  EXPECT_EQ(jar.bytes().data(), bytes->data()) << "the zip is kept, not copied";
  EXPECT_EQ(keys(jar.pack->files), (std::vector<std::string>{"hero/model.bbs.json", "hero/skin.png"}));
  // The zip's own entries are known for rebuilding but not listed.
  EXPECT_EQ(jar.files.size(), 6u);
  EXPECT_EQ(jar.order,
            (std::vector<std::string>{"assets/bbs/textures/hero/skin.png", "assets/bbs/pelterra_bbs/hero.json"}));
  EXPECT_EQ(jar.Catalog.ModName, "Heroes");
  ASSERT_EQ(jar.Catalog.Models.size(), 1u);
  EXPECT_EQ(jar.Catalog.Models[0].Display, "hero");
}

TEST(OpenFolderPack, BadZipBytesGiveTheReadersError) {
  // The file set alone would open, so the error has to come from the zip bytes.
  auto jar = OpenFolderPack("x.zip", "", {{"a/model.bbs.json", bbsDoc()}, {"a/skin.png", makePng(64, 64)}},
                            std::make_shared<const std::string>("PK not really"));
  ASSERT_FALSE(jar.has_value());
  EXPECT_FALSE(jar.error().text.empty());
}

TEST(OpenFolderPack, CategoriesSortBbsLast) {
  // The names head, arm and body make a model Humanoid and the default ones of bbsDoc do not, yet
  // both models land in the bbs category and sort as a, b.
  auto jar = open({{"b/model.bbs.json", bbsDoc("b")},
                   {"b/skin.png", makePng(64, 64, 1)},
                   {"a/model.bbs.json", bbsDoc("a", {"head", "arm", "body"})},
                   {"a/skin.png", makePng(64, 64, 2)}});
  ASSERT_TRUE(jar);
  ASSERT_EQ(jar->Catalog.Models.size(), 2u);
  // Both are "bbs" whatever their shape, so they sort by display.
  EXPECT_EQ(jar->Catalog.Models[0].ID, "a");
  EXPECT_EQ(jar->Catalog.Models[0].Category, "bbs");
  EXPECT_TRUE(jar->Catalog.Models[0].Humanoid);
  EXPECT_EQ(jar->Catalog.Models[1].ID, "b");
  EXPECT_EQ(jar->Catalog.Models[1].Category, "bbs");
  EXPECT_FALSE(jar->Catalog.Models[1].Humanoid);
}

// ---- the real BBS folders ----

TEST(PackCorpus, TheBbsFolderOpensWithEveryModel) {
  // Reads a sample folder on disk; the test fails, and does not skip, when it is not there.
  const auto root = testing::corpusDir() / "bbs";
  ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
  auto files = readPackDir(root.string(), true);
  ASSERT_TRUE(files.has_value()) << files.error().text;
  auto opened = OpenFolderPack("bbs", root.string(), std::move(*files), std::nullopt);
  ASSERT_TRUE(opened.has_value()) << opened.error().text;
  const Jar& jar = **opened;

  struct Want {
    std::string id, display, folder, skin;
  };
  const Want wants[] = {
      {"bbs-fs__models__player__steve_bends", "steve_bends", "bbs-fs/models/player",
       "bbs-fs/models/player/steve_bends/steve.png"},
      {"bbs-mod__models__player__alex_bends", "alex_bends", "bbs-mod/models/player",
       "bbs-mod/models/player/alex_bends/alex.png"},
      {"bbs-mod__models__player__steve", "steve", "bbs-mod/models/player", "bbs-mod/models/player/steve/steve.png"},
      {"bbs-mod__models__player__steve_3d", "steve_3d", "bbs-mod/models/player",
       "bbs-mod/models/player/steve_3d/steve.png"},
  };
  // The size check catches an extra model, which the loop over wants would not notice.
  EXPECT_EQ(jar.bbsSrc.size(), std::size(wants));
  for (const auto& w : wants) {
    SCOPED_TRACE(w.id);
    const ModelInfo* m = modelById(jar, w.id);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Category, "bbs");
    EXPECT_EQ(m->Display, w.display);
    EXPECT_EQ(m->Folder, w.folder);
    EXPECT_TRUE(m->Humanoid);
    ASSERT_EQ(m->Slots.size(), 1u);
    EXPECT_EQ(m->Slots[0].Texture, "assets/bbs/textures/" + w.skin);
    EXPECT_EQ(jar.pack->real.at("assets/bbs/textures/" + w.skin), w.skin);
    EXPECT_GT(m->QuadCount, 0);
  }
  // Four BBS models and their four Blockbench sources, none a duplicate.
  EXPECT_EQ(jar.Catalog.Entries, 8);
  EXPECT_EQ(jar.Catalog.Warning, "");
  std::size_t skins = 0;
  // Adds 1 for each texture outside textures/bbmodel/, the folder that holds textures taken out of
  // .bbmodel files. That leaves the four skins lying beside the BBS models.
  for (const auto& [path, tex] : jar.Catalog.Textures) skins += !path.starts_with("assets/bbs/textures/bbmodel/");
  EXPECT_EQ(skins, 4u);
  std::size_t bbmodels = 0;
  for (const auto& [entry, path] : jar.pack->real) bbmodels += entry.starts_with("assets/bbs/bbmodels/");
  EXPECT_EQ(bbmodels, 4u);
}

TEST(PackCorpus, ASingleBbsFileOpensItsOwnFolder) {
  // Without recursion the set has just the files of the steve folder, and their paths have no
  // folder part. That is why Folder is empty below and the texture sits directly under
  // assets/bbs/textures/.
  const auto folder = testing::corpusDir() / "bbs/bbs-mod/models/player/steve";
  auto files = readPackDir(folder.string(), false);
  ASSERT_TRUE(files.has_value()) << files.error().text;
  EXPECT_EQ(keys(*files),
            (std::vector<std::string>{"config.json", "poses.json", "steve.bbmodel", "steve.bbs.json", "steve.png"}));
  auto opened = OpenFolderPack("steve", folder.string(), std::move(*files), std::nullopt);
  ASSERT_TRUE(opened.has_value()) << opened.error().text;
  const Jar& jar = **opened;
  // steve.bbmodel beside it is model "steve" once inner Blockbench files convert.
  const std::string id = jar.bbMeta.contains("steve") ? "steve_" : "steve";
  EXPECT_EQ(jar.bbsSrc, (std::map<std::string, std::string>{{id, "steve.bbs.json"}}));
  const ModelInfo* m = modelById(jar, id);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Display, "steve");
  EXPECT_EQ(m->Folder, "");
  EXPECT_EQ(m->Category, "bbs");
  EXPECT_EQ((*opened)->Catalog.ModName, "steve");
  EXPECT_TRUE((*opened)->Catalog.Textures.contains("assets/bbs/textures/steve.png"));
}

}  // namespace
}  // namespace pelterra

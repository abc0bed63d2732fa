/*
 * Follows a rename from the names offered to the user, through the preview, to the changed archive
 * or folder. nameCandidates and previewRename read an opened file through a RenameSource, which
 * FakeFile serves from memory. planZipRenames works on a list of entries and an indexed reader,
 * applyRenamesToZip on the bytes of a whole archive, and renamePackOnDisk on a real temporary
 * folder. Some rules recur in these steps: class files keep their paths while their strings
 * change, a name that is already taken is an error, and withPathsMarker limits the rename to
 * paths.
 */
#include "rename/plan.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "files/zip.h"
#include "opening/size_caps.h"
#include "platform/clock.h"
#include "rename/class_builder.h"

namespace pelterra {
namespace {

using test::ClassBuilder;
namespace fs = std::filesystem;

// An opened file held as a map of entries; entries named in `unreadable`
// fail to read.
struct FakeFile {
  // A vector rather than a map, so the order is kept; the preview's samples are expected in this
  // order.
  std::vector<std::pair<std::string, std::string>> entries;
  std::vector<std::string> unreadable;
  bool pack = false;
  std::vector<std::string> packFiles;

  // The read function captures `this`, so the source must not outlive the FakeFile. Calls such as
  // `previewRename(wolfJar().source(), ...)` work because the temporary lives until the end of the
  // full expression.
  RenameSource source() const {
    RenameSource s;
    for (const auto& [path, bytes] : entries) s.entries.push_back(path);
    s.read = [this](std::string_view path) -> Result<std::string> {
      // An unreadable entry is still listed in `entries`; only reading it fails.
      if (std::ranges::find(unreadable, path) != unreadable.end()) return fail("cannot read " + std::string(path));
      for (const auto& [p, bytes] : entries)
        if (p == path) return bytes;
      return fail("unknown entry " + std::string(path));
    };
    s.pack = pack;
    s.packFiles = packFiles;
    return s;
  }
};

std::vector<std::string> names(const std::vector<NameCandidate>& candidates) {
  std::vector<std::string> out;
  for (const auto& c : candidates) out.push_back(c.name);
  return out;
}

TEST(NameCandidates, OwnIdFirstThenByCodeUses) {
  FakeFile jar{{
      {"assets/mymod/textures/entity/wolf_king_2.png", "png"},
      {"assets/mymod/textures/entity/crown.png", "png"},
      {"com/example/mymod/WolfKing.class",
       ClassBuilder().utf8("mymod:wolf").utf8("wolf").utf8("wolf.howl").utf8("crown_item").build()},
      // Text files do not make a name worth offering.
      {"assets/mymod/lang/en_us.json", R"({"entity.mymod.king": "King"})"},
  }};
  // The two textures are given in different forms, `mymod:textures/...` and
  // `assets/mymod/textures/...`, and both yield a name. The number at the end of `wolf_king_2` is
  // dropped, which makes it a repeat of the model's id.
  CandidateModel model{"wolf_king",
                       {"mymod:textures/entity/wolf_king_2.png", "assets/mymod/textures/entity/crown.png"}};
  auto candidates = nameCandidates(jar.source(), model);
  // Raw list: wolf_king, wolf, king, wolf_king, crown. "_" is a boundary, so
  // wolf and king are tokens of the path wolf_king_2.png too.
  ASSERT_EQ(names(candidates), (std::vector<std::string>{"wolf_king", "wolf", "crown", "king"}));
  // The model's own id leads although no code uses it; the others follow by code uses, 3, 1 and 0.
  EXPECT_EQ(candidates[0].code, 0);
  EXPECT_EQ(candidates[0].files, 1);
  // The three uses are `mymod:wolf`, `wolf` and `wolf.howl`. `crown_item` gives crown its one.
  EXPECT_EQ(candidates[1].code, 3);
  EXPECT_EQ(candidates[1].files, 1);
  EXPECT_EQ(candidates[2].code, 1);
  EXPECT_EQ(candidates[2].files, 1);
  EXPECT_EQ(candidates[3].code, 0);
  EXPECT_EQ(candidates[3].files, 1);
}

TEST(NameCandidates, DropsCommonWordsAndUnusedNames) {
  // Broken.class holds howler before the constant with the unknown tag 2, so uses found ahead of
  // the error must be dropped as well.
  FakeFile jar{{
      {"assets/mymod/textures/entity/dark_wolf.png", "png"},
      {"assets/mymod/lang/en_us.json", R"({"entity.mymod.howler": "Howler"})"},
      {"com/example/Broken.class", ClassBuilder().utf8("howler").constant(2, 0).build()},
      {"com/example/Unreadable.class", ClassBuilder().utf8("howler").build()},
  }};
  jar.unreadable = {"com/example/Unreadable.class"};
  CandidateModel model{"dark_wolf", {"x/howler.png", "x/Bad-Name.png", "x/a.png", "x/dark.png"}};
  auto candidates = nameCandidates(jar.source(), model);
  // dark is common; howler occurs only in text, a broken and an unreadable class.
  EXPECT_EQ(names(candidates), (std::vector<std::string>{"dark_wolf", "wolf"}));

  // The id itself gets no exception: a name that occurs nowhere is not offered, and the list may
  // be empty.
  CandidateModel unused{"bear", {}};
  EXPECT_TRUE(nameCandidates(jar.source(), unused).empty());
}

TEST(NameCandidates, OwnIdIsFirstOnlyWhenItOccurs) {
  // Only king, a part of the id, occurs here. The full id and wolf are dropped, so the first
  // candidate need not be the model's id.
  FakeFile jar{{{"com/example/A.class", ClassBuilder().utf8("mymod:king").build()}}};
  CandidateModel model{"wolf_king", {}};
  auto candidates = nameCandidates(jar.source(), model);
  EXPECT_EQ(names(candidates), (std::vector<std::string>{"king"}));
}

TEST(NameCandidates, PackModelUsesItsDisplayName) {
  FakeFile pack;
  pack.pack = true;
  pack.packFiles = {"frost_wolf/model.bbs.json", "frost_wolf/skins/frost_wolf.png", "other/model.bbs.json"};
  pack.entries = {{"frost_wolf/skins/frost_wolf.png", "png"}};
  // The display name is put in lower case and split at spaces, and the double space adds no empty
  // name.
  CandidateModel model{"frost_wolf", {"frost_wolf/skins/frost_wolf_1.png"}, "Frost Wolf  The-Great"};
  auto candidates = nameCandidates(pack.source(), model);
  // From the display name: frost, wolf and the-great (not a name); then the
  // texture's name frost_wolf, which is the model's id.
  ASSERT_EQ(names(candidates), (std::vector<std::string>{"frost_wolf", "frost", "wolf"}));
  // Two pack files plus one entry.
  EXPECT_EQ(candidates[0].files, 3);
}

TEST(NameCandidates, Json) {
  // An empty list is written as null, not as [], so whoever reads this JSON has to accept both.
  EXPECT_EQ(candidatesJson({}).dump(), R"({"candidates":null})");
  EXPECT_EQ(candidatesJson({{"wolf", 3, 1}}).dump(), R"({"candidates":[{"code":3,"files":1,"name":"wolf"}]})");
}

// The manifest and the image's bytes also contain "wolf" but must add nothing to the counts. The
// path of `com/example/wolf/Util.class` must not count as a renamed file either.
FakeFile wolfJar() {
  return FakeFile{{
      {"META-INF/MANIFEST.MF", "Main-Class: wolf"},
      {"assets/mymod/textures/entity/wolf.png", "png wolf"},
      {"assets/mymod/lang/en_us.json", R"({"entity.mymod.wolf": "Wolf"})"},
      {"data/mymod/wolf/wolf.json", R"({"type": "mymod:wolf"})"},
      {"com/example/mymod/WolfEntity.class",
       ClassBuilder().utf8("com/example/mymod/WolfEntity").utf8("mymod:wolf").utf8("textures/entity/wolf.png").build()},
      {"com/example/wolf/Util.class", ClassBuilder().utf8("wolf").build()},
  }};
}

TEST(PreviewRename, JarCountsPathsCodeAndText) {
  auto report = previewRename(wolfJar().source(), Renames{{"wolf", "fox"}});
  ASSERT_TRUE(report) << report.error().text;
  // These are wolf.png and `data/mymod/wolf/wolf.json`; the second changes in two places but is
  // one file.
  EXPECT_EQ(report->files, 2);  // class files keep their paths
  // Two come from WolfEntity.class, `mymod:wolf` and the texture path, and one from Util.class.
  // The type name in WolfEntity.class is not counted.
  EXPECT_EQ(report->code, 3);
  // en_us.json: key and display name; wolf.json: its content only, however
  // many replacements its own path had.
  EXPECT_EQ(report->text, 3);
  // A sample shows just the last part of the path, so the folder that changes in
  // `data/mymod/wolf/wolf.json` does not appear.
  EXPECT_EQ(report->samples, (std::vector<std::string>{"wolf.png → fox.png", "wolf.json → fox.json"}));
  EXPECT_EQ(reportJson(*report).dump(),
            R"({"files":2,"code":3,"text":3,"samples":["wolf.png → fox.png","wolf.json → fox.json"]})");
}

TEST(PreviewRename, FolderEntriesShowTheirOwnNames) {
  FakeFile jar{{{"assets/mymod/textures/entity/wolf/", ""}, {"assets/mymod/textures/entity/wolf/wolf.png", "png"}}};
  auto report = previewRename(jar.source(), Renames{{"wolf", "fox"}});
  ASSERT_TRUE(report) << report.error().text;
  // The entry for a folder ends in "/", so its last part must be taken with the slash, or the
  // sample would be empty.
  EXPECT_EQ(report->samples, (std::vector<std::string>{"wolf/ → fox/", "wolf.png → fox.png"}));
}

TEST(PreviewRename, NothingToRename) {
  auto report = previewRename(wolfJar().source(), Renames{{"bear", "fox"}});
  ASSERT_TRUE(report);
  // Finding nothing is a success with zero counts, not an error. The samples are null here for the
  // same reason as the candidates above.
  EXPECT_EQ(reportJson(*report).dump(), R"({"files":0,"code":0,"text":0,"samples":null})");
}

TEST(PreviewRename, Errors) {
  FakeFile clash = wolfJar();
  // The jar's wolf.png would be renamed to exactly this path. The error names the path that is
  // taken, not the file that was to move.
  clash.entries.push_back({"assets/mymod/textures/entity/fox.png", "png"});
  auto report = previewRename(clash.source(), Renames{{"wolf", "fox"}});
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().text, "can't rename: assets/mymod/textures/entity/fox.png already exists");

  FakeFile broken = wolfJar();
  // A count of 9 promises slots 1 to 8, but the pool holds a single constant. The entry's path is
  // put in front of the error.
  broken.entries.push_back({"com/example/Bad.class", ClassBuilder().utf8("wolf").build("", 9)});
  report = previewRename(broken.source(), Renames{{"wolf", "fox"}});
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().text, "com/example/Bad.class: broken class file");

  // An entry that cannot be read is skipped.
  FakeFile unreadable = wolfJar();
  unreadable.unreadable = {"assets/mymod/lang/en_us.json"};
  report = previewRename(unreadable.source(), Renames{{"wolf", "fox"}});
  ASSERT_TRUE(report);
  // The language file held two of the three text replacements, so only the one in wolf.json is
  // left.
  EXPECT_EQ(report->text, 1);
}

TEST(PreviewRename, PackRenamesFilePathsOnly) {
  FakeFile pack;
  pack.pack = true;
  // This entry would count once as a path and once as text, but the preview of a pack looks at
  // packFiles alone.
  pack.entries = {{"wolf/model.json", "wolf"}};
  for (int i = 0; i < 8; ++i) pack.packFiles.push_back("wolf/skins/skin" + std::to_string(i) + ".png");
  pack.packFiles.push_back("bear/bear.png");
  auto report = previewRename(pack.source(), Renames{{"wolf", "fox"}}.withPathsMarker());
  ASSERT_TRUE(report) << report.error().text;
  EXPECT_EQ(report->files, 8);
  EXPECT_EQ(report->code, 0);
  EXPECT_EQ(report->text, 0);
  // Eight files change, yet only six samples are kept. For a pack each sample shows the whole
  // path, since the folder is often the part that changes.
  ASSERT_EQ(report->samples.size(), 6u);
  EXPECT_EQ(report->samples[0], "wolf/skins/skin0.png → fox/skins/skin0.png");

  // `wolf/skins/skin3.png` would move to this path, so the check for taken names covers packFiles
  // as well.
  pack.packFiles.push_back("fox/skins/skin3.png");
  report = previewRename(pack.source(), Renames{{"wolf", "fox"}}.withPathsMarker());
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().text, "can't rename: fox/skins/skin3.png already exists");
}

struct ZipFixture {
  // `entries` and `bytes` run in parallel: index i means the same file in both, so new files
  // should go in through add(), which extends the two together.
  std::vector<ZipEntryIn> entries;
  std::vector<std::string> bytes;
  // SIZE_MAX matches no index, so by default every entry can be read.
  std::size_t unreadable = SIZE_MAX;

  void add(std::string name, std::string data = "") {
    entries.push_back({std::move(name)});
    bytes.push_back(std::move(data));
  }
  // The function captures `this`, so the fixture must still exist when the plan is made.
  IndexedEntryReader reader() const {
    return [this](std::size_t i) -> Result<std::string> {
      if (i == unreadable) return fail("zip: checksum error in " + entries[i].name);
      return bytes.at(i);
    };
  }
};

TEST(PlanZipRenames, RenamesEntriesAndKeepsDirectoriesOnce) {
  ZipFixture zip;
  zip.add("assets/");
  zip.add("assets/wolf/");
  zip.add("assets/wolf/wolf.json", R"({"id": "mymod:wolf"})");
  zip.add("assets/fox/");  // the same name as the renamed wolf/ directory: written once
  zip.add("META-INF/MANIFEST.MF", "wolf");
  zip.add("com/example/wolf/A.class", ClassBuilder().utf8("wolf").build());
  auto plan = planZipRenames(zip.entries, zip.reader(), Renames{{"wolf", "fox"}});
  ASSERT_TRUE(plan) << plan.error().text;
  // Six entries go in and five come out. `source` remains the index in the input list, so it jumps
  // from 2 to 4 where the second `assets/fox/` was left out; the first entry with a directory's
  // name is the one that stays.
  ASSERT_EQ(plan->size(), 5u);
  const struct {
    std::size_t source;
    const char* name;
    bool directory;
  } want[] = {
      {0, "assets/", true},
      {1, "assets/fox/", true},
      {2, "assets/fox/fox.json", false},
      {4, "META-INF/MANIFEST.MF", false},
      {5, "com/example/wolf/A.class", false},
  };
  for (std::size_t i = 0; i < plan->size(); ++i) {
    EXPECT_EQ((*plan)[i].source, want[i].source) << i;
    EXPECT_EQ((*plan)[i].name, want[i].name) << i;
    EXPECT_EQ((*plan)[i].directory, want[i].directory) << i;
  }
  EXPECT_EQ((*plan)[2].bytes, R"({"id": "mymod:fox"})");
  EXPECT_EQ((*plan)[3].bytes, "wolf");
  // The string inside the class changes although the entry's path, which has "wolf" as a folder,
  // stays the same.
  EXPECT_EQ((*plan)[4].bytes, ClassBuilder().utf8("fox").build());
  EXPECT_TRUE((*plan)[0].bytes.empty());
}

TEST(PlanZipRenames, PathsMarkerLeavesContentsAlone) {
  ZipFixture zip;
  zip.add("wolf/model.bbs.json", "wolf");
  auto plan = planZipRenames(zip.entries, zip.reader(), Renames{{"wolf", "fox"}}.withPathsMarker());
  ASSERT_TRUE(plan);
  EXPECT_EQ((*plan)[0].name, "fox/model.bbs.json");
  // Without the marker a JSON file is rewritten, as in the test above.
  EXPECT_EQ((*plan)[0].bytes, "wolf");
}

TEST(PlanZipRenames, Errors) {
  ZipFixture clash;
  // Two directories of the same name are merged, but two files are not, since one would replace
  // the other.
  clash.add("textures/fox.png", "a");
  clash.add("textures/wolf.png", "b");
  auto plan = planZipRenames(clash.entries, clash.reader(), Renames{{"wolf", "fox"}});
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().text, "can't rename: two files would be called textures/fox.png");

  ZipFixture unreadable;
  unreadable.add("a.json", "{}");
  // A read error ends the plan even though this file has nothing to rename, whereas the preview
  // skips an entry it cannot read.
  unreadable.unreadable = 0;
  plan = planZipRenames(unreadable.entries, unreadable.reader(), Renames{{"wolf", "fox"}});
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().text, "zip: checksum error in a.json");

  ZipFixture badClass;
  badClass.add("A.class", ClassBuilder().constant(99, 0).build());
  plan = planZipRenames(badClass.entries, badClass.reader(), Renames{{"wolf", "fox"}});
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().text, "A.class: unknown constant tag 99");
}

// --- The plan written out as an archive. ---

// An archive whose entries carry old times, comments, attributes and extra
// fields, so that what is kept and what is replaced shows.
std::string oldArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip::Writer w;
  for (const auto& [name, data] : entries) {
    zip::FileHeader h;
    h.name = name;
    // Directories are stored and files deflated, which the checks on the written archive rely on.
    h.method = name.ends_with("/") ? zip::kStore : zip::kDeflate;
    h.comment = "about " + name;
    h.externalAttr = 0x81a40000;  // -rw-r--r--
    h.versionMadeBy = 0x031e;
    h.flags = zip::kFlagUtf8;
    auto t = zip::dosTime(2001, 2, 3, 4, 5, 6);
    h.modTime = t.time;
    h.modDate = t.date;
    h.modified = 981173106;  // the same moment in UTC
    EXPECT_TRUE(w.add(h, data));
  }
  auto bytes = w.finish();
  EXPECT_TRUE(bytes);
  return *bytes;
}

// Whole seconds, rounded down, the same unit as the time stamp in an archive, so the two can be
// compared directly.
std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST(ApplyRenamesToZip, WritesThePlanAndKeepsHeaderFields) {
  const std::string wolfClass = ClassBuilder().utf8("mymod:wolf").utf8("com/example/wolf/Wolf").build();
  std::string archive = oldArchive({
      {"assets/", ""},
      {"assets/wolf/", ""},
      {"assets/wolf/wolf.json", R"({"id": "mymod:wolf"})"},
      {"assets/fox/", ""},
      {"assets/wolf/wolf.png", "png bytes"},
      {"META-INF/MANIFEST.MF", "wolf"},
      {"com/example/wolf/Wolf.class", wolfClass},
  });
  // The new time stamp is taken during the call, so it has to lie between these two readings, both
  // ends included.
  std::int64_t before = unixNow();
  auto renamed = applyRenamesToZip(archive, Renames{{"wolf", "fox"}});
  std::int64_t after = unixNow();
  ASSERT_TRUE(renamed) << renamed.error().text;

  auto reader = zip::Reader::open(std::make_shared<const std::string>(*renamed));
  ASSERT_TRUE(reader) << reader.error().text;
  const auto& e = reader->entries();
  const std::vector<std::string> want = {"assets/",
                                         "assets/fox/",
                                         "assets/fox/fox.json",
                                         "assets/fox/fox.png",
                                         "META-INF/MANIFEST.MF",
                                         "com/example/wolf/Wolf.class"};
  ASSERT_EQ(e.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(e[i].name, want[i]) << i;

  // ASSERT macros return without a value and cannot be used in a lambda that returns a string. A
  // failed read is therefore reported by EXPECT and gives an empty text.
  auto read = [&](std::size_t i) {
    auto bytes = reader->read(e[i]);
    EXPECT_TRUE(bytes) << e[i].name;
    return bytes ? *bytes : std::string();
  };
  EXPECT_EQ(read(2), R"({"id": "mymod:fox"})");
  EXPECT_EQ(read(3), "png bytes");
  EXPECT_EQ(read(4), "wolf");
  EXPECT_EQ(read(5), ClassBuilder().utf8("mymod:fox").utf8("com/example/wolf/Wolf").build());

  for (std::size_t i = 0; i < e.size(); ++i) {
    SCOPED_TRACE(e[i].name);
    // Kept from the old headers: the first of each directory name's entries.
    std::string oldName = i == 1   ? "assets/wolf/"
                          : i == 2 ? "assets/wolf/wolf.json"
                          : i == 3 ? "assets/wolf/wolf.png"
                                   : want[i];
    EXPECT_EQ(e[i].comment, "about " + oldName);
    EXPECT_EQ(e[i].externalAttr, 0x81a40000u);
    EXPECT_EQ(e[i].versionMadeBy, 0x031e);
    // With this flag clear, the sizes and checksum stand in the header before the data rather than
    // in a record after it.
    EXPECT_EQ(e[i].flags & zip::kFlagDataDescriptor, 0);
    EXPECT_NE(e[i].flags & zip::kFlagUtf8, 0);
    if (e[i].isDir()) {
      EXPECT_EQ(e[i].method, zip::kStore);
      EXPECT_EQ(e[i].compressedSize, 0u);
      EXPECT_EQ(e[i].crc32, 0u);
      // The directory's own time stays.
      EXPECT_EQ(zip::extendedModTime(e[i].extra), 981173106);
      EXPECT_EQ(e[i].modDate, zip::dosTime(2001, 2, 3, 4, 5, 6).date);
      continue;
    }
    EXPECT_EQ(e[i].method, zip::kDeflate);
    // The old extra field is gone; only the new time stamp is there.
    auto stamp = zip::extendedModTime(e[i].extra);
    ASSERT_TRUE(stamp);
    EXPECT_GE(*stamp, before);
    EXPECT_LE(*stamp, after);
    // One extended time stamp field takes 9 bytes: two for the id, two for the size, one for the
    // flags and four for the time. Any field carried over would make it longer.
    EXPECT_EQ(e[i].extra.size(), 9u);
    // DOS fields hold local time without a zone, so the stamp is converted first. Both sides start
    // from the same stamp, and the check does not depend on when it runs.
    auto local = platform::localTime(*stamp);
    auto dos = zip::dosTime(local.year, local.month, local.day, local.hour, local.minute, local.second);
    EXPECT_EQ(e[i].modDate, dos.date);
    EXPECT_EQ(e[i].modTime, dos.time);
  }
}

TEST(ApplyRenamesToZip, PathsMarkerRenamesPathsOnly) {
  std::string archive = oldArchive({{"wolf/", ""}, {"wolf/model.bbs.json", R"({"name": "wolf"})"}});
  auto renamed = applyRenamesToZip(archive, Renames{{"wolf", "fox"}}.withPathsMarker());
  ASSERT_TRUE(renamed) << renamed.error().text;
  auto reader = zip::Reader::open(std::make_shared<const std::string>(*renamed));
  ASSERT_TRUE(reader);
  ASSERT_EQ(reader->entries().size(), 2u);
  EXPECT_EQ(reader->entries()[0].name, "fox/");
  EXPECT_EQ(reader->entries()[1].name, "fox/model.bbs.json");
  EXPECT_EQ(*reader->read(reader->entries()[1]), R"({"name": "wolf"})");
}

TEST(ApplyRenamesToZip, ErrorsGiveNoArchive) {
  auto clash =
      applyRenamesToZip(oldArchive({{"textures/fox.png", "a"}, {"textures/wolf.png", "b"}}), Renames{{"wolf", "fox"}});
  ASSERT_FALSE(clash);
  EXPECT_EQ(clash.error().text, "can't rename: two files would be called textures/fox.png");

  auto badClass =
      applyRenamesToZip(oldArchive({{"A.class", ClassBuilder().constant(2, 4).build()}}), Renames{{"wolf", "fox"}});
  ASSERT_FALSE(badClass);
  EXPECT_EQ(badClass.error().text, "A.class: unknown constant tag 2");

  // A stored entry whose bytes were damaged after its checksum was taken.
  zip::Writer w;
  zip::FileHeader h;
  h.name = "a.txt";
  h.method = zip::kStore;
  ASSERT_TRUE(w.add(h, "wolf"));
  std::string damaged = *w.finish();
  // The entry is stored, so its text stands in the archive as it is, and the name `a.txt` does not
  // contain it. Changing one letter leaves the recorded checksum wrong while the archive's
  // structure stays whole.
  damaged[damaged.find("wolf")] = 'W';
  auto unreadable = applyRenamesToZip(damaged, Renames{{"wolf", "fox"}});
  ASSERT_FALSE(unreadable);
  EXPECT_NE(unreadable.error().text.find("a.txt"), std::string::npos) << unreadable.error().text;

  EXPECT_FALSE(applyRenamesToZip(std::string("not a zip"), Renames{{"wolf", "fox"}}));
}

// An archive of small deflated files and one stored file that claims
// `declared` bytes but holds four: a reader that inflated it would fail.
std::string archiveClaiming(const std::string& name, std::uint64_t declared) {
  zip::Writer w;
  zip::FileHeader small;
  small.name = "assets/wolf/wolf.json";
  EXPECT_TRUE(w.add(small, R"({"id": "mymod:wolf"})"));
  zip::FileHeader big;
  big.name = name;
  big.method = zip::kStore;
  // This matches the four bytes really written, so the next header is found where it should be.
  // Only the uncompressed size is untrue.
  big.compressedSize = 4;
  big.uncompressedSize = declared;
  EXPECT_TRUE(w.addRaw(big, "wolf", ""));
  return *w.finish();
}

TEST(ApplyRenamesToZip, LargeEntriesAreNeverInflated) {
  // An entry over the limit fails the rename only if its contents would have to be rewritten, as
  // with JSON and class files; others are copied without being unpacked. The messages round up, so
  // 32 MiB and one byte reads as 33 MiB. The 4 GiB case also has a size that does not fit a 32-bit
  // field. META-INF/wolf.bin keeps its path, like the manifest.
  struct Case {
    std::string name;
    std::uint64_t declared;
    std::string renamed;  // where it is copied as stored; empty when the rename fails
    std::string error;
  } cases[] = {
      {"assets/wolf/wolf.ogg", kRenameTextCap + 1, "assets/fox/fox.ogg", ""},
      {"META-INF/wolf.bin", 4ull << 30, "META-INF/wolf.bin", ""},
      {"assets/wolf/big.json", kRenameTextCap + 1, "",
       "can't rename: assets/wolf/big.json is too large to rewrite (33 MiB, over 32 MiB)"},
      {"com/example/Wolf.class", kClassCap + 1, "",
       "can't rename: com/example/Wolf.class is too large to rewrite (17 MiB, over 16 MiB)"},
  };
  for (const Case& c : cases) {
    auto renamed = applyRenamesToZip(archiveClaiming(c.name, c.declared), Renames{{"wolf", "fox"}});
    if (!c.error.empty()) {
      ASSERT_FALSE(renamed) << c.name;
      EXPECT_EQ(renamed.error().text, c.error);
      continue;
    }
    ASSERT_TRUE(renamed) << c.name << ": " << renamed.error().text;
    auto reader = zip::Reader::open(std::make_shared<const std::string>(*renamed));
    ASSERT_TRUE(reader) << reader.error().text;
    const auto& e = reader->entries();
    ASSERT_EQ(e.size(), 2u) << c.name;
    // The small file beside the large one is still rewritten, so copying applies to single entries
    // and not to the whole archive.
    EXPECT_EQ(*reader->read(e[0]), R"({"id": "mymod:fox"})");
    EXPECT_EQ(e[1].name, c.renamed);
    EXPECT_EQ(e[1].method, zip::kStore);
    EXPECT_EQ(e[1].uncompressedSize, c.declared);
    // raw() returns the bytes as they lie in the archive; read() would fail here, since four bytes
    // cannot fill the declared size.
    EXPECT_EQ(reader->raw(e[1])->data, "wolf");
  }
}

// --- Renaming a model folder on disk. ---

class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    fs::path p = fs::temp_directory_path() / ("pelterra-pack-" + std::to_string(rd()) + std::to_string(rd()));
    // create_directory returns false if the folder already exists. path_ then stays empty, and the
    // destructor will not delete a folder that this object did not make.
    if (fs::create_directory(p)) path_ = p;
  }
  ~TempFolder() {
    std::error_code ec;
    // The form with an error code does not throw on a file system error, which matters because an
    // exception leaving a destructor would end the program.
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  std::string path() const { return path_.string(); }
  void add(const std::string& relative, const std::string& bytes = "x") {
    fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before a test tries to move it.
    std::ofstream(file, std::ios::binary) << bytes;
  }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(path_))
      if (e.is_regular_file()) out.push_back(fs::relative(e.path(), path_).generic_string());
    // Directory iteration has no fixed order, so the list is sorted before it is compared.
    // generic_string() gives "/" on Windows too.
    std::ranges::sort(out);
    return out;
  }

 private:
  fs::path path_;
};

TEST(RenamePackOnDisk, RenamesTheOutermostChangingPartOnce) {
  TempFolder dir;
  dir.add("wolf/model.bbs.json", "{\"wolf\": 1}");
  dir.add("wolf/skins/wolf.png");
  dir.add("models/wolf_pack/a.png");
  dir.add("models/wolf_pack/b.png");
  dir.add("bear/bear.png");
  // For `wolf/skins/wolf.png` the outermost changing part is the folder `wolf`, so the file keeps
  // its name inside `fox`. The two files under `models/wolf_pack` lead to the same folder rename;
  // a second attempt would fail, because the old folder is gone after the first.
  ASSERT_TRUE(renamePackOnDisk(dir.path(), dir.files(), Renames{{"wolf", "fox"}}));
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"bear/bear.png", "fox/model.bbs.json", "fox/skins/wolf.png",
                                                   "models/fox_pack/a.png", "models/fox_pack/b.png"}));
  // The contents stay as they were even though these Renames carry no paths marker.
  std::ifstream in(fs::path(dir.path()) / "fox/model.bbs.json");
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "{\"wolf\": 1}");
}

TEST(RenamePackOnDisk, FileNamesToo) {
  TempFolder dir;
  dir.add("skins/wolf.png");
  // No folder on this path changes, so the file's own name is the outermost changing part.
  ASSERT_TRUE(renamePackOnDisk(dir.path(), dir.files(), Renames{{"wolf", "fox"}}.withPathsMarker()));
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"skins/fox.png"}));
}

TEST(RenamePackOnDisk, RefusesToReplaceWhatExists) {
  TempFolder dir;
  dir.add("wolf/model.bbs.json");
  dir.add("fox/model.bbs.json", "keep");
  auto status = renamePackOnDisk(dir.path(), dir.files(), Renames{{"wolf", "fox"}});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text, "can't rename: fox already exists");
  // The refusal comes before anything has moved, so both folders are still there.
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"fox/model.bbs.json", "wolf/model.bbs.json"}));

  // An empty folder counts as existing too: renaming onto it would merge.
  TempFolder empty;
  empty.add("a/wolf/x.png");
  // files() lists regular files only, so this folder is not in the list passed in. It can be
  // noticed only by looking at the disk.
  fs::create_directories(fs::path(empty.path()) / "a/fox");
  status = renamePackOnDisk(empty.path(), empty.files(), Renames{{"wolf", "fox"}});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text, "can't rename: a/fox already exists");
}

TEST(RenamePackOnDisk, SystemErrorsAndUnsafePaths) {
  TempFolder dir;
  // The list names a file that was never created, so the plan is sound but the rename on disk
  // fails, and that error is passed on.
  auto status = renamePackOnDisk(dir.path(), std::vector<std::string>{"wolf/missing.png"}, Renames{{"wolf", "fox"}});
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().text.starts_with("rename ")) << status.error().text;

  // The message shows the path as far as the part that changes, `../wolf`, not the whole file
  // path. The ".." would lead out of the pack's folder.
  status = renamePackOnDisk(dir.path(), std::vector<std::string>{"../wolf/x.png"}, Renames{{"wolf", "fox"}});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text, "can't rename: unsafe path \"../wolf\"");
}

}  // namespace
}  // namespace pelterra

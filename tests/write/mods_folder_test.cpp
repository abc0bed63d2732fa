/*
 * Matches mod jars by the ids their metadata declares, and sets other copies of an installed mod
 * aside. declaredModIds collects the ids from a jar's loader metadata; moveAsideOtherCopies takes
 * the installed jar's path, renames the jars beside it that share an id, and returns each move as
 * a from and to path. Jars are built in memory and written to a temporary folder, then both the
 * returned names and the bytes on disk are compared. The time is passed in, which makes the
 * stamped names predictable.
 */
#include "write/mods_folder.h"

#include <gtest/gtest.h>

#include <memory>

#include "files/helpers.h"
#include "files/zip.h"
#include "opening/size_caps.h"
#include "write/rebuild.h"

namespace pelterra {
namespace {

namespace fs = std::filesystem;
using testing::makeZip;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

using Ids = std::set<std::string>;

// A zip that does not open also yields no ids, so the EXPECT is what tells it apart in the rows
// that want an empty set.
Ids idsOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  auto r = zip::Reader::open(std::make_shared<const std::string>(makeZip(entries)));
  EXPECT_TRUE(r);
  return r ? declaredModIds(*r) : Ids{};
}

// The raw string needs its own delimiter because the text contains )" after "[47,", which would
// end a plain one. The second mods table follows a dependency table, so the reader must resume
// collecting after skipping "forge"; its key is also indented, with blanks around the equals sign.
const char* const kForgeToml = R"toml(modLoader="javafml"
loaderVersion="[47,)"
[[mods]]
modId="coolmod"
version="5.8.0"
[[dependencies.coolmod]]
    modId="forge"
    mandatory=true
[[mods]]
  modId = "coolmod_api"
)toml";

TEST(DeclaredModIds, EveryLoaderFormat) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
    Ids want;
  };
  // Unreadable or missing metadata gives an empty set, not an error. The over-cap and nested rows
  // are well-formed JSON with a good id, so an empty result there comes from the limit alone: 500
  // nested arrays are still read, 600 are not.
  const Case cases[] = {
      {"forge, dependencies left out", {{"META-INF/mods.toml", kForgeToml}}, {"coolmod", "coolmod_api"}},
      {"neoforge", {{"META-INF/neoforge.mods.toml", "[[mods]]\nmodId=\"coolmod\"\n"}}, {"coolmod"}},
      {"fabric", {{"fabric.mod.json", R"({"schemaVersion":1,"id":"coolmod","depends":{"fabric":"*"}})"}}, {"coolmod"}},
      {"quilt", {{"quilt.mod.json", R"({"schema_version":1,"quilt_loader":{"id":"coolmod"}})"}}, {"coolmod"}},
      {"several at once",
       {{"META-INF/mods.toml", "[[mods]]\nmodId=\"a\"\n"}, {"fabric.mod.json", R"({"id":"b"})"}},
       {"a", "b"}},
      {"no table of mods", {{"META-INF/mods.toml", "modId=\"loose\"\n[[dependencies.x]]\nmodId=\"forge\"\n"}}, {}},
      {"broken json", {{"fabric.mod.json", "{\"id\":"}, {"quilt.mod.json", "[]"}}, {}},
      {"no metadata", {{"assets/x/textures/a.png", "png"}}, {}},
      // Never inflated: it could hold gigabytes.
      {"metadata over the cap", {{"fabric.mod.json", R"({"id":"coolmod")" + std::string(kMetadataCap, ' ') + "}"}}, {}},
      {"nested too deep",
       {{"fabric.mod.json", R"({"id":"coolmod","x":)" + std::string(600, '[') + std::string(600, ']') + "}"}},
       {}},
      {"nested within the limit",
       {{"fabric.mod.json", R"({"id":"coolmod","x":)" + std::string(500, '[') + std::string(500, ']') + "}"}},
       {"coolmod"}},
  };
  for (const Case& c : cases) EXPECT_EQ(idsOf(c.entries), c.want) << c.what;
}

std::string jarOf(const char* metadataPath, const std::string& metadata) {
  return makeZip({{metadataPath, metadata}, {"assets/x/textures/a.png", "png"}});
}

// Four copies move and the rest stay. A copy has to be a regular file ending in .jar, in either
// case, that opens as a zip and shares at least one id with the installed jar.
TEST(MoveAsideOtherCopies, OtherJarsOfTheSameModGoAsideOthersStay) {
  TempDir dir;
  const fs::path mods = dir / "mods";
  const std::string installed = jarOf("META-INF/mods.toml", "[[mods]]\nmodId=\"coolmod\"\n");
  // Declares coolmod and coolmod_api while the installed jar has just coolmod; one id in common is
  // enough.
  const std::string forgeOld = jarOf("META-INF/mods.toml", kForgeToml);
  const std::string neoOld = jarOf("META-INF/neoforge.mods.toml", "[[mods]]\nmodId=\"coolmod\"\n");
  const std::string fabricOld = jarOf("fabric.mod.json", R"({"id":"coolmod"})");
  const std::string quiltOld = jarOf("QUILT.MOD.JSON", "{}");  // names are exact: not metadata
  const std::string quiltSame = jarOf("quilt.mod.json", R"({"quilt_loader":{"id":"coolmod"}})");
  // Names coolmod only as a dependency. Such a mod needs coolmod and must stay where it is.
  const std::string otherMod = jarOf("META-INF/mods.toml",
                                     "[[mods]]\nmodId=\"othermod\"\n"
                                     "[[dependencies.othermod]]\nmodId=\"coolmod\"\n");
  writeFile(mods / "coolmod.jar", installed);
  writeFile(mods / "coolmod-forge-1.20.1-5.8.0.jar", forgeOld);
  writeFile(mods / "coolmod-neoforge.JAR", neoOld);
  writeFile(mods / "coolmod-fabric.jar", fabricOld);
  writeFile(mods / "coolmod-quilt.jar", quiltSame);
  writeFile(mods / "unrelated.jar", quiltOld);
  writeFile(mods / "othermod.jar", otherMod);
  // A jar that cannot be read is passed over; it must not make the whole call fail.
  writeFile(mods / "notazip.jar", "not a zip");
  writeFile(mods / "coolmod-copy.zip", forgeOld);  // not a jar: the loader does not read it
  fs::create_directories(mods / "folder.jar");
  // An earlier copy already moved aside is never replaced.
  writeFile(mods / "coolmod-fabric.jar.disabled", "earlier");

  // The installed jar shares its id with itself, so it has to be left out by its path.
  auto moved = moveAsideOtherCopies((mods / "coolmod.jar").string(), 1718454125);
  ASSERT_TRUE(moved) << moved.error().text;
  const std::string stamp = backupStamp(1718454125);
  std::vector<std::pair<std::string, std::string>> got;
  for (const MovedJar& m : *moved)
    got.emplace_back(fs::path(m.from).filename().string(), fs::path(m.to).filename().string());
  // Sorted by file name. Plain ".disabled" is tried first; the fabric copy finds that name taken
  // by the earlier file and gets the stamp in between.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"coolmod-fabric.jar", "coolmod-fabric.jar." + stamp + ".disabled"},
                     {"coolmod-forge-1.20.1-5.8.0.jar", "coolmod-forge-1.20.1-5.8.0.jar.disabled"},
                     {"coolmod-neoforge.JAR", "coolmod-neoforge.JAR.disabled"},
                     {"coolmod-quilt.jar", "coolmod-quilt.jar.disabled"}}));
  // Moved, never changed; everything else as it was.
  EXPECT_EQ(readFile(mods / "coolmod-forge-1.20.1-5.8.0.jar.disabled"), forgeOld);
  EXPECT_EQ(readFile(mods / ("coolmod-fabric.jar." + stamp + ".disabled")), fabricOld);
  EXPECT_EQ(readFile(mods / "coolmod-fabric.jar.disabled"), "earlier");
  EXPECT_EQ(readFile(mods / "coolmod-neoforge.JAR.disabled"), neoOld);
  EXPECT_EQ(readFile(mods / "coolmod.jar"), installed);
  EXPECT_EQ(readFile(mods / "othermod.jar"), otherMod);
  EXPECT_EQ(readFile(mods / "unrelated.jar"), quiltOld);
  EXPECT_EQ(readFile(mods / "notazip.jar"), "not a zip");
  EXPECT_EQ(readFile(mods / "coolmod-copy.zip"), forgeOld);
  EXPECT_TRUE(fs::is_directory(mods / "folder.jar"));
  EXPECT_FALSE(fs::exists(mods / "coolmod-forge-1.20.1-5.8.0.jar"));

  // A second install finds nothing more to move; the third copy aside of one
  // name in one second gets a number.
  auto again = moveAsideOtherCopies((mods / "coolmod.jar").string(), 1718454125);
  ASSERT_TRUE(again);
  // The moved files end in .disabled, no longer in .jar, and so are not considered again.
  EXPECT_TRUE(again->empty());
  // By now both "coolmod-fabric.jar.disabled" and the stamped name exist. The call uses the same
  // time again so that the stamp collides too and "-2" is needed.
  writeFile(mods / "coolmod-fabric.jar", fabricOld);
  auto third = moveAsideOtherCopies((mods / "coolmod.jar").string(), 1718454125);
  ASSERT_TRUE(third);
  ASSERT_EQ(third->size(), 1u);
  EXPECT_EQ(fs::path((*third)[0].to).filename(), "coolmod-fabric.jar." + stamp + "-2.disabled");
}

// With no id to compare there is nothing to match, which is a success with an empty list. The
// other jar's id is the empty string, which must not count as a match for a jar that has none.
TEST(MoveAsideOtherCopies, AJarWithoutAModIdMovesNothing) {
  TempDir dir;
  writeFile(dir / "plain.jar", makeZip({{"a.txt", "a"}}));
  writeFile(dir / "other.jar", jarOf("fabric.mod.json", R"({"id":""})"));
  auto moved = moveAsideOtherCopies((dir / "plain.jar").string(), 0);
  ASSERT_TRUE(moved);
  EXPECT_TRUE(moved->empty());
  EXPECT_TRUE(fs::exists(dir / "other.jar"));
  // A missing installed jar is an error, unlike one without metadata.
  auto missing = moveAsideOtherCopies((dir / "gone.jar").string(), 0);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().text.starts_with("open ")) << missing.error().text;
}

}  // namespace
}  // namespace pelterra

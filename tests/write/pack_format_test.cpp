// The pack format a reskin pack declares, from the Minecraft versions each
// of the four metadata formats can declare.
#include "write/pack_format.h"

#include <gtest/gtest.h>

#include <map>

namespace pelterra {
namespace {

using nlohmann::ordered_json;

// A mod that holds just `files`.
MetaReader reader(std::map<std::string, std::string> files) {
  // The lambda owns the map, so the reader stays valid after the argument is gone. A path not in
  // the map is an error result, as for a file absent from a mod; the key is copied because the map
  // looks up std::string, not string_view.
  return [files = std::move(files)](std::string_view path) -> Result<std::string> {
    auto it = files.find(std::string(path));
    if (it == files.end()) return fail("not found: " + std::string(path));
    return it->second;
  };
}

// The forge dependency comes first and has a versionRange of its own, so taking the first range
// found would be wrong. The comment after the second header and the keys around the range check
// that the table is read by key and not by position.
std::string forgeToml(const std::string& range) {
  return "modLoader=\"javafml\"\n[[mods]]\nmodId=\"demo\"\n"
         "[[dependencies.demo]]\n    modId=\"forge\"\n    versionRange=\"[47,)\"\n"
         "[[dependencies.demo]] # the game\n    modId=\"minecraft\"\n    mandatory=true\n    versionRange=\"" +
         range + "\"\n    ordering=\"NONE\"\n";
}

struct Case {
  const char* name;
  std::map<std::string, std::string> files;
  // In every row packFormat equals minFormat: the pack declares the format of the oldest version
  // covered, and maxFormat tells how far the range reaches.
  int packFormat, minFormat, maxFormat;
  bool note;  // the newest format was used, with a note
};

// An exclusive end drops its version: "[1.20.1,1.21)" stops at 32, as 1.21 itself would bring 34,
// and "(1.20.1,1.20.3)" leaves 1.20.2 alone, 18. A union counts from its lowest to its highest
// version, so "[1.16.5],[1.18,1.18.2]" gives 6 to 8 with the gap ignored. A range without an upper
// end runs to the newest format, 69, and so does one that merely reaches into its versions.
TEST(PackFormat, ChosenFromTheDeclaredMinecraftVersions) {
  const Case cases[] = {
      {"forge range", {{"META-INF/mods.toml", forgeToml("[1.20.1,1.21)")}}, 15, 15, 32, false},
      {"forge one version", {{"META-INF/mods.toml", forgeToml("[1.19.2]")}}, 9, 9, 9, false},
      {"forge bare version", {{"META-INF/mods.toml", forgeToml("1.18.2")}}, 8, 8, 8, false},
      {"forge open upper end", {{"META-INF/mods.toml", forgeToml("[1.21.4,)")}}, 46, 46, 69, false},
      {"forge exclusive ends", {{"META-INF/mods.toml", forgeToml("(1.20.1,1.20.3)")}}, 18, 18, 18, false},
      {"forge union of ranges", {{"META-INF/mods.toml", forgeToml("[1.16.5],[1.18,1.18.2]")}}, 6, 6, 8, false},
      {"forge single quotes",
       {{"META-INF/mods.toml", "[[dependencies.demo]]\nmodId='minecraft'\nversionRange='[1.12.2]'\n"}},
       3,
       3,
       3,
       false},
      {"forge placeholder", {{"META-INF/mods.toml", forgeToml("${minecraft_version_range}")}}, 69, 69, 69, true},
      {"forge no minecraft dependency", {{"META-INF/mods.toml", "[[mods]]\nmodId=\"demo\"\n"}}, 69, 69, 69, true},
      {"neoforge wins over mods.toml",
       {{"META-INF/neoforge.mods.toml", forgeToml("[1.21,1.21.1]")}, {"META-INF/mods.toml", forgeToml("[1.20.1]")}},
       34,
       34,
       34,
       false},
      {"neoforge reaching past 65",
       {{"META-INF/neoforge.mods.toml", forgeToml("[1.21.8,1.21.10]")}},
       64,
       64,
       69,
       false},
      {"fabric >=", {{"fabric.mod.json", R"({"depends":{"minecraft":">=1.20.2"}})"}}, 18, 18, 69, false},
      {"fabric and", {{"fabric.mod.json", R"({"depends":{"minecraft":">=1.19 <1.19.3"}})"}}, 9, 9, 9, false},
      {"fabric tilde", {{"fabric.mod.json", R"({"depends":{"minecraft":"~1.20.3"}})"}}, 22, 22, 32, false},
      {"fabric wildcard", {{"fabric.mod.json", R"({"depends":{"minecraft":"1.17.x"}})"}}, 7, 7, 7, false},
      {"fabric list is any",
       {{"fabric.mod.json", R"({"depends":{"minecraft":["1.19.4","1.20.4"]}})"}},
       13,
       13,
       22,
       false},
      {"fabric star", {{"fabric.mod.json", R"({"depends":{"minecraft":"*"}})"}}, 69, 69, 69, true},
      {"fabric snapshot name", {{"fabric.mod.json", R"({"depends":{"minecraft":"23w31a"}})"}}, 69, 69, 69, true},
      {"fabric not json", {{"fabric.mod.json", "{"}}, 69, 69, 69, true},
      {"fabric newer than the table", {{"fabric.mod.json", R"({"depends":{"minecraft":">=26.1"}})"}}, 69, 69, 69, true},
      {"quilt object",
       {{"quilt.mod.json", R"({"quilt_loader":{"depends":[{"id":"minecraft","versions":">=1.20 <1.20.2"}]}})"}},
       15,
       15,
       15,
       false},
      {"quilt any",
       {{"quilt.mod.json",
         R"({"quilt_loader":{"depends":[{"id":"minecraft","versions":{"any":["1.18.2","1.21"]}}]}})"}},
       8,
       8,
       34,
       false},
      {"quilt list",
       {{"quilt.mod.json", R"({"quilt_loader":{"depends":["fabric",{"id":"minecraft","versions":["=1.20.5"]}]}})"}},
       32,
       32,
       32,
       false},
      {"quilt without minecraft", {{"quilt.mod.json", R"({"quilt_loader":{"depends":["fabric"]}})"}}, 69, 69, 69, true},
      {"nothing declared", {}, 69, 69, 69, true},
  };
  for (const Case& c : cases) {
    // The reader goes through declaredMinecraft, which finds the version text, and
    // choosePackFormat, which turns it into formats. Absent or unreadable metadata does not fail;
    // it ends in the newest format with a note.
    PackFormatChoice got = choosePackFormat(declaredMinecraft(reader(c.files)));
    EXPECT_EQ(got.packFormat, c.packFormat) << c.name;
    EXPECT_EQ(got.minFormat, c.minFormat) << c.name;
    EXPECT_EQ(got.maxFormat, c.maxFormat) << c.name;
    // Only the presence of a note is compared here; its wording is left to the next test.
    EXPECT_EQ(!got.note.empty(), c.note) << c.name << ": " << got.note;
  }
}

// The texts spell out the newest format and its game versions, so a newer last row in the table
// means changing them along with the rows above that expect 69.
TEST(PackFormat, NotesSayWhyTheNewestFormatWasUsed) {
  EXPECT_EQ(choosePackFormat(declaredMinecraft(reader({}))).note,
            "the mod declares no Minecraft version, so the newest pack format was used (69, Minecraft 1.21.9–1.21.10)");
  // The range lacks its closing bracket. It is quoted in the note as written, so that the user can
  // find it in the mod's metadata.
  PackFormatChoice bad = choosePackFormat(declaredMinecraft(reader({{"META-INF/mods.toml", forgeToml("[1.20")}})));
  EXPECT_EQ(bad.note,
            "the mod's Minecraft version \"[1.20\" could not be read, so the newest pack format was used (69, "
            "Minecraft 1.21.9–1.21.10)");
}

// The fields depend on the range, not just on pack_format. A single 15 needs nothing more, and 15
// to 32 adds supported_formats. A range from 46 to 69 has that and also min_format and max_format,
// while 69 alone has only the latter two. The comparison is on text, so the order of the keys
// counts as well.
TEST(PackFormat, McmetaFieldsFollowTheFormatsCovered) {
  EXPECT_EQ(packMcmeta({15, 15, 15, ""}, "d").dump(), R"({"pack":{"pack_format":15,"description":"d"}})");
  EXPECT_EQ(packMcmeta({15, 15, 32, ""}, "d").dump(),
            R"({"pack":{"pack_format":15,"description":"d","supported_formats":[15,32]}})");
  EXPECT_EQ(
      packMcmeta({46, 46, 69, ""}, "d").dump(),
      R"({"pack":{"pack_format":46,"description":"d","supported_formats":[46,69],"min_format":46,"max_format":69}})");
  EXPECT_EQ(packMcmeta({69, 69, 69, ""}, "d").dump(),
            R"({"pack":{"pack_format":69,"description":"d","min_format":69,"max_format":69}})");
}

// A version must fall in one row at most, or its format would be ambiguous. A row may hold a
// single version, so first may equal last, but the next row has to start strictly later. Gaps
// between rows are allowed.
TEST(PackFormat, TheTableRunsInOrderWithoutOverlaps) {
  const auto& rows = resourcePackFormats();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_LE(rows[i].first, rows[i].last) << rows[i].format;
    // The first row has none before it to compare with.
    if (i > 0) {
      EXPECT_LT(rows[i - 1].format, rows[i].format);
      EXPECT_LT(rows[i - 1].last, rows[i].first) << rows[i].format;
    }
  }
}

}  // namespace
}  // namespace pelterra

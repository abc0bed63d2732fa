// Which resource-pack format a reskin pack declares: the Minecraft versions a
// mod says it runs on (its loader metadata), turned into the pack formats of
// those versions through one table of the public pack format numbers.
//
// Four metadata formats are read, first found wins:
//   META-INF/neoforge.mods.toml, META-INF/mods.toml  [[dependencies.*]] with
//       modId "minecraft": versionRange, a Maven range ("[1.20.1,1.21)")
//   fabric.mod.json                                  depends.minecraft
//   quilt.mod.json                                   quilt_loader.depends, id "minecraft"
// the last two with predicates such as ">=1.20 <1.21", "~1.20.1", "1.20.x",
// a list of them meaning any one.
//
// Thread safety: pure functions; the reader callback is called on the
// calling thread only.
#pragma once

#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace pelterra {

// A release number, "1.20.1" → {1, 20, 1}; missing parts are 0.
struct McVersion {
  std::array<int, 3> parts{};
  auto operator<=>(const McVersion&) const = default;
  std::string text() const;  // "1.20.1", "1.21" for 1.21.0
};

// "1.20.1", "1.20", "1.20.2-pre1" (the qualifier is dropped), "26.1".
// nullopt for anything else ("23w31a", "${mc_version}", "").
std::optional<McVersion> parseMcVersion(std::string_view text);

// One end of an interval; an unbounded end has no version.
struct VersionEnd {
  std::optional<McVersion> v;
  bool inclusive = true;
};

// A continuous stretch of versions.
struct VersionInterval {
  VersionEnd lo, hi;
};

// A union of intervals; empty means no version at all.
using VersionRange = std::vector<VersionInterval>;

// Every version.
VersionRange anyVersion();

// A Maven range as mods.toml writes it: "[1.20,1.21)", "[1.20.1]",
// "(,1.20]", "[1.19,1.19.2],[1.20,)", a bare "1.20.1" (that version), "*" or
// "" (any). nullopt when it cannot be read.
std::optional<VersionRange> parseMavenRange(std::string_view text);

// A predicate string as fabric.mod.json and quilt.mod.json write it: space-
// separated parts that must all hold (">=1.20 <1.21"), "||" between
// alternatives, operators = > >= < <= ~ ^, "x"/"X"/"*" wildcards
// ("1.20.x"), "*" for any. A text starting with "[" or "(" is read as a
// Maven range. nullopt when it cannot be read.
std::optional<VersionRange> parseVersionPredicate(std::string_view text);

// Reads one entry of the mod; an error when it is not there.
using MetaReader = std::function<Result<std::string>(std::string_view path)>;

// What the mod declares about Minecraft.
struct DeclaredMinecraft {
  std::string source;                 // the metadata entry it came from; empty when none declares it
  std::string text;                   // the declaration as written ("[1.20.1,1.21)", ">=1.20 <1.21")
  std::optional<VersionRange> range;  // nullopt when the text could not be read
};
DeclaredMinecraft declaredMinecraft(const MetaReader& read);

// One row of the table: a pack format and the releases that use it.
struct PackFormatRow {
  int format;
  McVersion first, last;
};
const std::vector<PackFormatRow>& resourcePackFormats();

// The formats a pack declares.
struct PackFormatChoice {
  int packFormat = 0;  // "pack_format": the format of the oldest release covered
  int minFormat = 0;   // the lowest and highest format covered
  int maxFormat = 0;
  // Set when the mod's versions were missing, unreadable or outside the
  // table: the newest format was used instead.
  std::string note;
};
PackFormatChoice choosePackFormat(const DeclaredMinecraft& declared);

// The "pack" object of pack.mcmeta: pack_format and description; with
// supported_formats [min, max] when the range spans several formats of the
// kind that field is for (below 65), and min_format / max_format when it
// reaches the formats that replaced it (65 and up).
nlohmann::ordered_json packMcmeta(const PackFormatChoice& choice, const std::string& description);

}  // namespace pelterra

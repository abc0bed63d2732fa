// Reskins as resource packs: writing the user's replacements as a pack that
// the game loads over the untouched mod, and reading a pack back onto an
// opened mod (the same mod, or a later version of it).
//
// A pack holds pack.mcmeta (format chosen from the mod's declared Minecraft
// versions, see pack_format.h), pack.png (the mod's logo, when it declares
// one), the replaced textures at their own assets/ paths and, when renames
// change translations, each changed language file with only its changed
// keys. Renames of names in class files and of entry paths cannot live in a
// pack; they only reach a jar save.
//
// Thread safety: the opened file is only read (building a kept Blockbench
// document takes its own lock); any number of calls may run at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "opening/model_pack.h"
#include "rename/renames.h"
#include "util/result.h"
#include "write/pack_format.h"
#include "write/rebuild.h"

namespace pelterra {

struct Jar;

struct ResourcePack {
  std::string bytes;                   // the zip
  int textures = 0;                    // textures written
  int langKeys = 0;                    // language entries written
  std::vector<std::string> langFiles;  // language files written
  // Replacements that cannot go into a pack (outside assets/).
  std::vector<std::string> skipped;
  PackFormatChoice format;
  std::string modName;  // as named in the description
};

// Builds the pack of `replacements` (decoded, keyed by entry paths of `jar`)
// and `renames`, with entry times `unixNow`. The mod's metadata and language
// files are read up to the catalogue's caps (opening/size_caps.h); one over
// its cap is passed over, as the catalogue passes it over. Errors: the
// renames' validation message; the Blockbench rebuild error of the
// expansion; "<entry>: nesting deeper than 512 levels" for a JSON metadata or
// language file of the mod; "nothing to put in a resource pack: no changed
// texture is under assets/ and no rename changes a translation" when the
// pack would hold no change.
[[nodiscard]] Result<ResourcePack> buildResourcePack(const Jar& jar, const Replacements& replacements,
                                                     const Renames& renames, std::int64_t unixNow);

// The mod's name as a pack names it: the catalogue's mod name, else the name
// in neoforge.mods.toml or quilt.mod.json, else the mod id, else the file's
// base name.
std::string packModName(const Jar& jar);

// "<mod name> reskin.zip", made safe as a file name.
std::string resourcePackFileName(const Jar& jar);

// What reading a resource pack may take into memory. Only the files that
// are used are read (see PackFileFilter); the others are listed by name.
inline constexpr std::uint64_t kPackZipCap = 128ull << 20;   // a zipped pack, read whole
inline constexpr std::uint64_t kPackFileCap = 32ull << 20;   // one file used (a PNG)
inline constexpr std::uint64_t kPackTotalCap = 64ull << 20;  // every file used, together
// A language file used is capped as the catalogue caps the mod's (kLangCap).

// True for a pack file whose bytes are needed (its path inside the pack).
using PackFileFilter = std::function<bool(std::string_view path)>;

// The files `pack` uses: every PNG but pack.png, and the English language
// files (assets/<ns>/lang/en_us.json).
bool usedPackFile(std::string_view path);

// The files applying a pack to `jar` uses: a PNG at the path of one of the
// jar's textures, and the English language files. Holds `jar` by reference.
PackFileFilter appliedPackFiles(const Jar& jar);

// A pack's files: every file of a zip (folder entries, "__MACOSX/" and
// unsafe names left out) or of a folder (walked whole, ".pelterra*" folders
// skipped). Only files that `wanted` takes (usedPackFile when null) are
// read, up to the caps above; the others are there with no bytes. A pack
// whose files all sit in one top folder holding pack.mcmeta (a zipped pack
// folder) is read from inside that folder, and `wanted` sees the paths
// inside it. Errors: the system's read error, the zip reader's, "this pack
// is too big to read at once".
[[nodiscard]] Result<FileSet> readPackSource(const std::string& path, const PackFileFilter& wanted = nullptr);
[[nodiscard]] Result<FileSet> packFilesFromZip(std::string_view zipBytes, const PackFileFilter& wanted = nullptr);

// What a pack gives an opened mod.
struct PackMatch {
  Replacements textures;                       // texture path → the pack's PNG, where it differs
  int unchanged = 0;                           // textures whose PNG equals the mod's
  std::map<std::string, std::string> renames;  // model id → name from the pack's en_us display name
  std::vector<std::string> unmatched;          // pack files that match nothing in the mod
  std::vector<std::string> skipped;            // pack files that match an entry but are not textures
};

// Matches a pack's files against `jar`: a PNG goes to the texture at its
// exact path (a moved texture is unmatched); an entry of
// assets/<ns>/lang/en_us.json whose key names a model ("entity." or "item."
// … "." + the model's id) and whose value differs from the mod's gives the
// rename id → the value as a name (lower case, other characters as "_"),
// when that is a valid name; other language files match when the mod has
// them. pack.mcmeta and pack.png are the pack's own. The mod's own
// en_us.json is read up to kLangCap. Error: "<path>: nesting deeper than 512
// levels" for an English language file of the pack or of the mod.
[[nodiscard]] Result<PackMatch> matchResourcePack(const Jar& jar, const FileSet& pack);

// What the page-independent matching of loose PNGs (the command line's
// `pack` with a folder of PNGs) gives: each PNG through matchPngToTexture.
struct PngMatch {
  Replacements textures;
  std::vector<std::string> unmatched;
};
PngMatch matchLoosePngs(const Jar& jar, const FileSet& files);

}  // namespace pelterra

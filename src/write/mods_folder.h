// Keeping a mods folder loadable after an install: a mod loader refuses to
// start when two jars declare the same mod id, so older copies of the mod
// just installed are moved aside (renamed so that they no longer end in
// ".jar", the way launchers disable a mod), never deleted.
//
// Thread safety: any number of calls may run at once; two calls on one
// folder may race for the same file, and the loser reports its rename error.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "util/result.h"

namespace pelterra {

namespace zip {
class Reader;
}

// The mod ids an archive declares in the loaders' metadata: "modId" of every
// [[mods]] table of META-INF/mods.toml and META-INF/neoforge.mods.toml, "id"
// of fabric.mod.json and "quilt_loader"."id" of quilt.mod.json. Unreadable
// metadata declares nothing, and so does an entry over the catalogue's
// metadata cap (kMetadataCap), which is never inflated.
std::set<std::string> declaredModIds(const zip::Reader& archive);

// A jar moved aside: where it was and where it is now.
struct MovedJar {
  std::string from;
  std::string to;
};

// Moves aside every other "*.jar" (any letter case) directly in the folder of
// `installed` that declares one of the mod ids `installed` declares, by
// renaming it to "<name>.disabled", or "<name>.<stamp>.disabled" (stamp of
// `unixNow`, with "-2", "-3" … after it) when that name is taken. Jars of other mods, files that are not
// zips and `installed` itself stay. Gives the moves in file-name order.
// Errors: "read <path>: <reason>" when `installed` cannot be read; a rename's
// error (jars moved before it stay moved).
[[nodiscard]] Result<std::vector<MovedJar>> moveAsideOtherCopies(const std::string& installed, std::int64_t unixNow);
// The same, stamped with the time now.
[[nodiscard]] Result<std::vector<MovedJar>> moveAsideOtherCopies(const std::string& installed);
// The same for a jar declaring `ids` that is about to be placed at
// `installed` (which need not exist yet): an install moves the older copies
// aside before the new jar is renamed in, so no moment has two of them
// enabled. A jar already at `installed` stays (the install replaces it).
[[nodiscard]] Result<std::vector<MovedJar>> moveAsideOtherCopies(const std::string& installed,
                                                                 const std::set<std::string>& ids,
                                                                 std::int64_t unixNow);

}  // namespace pelterra

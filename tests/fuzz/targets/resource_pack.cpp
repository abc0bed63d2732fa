// A resource pack applied to a small mod, as `pelterra apply` does it: any
// bytes as the pack's zip, its used files read, matched against the mod,
// and the matches baked into a copy of the mod with the renames they give.
#include "write/resource_pack.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_mod.h"
#include "rename/jar_rename.h"
#include "write/rebuild.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelterra;
  static const std::shared_ptr<const Jar> mod = fuzzing::smallMod();
  auto files = packFilesFromZip(std::string_view(reinterpret_cast<const char*>(data), size), appliedPackFiles(*mod));
  if (!files) return 0;
  auto matched = matchResourcePack(*mod, *files);
  if (!matched) return 0;
  auto built = BuildJar(*mod, matched->textures);
  if (!built) return 0;
  if (!matched->renames.empty()) (void)applySaveRenames(*mod, built->bytes.take(), Renames(matched->renames));
  return 0;
}

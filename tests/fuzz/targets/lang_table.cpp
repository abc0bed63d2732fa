// The language table: any bytes as a mod's English language file, read
// into the catalogue (display names of its models come from it), and as a
// resource pack's language file matched against that mod.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/zip.h"
#include "fuzz_mod.h"
#include "write/resource_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelterra;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto jar = OpenJar("lang.jar", fuzzing::smallModZip(text));
  if (!jar) std::abort();  // the archive is well formed whatever the file holds
  for (const ModelInfo& m : (*jar)->catalog().Models) (void)displayName((*jar)->catalog(), m);
  static const std::shared_ptr<const Jar> mod = fuzzing::smallMod();
  (void)matchResourcePack(*mod, FileSet{{fuzzing::kLangPath, std::string(text)}});
  return 0;
}

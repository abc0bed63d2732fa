// A whole jar through the catalogue, as opening a mod builds it: any bytes
// as a jar, then its catalogue written out as the page gets it. Run by
// ./dev fuzz with the engine's memory budget as libFuzzer's limit
// (catalog.flags), so an input that makes the catalogue hold far more than
// the jar is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "opening/jar.h"
#include "opening/open.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto jar = pelterra::OpenJar("fuzz.jar", std::string(reinterpret_cast<const char*>(data), size));
  if (!jar) return 0;
  (void)pelterra::catalogJson(**jar, "t1", "fuzz.jar").dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return 0;
}

// The Blockbench converter over any document.
#include "convert/bbmodel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)pelterra::isBBModel("model.bbmodel", bytes);
  (void)pelterra::convertBBModel(
      bytes, [](std::string_view f) { return "assets/ns/textures/bbmodel/m/" + std::string(f); },
      [](std::string_view f) { return "ns:textures/bbmodel/m/" + std::string(f); });
  return 0;
}

// The BBS model converter over any document.
#include "convert/bbs.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::string> pngs = {"skin.png", "textures/other.png"};
  (void)pelterra::convertBBS(std::string_view(reinterpret_cast<const char*>(data), size), "model", pngs);
  return 0;
}

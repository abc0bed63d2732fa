// PNG size reading over any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto png = pelterra::decodePNGSize(std::string_view(reinterpret_cast<const char*>(data), size));
  if (png && (png->width <= 0 || png->height <= 0)) std::abort();
  return 0;
}

// PNG size and pixel reading over any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto png = pelterra::decodePNGSize(bytes);
  if (png && (png->width <= 0 || png->height <= 0)) std::abort();
  auto pixels = pelterra::decodePNGPixels(bytes, 1u << 20);
  if (pixels && (!png || pixels->width != png->width || pixels->height != png->height ||
                 pixels->rgba.size() != static_cast<std::size_t>(pixels->width) * pixels->height * 4))
    std::abort();
  return 0;
}

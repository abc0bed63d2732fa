// The size of a PNG image from its header, without decoding any pixels.
#pragma once

#include <string_view>

#include "util/result.h"

namespace pelterra {

// Width and height from a PNG's IHDR chunk (signature, chunk type, length
// and CRC checked); no pixel data is decoded.
struct PngSize {
  int width = 0;
  int height = 0;
};
[[nodiscard]] Result<PngSize> decodePNGSize(std::string_view bytes);

}  // namespace pelterra

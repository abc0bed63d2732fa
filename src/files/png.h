// The size of a PNG image from its header, without decoding any pixels, and
// the image's pixels for comparing two images.
#pragma once

#include <cstdint>
#include <string>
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

// An image's pixels as 8-bit RGBA, row by row from the top.
struct PngPixels {
  int width = 0;
  int height = 0;
  std::string rgba;  // width * height * 4 bytes
};

// Decodes a PNG (every colour type and bit depth, palette and transparency
// chunk, interlaced or not); 16-bit samples keep their high byte. Images of
// more than `max_npixels` pixels are refused before anything is inflated.
// Errors: "not a PNG image", "PNG header is damaged", "PNG image is too
// large", "PNG image data is damaged". Thread safe.
[[nodiscard]] Result<PngPixels> decodePNGPixels(std::string_view bytes, std::uint64_t max_npixels);

// Whether two decoded images show the same picture: the same size and the
// same colour and opacity at every pixel, the colour of wholly transparent
// pixels aside (image editors do not keep it).
bool samePixels(const PngPixels& a, const PngPixels& b);

}  // namespace pelterra

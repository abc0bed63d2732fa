#include "files/png.h"

#include <climits>
#include <cstdint>

#include "files/deflate.h"

namespace pelterra {

Result<PngSize> decodePNGSize(std::string_view b) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  if (!b.starts_with(kSignature)) return fail("not a PNG image");
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    return v;
  };
  // Signature, then the IHDR chunk: length 13, type, 13 bytes of data, CRC.
  if (b.size() < 8 + 8 + 13 + 4 || be32(8) != 13 || b.substr(12, 4) != "IHDR") return fail("PNG header is damaged");
  if (deflate::crc32(b.substr(12, 4 + 13)) != be32(8 + 8 + 13)) return fail("PNG header is damaged");
  std::uint32_t w = be32(16), h = be32(20);
  if (w == 0 || h == 0 || w > INT_MAX || h > INT_MAX) return fail("PNG header is damaged");
  return PngSize{static_cast<int>(w), static_cast<int>(h)};
}

}  // namespace pelterra

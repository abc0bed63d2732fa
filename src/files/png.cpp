#include "files/png.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>
#include <vector>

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

namespace pelterra {
namespace {

// Adam7: each pass's first column and row and its steps across and down.
struct Pass {
  std::uint32_t x0, y0, dx, dy;
};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

std::uint32_t be32At(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

Result<PngPixels> decodePNGPixels(std::string_view b, std::uint64_t maxPixels) {
  Result<PngSize> size = decodePNGSize(b);
  if (!size) return std::unexpected(size.error());
  const std::uint32_t w = static_cast<std::uint32_t>(size->width), h = static_cast<std::uint32_t>(size->height);
  if (static_cast<std::uint64_t>(w) * h > maxPixels) return fail("PNG image is too large");
  const int depth = static_cast<std::uint8_t>(b[24]);
  const int colour = static_cast<std::uint8_t>(b[25]);
  const bool interlaced = b[28] != 0;
  int channels = 0;
  switch (colour) {
    case 0: channels = (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16) ? 1 : 0; break;
    case 3: channels = (depth == 1 || depth == 2 || depth == 4 || depth == 8) ? 1 : 0; break;
    case 2: channels = (depth == 8 || depth == 16) ? 3 : 0; break;
    case 4: channels = (depth == 8 || depth == 16) ? 2 : 0; break;
    case 6: channels = (depth == 8 || depth == 16) ? 4 : 0; break;
    default: break;
  }
  if (channels == 0 || static_cast<std::uint8_t>(b[26]) != 0 || static_cast<std::uint8_t>(b[27]) != 0 ||
      static_cast<std::uint8_t>(b[28]) > 1)
    return fail("PNG header is damaged");

  // The chunks after the header; each one's length is checked against the bytes that remain.
  std::string idat;
  std::string_view palette, transparency;
  for (std::size_t at = 8 + 25;;) {
    if (b.size() - at < 12) return fail("PNG image data is damaged");
    const std::uint32_t length = be32At(b, at);
    if (length > b.size() - at - 12) return fail("PNG image data is damaged");
    const std::string_view type = b.substr(at + 4, 4), data = b.substr(at + 8, length);
    if (type == "IEND") break;
    if (type == "IDAT") idat.append(data);
    if (type == "PLTE") palette = data;
    if (type == "tRNS") transparency = data;
    at += 12 + length;
  }

  const std::uint64_t bitsPerPixel = static_cast<std::uint64_t>(channels) * depth;
  const std::size_t filterStep = std::max<std::size_t>(1, bitsPerPixel / 8);
  auto rowBytes = [&](std::uint64_t width) { return static_cast<std::size_t>((width * bitsPerPixel + 7) / 8); };
  const Pass whole{0, 0, 1, 1};
  std::span<const Pass> passes = interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(&whole, 1);
  // A pass's width and height in pixels; 0 when it holds none.
  auto across = [](std::uint32_t size, std::uint32_t first, std::uint32_t step) -> std::uint64_t {
    return size > first ? (size - first + step - 1) / step : 0;
  };
  std::size_t total = 0;
  for (const Pass& p : passes) {
    const std::uint64_t pw = across(w, p.x0, p.dx), ph = across(h, p.y0, p.dy);
    if (pw && ph) total += static_cast<std::size_t>(ph) * (1 + rowBytes(pw));
  }
  // A zlib stream: two header bytes (method 8), then raw DEFLATE.
  if (idat.size() < 2 || (static_cast<std::uint8_t>(idat[0]) & 0x0f) != 8) return fail("PNG image data is damaged");
  Result<std::string> raw = deflate::defaultCodec().decompress(std::string_view(idat).substr(2), total);
  if (!raw) return fail("PNG image data is damaged");

  PngPixels out;
  out.width = size->width;
  out.height = size->height;
  out.rgba.assign(static_cast<std::size_t>(w) * h * 4, '\0');
  const int maxSample = (1 << depth) - 1;
  auto sampleAt = [&](const std::uint8_t* row, std::uint64_t index) -> int {
    if (depth == 8) return row[index];
    if (depth == 16) return (row[2 * index] << 8) | row[2 * index + 1];
    const std::uint64_t bit = index * depth;
    return (row[bit / 8] >> (8 - depth - bit % 8)) & maxSample;
  };
  auto to8 = [&](int v) { return depth == 16 ? v >> 8 : depth == 8 ? v : v * 255 / maxSample; };
  // Sample `i` of the transparent colour of a grey or RGB image; -1 without one.
  auto keyAt = [&](std::size_t i) -> int {
    if (transparency.size() < 2 * i + 2) return -1;
    return (static_cast<std::uint8_t>(transparency[2 * i]) << 8) | static_cast<std::uint8_t>(transparency[2 * i + 1]);
  };

  std::size_t at = 0;
  std::vector<std::uint8_t> previous, current;
  for (const Pass& p : passes) {
    const std::uint64_t pw = across(w, p.x0, p.dx), ph = across(h, p.y0, p.dy);
    if (!pw || !ph) continue;
    const std::size_t stride = rowBytes(pw);
    previous.assign(stride, 0);
    for (std::uint64_t y = 0; y < ph; ++y) {
      const auto filter = static_cast<std::uint8_t>((*raw)[at]);
      current.assign(raw->begin() + static_cast<std::ptrdiff_t>(at + 1),
                     raw->begin() + static_cast<std::ptrdiff_t>(at + 1 + stride));
      at += 1 + stride;
      for (std::size_t i = 0; i < stride; ++i) {
        const int left = i >= filterStep ? current[i - filterStep] : 0;
        const int up = previous[i];
        const int upLeft = i >= filterStep ? previous[i - filterStep] : 0;
        int add = 0;
        switch (filter) {
          case 0: break;
          case 1: add = left; break;
          case 2: add = up; break;
          case 3: add = (left + up) / 2; break;
          case 4: add = paeth(left, up, upLeft); break;
          default: return fail("PNG image data is damaged");
        }
        current[i] = static_cast<std::uint8_t>(current[i] + add);
      }
      for (std::uint64_t x = 0; x < pw; ++x) {
        std::uint8_t* px =
            reinterpret_cast<std::uint8_t*>(out.rgba.data()) + ((p.y0 + y * p.dy) * w + p.x0 + x * p.dx) * 4;
        const std::uint8_t* row = current.data();
        int r = 0, g = 0, bl = 0, a = 255;
        if (colour == 3) {
          const int index = sampleAt(row, x);
          if (static_cast<std::size_t>(index) * 3 + 3 > palette.size()) return fail("PNG image data is damaged");
          r = static_cast<std::uint8_t>(palette[index * 3]);
          g = static_cast<std::uint8_t>(palette[index * 3 + 1]);
          bl = static_cast<std::uint8_t>(palette[index * 3 + 2]);
          if (static_cast<std::size_t>(index) < transparency.size()) a = static_cast<std::uint8_t>(transparency[index]);
        } else if (colour == 0 || colour == 4) {
          const int v = sampleAt(row, x * (colour == 4 ? 2 : 1));
          r = g = bl = to8(v);
          if (colour == 4) a = to8(sampleAt(row, x * 2 + 1));
          else if (v == keyAt(0)) a = 0;
        } else {
          const std::uint64_t first = x * static_cast<std::uint64_t>(channels);
          const int vr = sampleAt(row, first), vg = sampleAt(row, first + 1), vb = sampleAt(row, first + 2);
          r = to8(vr);
          g = to8(vg);
          bl = to8(vb);
          if (colour == 6) a = to8(sampleAt(row, first + 3));
          else if (vr == keyAt(0) && vg == keyAt(1) && vb == keyAt(2)) a = 0;
        }
        px[0] = static_cast<std::uint8_t>(r);
        px[1] = static_cast<std::uint8_t>(g);
        px[2] = static_cast<std::uint8_t>(bl);
        px[3] = static_cast<std::uint8_t>(a);
      }
      std::swap(previous, current);
    }
  }
  return out;
}

bool samePixels(const PngPixels& a, const PngPixels& b) {
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return false;
  for (std::size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
    const bool clearA = a.rgba[i + 3] == 0, clearB = b.rgba[i + 3] == 0;
    if (clearA && clearB) continue;
    if (a.rgba.compare(i, 4, b.rgba, i, 4) != 0) return false;
  }
  return true;
}

}  // namespace pelterra

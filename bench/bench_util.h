// Pieces the benchmark programs share: the wall clock, and PNG files made
// from raw RGBA rows for the synthetic mods.
#pragma once

#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

inline void putBE32(std::string& s, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A valid 8-bit RGBA PNG of w × h pixels, its data compressed at zlib
// `level`. byteAt(x, y) gives byte x (0 .. 4w − 1) of row y; it is called in
// row order, so it may draw from a random generator.
template <class ByteAt>
std::string rgbaPng(std::uint32_t w, std::uint32_t h, int level, ByteAt byteAt) {
  auto chunk = [](std::string& out, const char* type, const std::string& data) {
    putBE32(out, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    putBE32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  putBE32(ihdr, w);
  putBE32(ihdr, h);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  chunk(out, "IHDR", ihdr);
  std::string raw;
  raw.reserve((w * 4 + 1) * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < w * 4; ++x) raw.push_back(static_cast<char>(byteAt(x, y)));
  }
  uLongf n = compressBound(raw.size());
  std::string z(n, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), level);
  z.resize(n);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", "");
  return out;
}

}  // namespace bench

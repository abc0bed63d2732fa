// Raw DEFLATE (no zlib or gzip wrapper) and CRC-32 over whole buffers, the
// two things the zip container needs from a compression library.
//
// Two implementations share this interface: libdeflate (fast, used wherever
// it was found at build time) and zlib (everywhere else). Both are always
// testable through their own accessors; defaultCodec() picks one.
//
// Thread safety: every method may be called from any number of threads at
// once; each call uses its own (or a per-thread) library state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace pelterra::deflate {

class Codec {
 public:
  virtual ~Codec() = default;

  // "libdeflate" or "zlib", for test names and benchmark output.
  virtual std::string_view name() const = 0;

  // Compresses `in` as one raw DEFLATE stream. `level` follows zlib's scale:
  // 0 (no compression) to 9 (smallest); out-of-range levels are clamped.
  [[nodiscard]] virtual Result<std::string> compress(std::string_view in, int level) const = 0;

  // Inflates one raw DEFLATE stream that must produce exactly `out_nbytes`
  // bytes. Fails when the stream is corrupt, ends early, or would produce
  // more. The caller bounds `out_nbytes` before calling (it is allocated
  // up front). Bytes after the end of the stream are ignored.
  [[nodiscard]] virtual Result<std::string> decompress(std::string_view in, std::size_t out_nbytes) const = 0;

  // Continues a CRC-32 (the zip/PNG polynomial) over `data`; start with 0.
  virtual std::uint32_t crc32(std::uint32_t crc, std::string_view data) const = 0;
};

// The codec the program uses: libdeflate when it was built in, else zlib.
const Codec& defaultCodec();

// The zlib implementation; always present.
const Codec& zlibCodec();

// The libdeflate implementation, or nullptr when this build has none.
const Codec* libdeflateCodec();

// Shorthands for the default codec.
inline std::uint32_t crc32(std::string_view data) { return defaultCodec().crc32(0, data); }

}  // namespace pelterra::deflate

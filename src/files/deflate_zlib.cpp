// DEFLATE through zlib: the portable implementation of deflate.h.
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "files/deflate.h"

namespace pelterra::deflate {
namespace {

// zlib counts in uInt; larger buffers are fed in slices of this size.
constexpr std::size_t kSlice = 1u << 30;

class ZlibCodec final : public Codec {
 public:
  std::string_view name() const override { return "zlib"; }

  Result<std::string> compress(std::string_view in, int level) const override {
    z_stream zs{};
    level = std::clamp(level, 0, 9);
    // Negative window bits: a raw stream, as zip entries store it.
    if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return fail("zlib: cannot start compressing");
    std::string out;
    out.resize(deflateBound(&zs, static_cast<uLong>(std::min<std::size_t>(in.size(), ULONG_MAX))) + 64);
    std::size_t inPos = 0, outPos = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
      std::size_t inChunk = std::min(in.size() - inPos, kSlice);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + inPos));
      zs.avail_in = static_cast<uInt>(inChunk);
      if (out.size() - outPos < 64) out.resize(out.size() * 2 + 64);
      std::size_t outChunk = std::min(out.size() - outPos, kSlice);
      zs.next_out = reinterpret_cast<Bytef*>(out.data() + outPos);
      zs.avail_out = static_cast<uInt>(outChunk);
      bool last = inPos + inChunk == in.size();
      rc = ::deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
      inPos += inChunk - zs.avail_in;
      outPos += outChunk - zs.avail_out;
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
        deflateEnd(&zs);
        return fail("zlib: compression failed");
      }
    }
    deflateEnd(&zs);
    out.resize(outPos);
    return out;
  }

  Result<std::string> decompress(std::string_view in, std::size_t out_nbytes) const override {
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return fail("zlib: cannot start decompressing");
    std::string out(out_nbytes, '\0');
    std::size_t inPos = 0, outPos = 0;
    int rc = Z_OK;
    for (;;) {
      std::size_t inChunk = std::min(in.size() - inPos, kSlice);
      std::size_t outChunk = std::min(out.size() - outPos, kSlice);
      // One spare byte of room tells "exactly full" from "wants more".
      char spare = 0;
      bool useSpare = outChunk == 0;
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + inPos));
      zs.avail_in = static_cast<uInt>(inChunk);
      zs.next_out = useSpare ? reinterpret_cast<Bytef*>(&spare) : reinterpret_cast<Bytef*>(out.data() + outPos);
      zs.avail_out = useSpare ? 1u : static_cast<uInt>(outChunk);
      rc = ::inflate(&zs, Z_NO_FLUSH);
      inPos += inChunk - zs.avail_in;
      if (useSpare) {
        if (zs.avail_out == 0) {
          inflateEnd(&zs);
          return fail("compressed data is larger than its declared size");
        }
      } else {
        outPos += outChunk - zs.avail_out;
      }
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        inflateEnd(&zs);
        return fail("corrupt compressed data");
      }
      // Z_BUF_ERROR with room left means the input ran out mid-stream.
      if (rc == Z_BUF_ERROR && inPos == in.size()) {
        inflateEnd(&zs);
        return fail("compressed data ends early");
      }
    }
    inflateEnd(&zs);
    if (outPos != out_nbytes) return fail("compressed data is shorter than its declared size");
    return out;
  }

  std::uint32_t crc32(std::uint32_t crc, std::string_view data) const override {
    uLong c = crc;
    std::size_t pos = 0;
    while (pos < data.size()) {
      std::size_t n = std::min(data.size() - pos, kSlice);
      c = ::crc32(c, reinterpret_cast<const Bytef*>(data.data() + pos), static_cast<uInt>(n));
      pos += n;
    }
    return static_cast<std::uint32_t>(c);
  }
};

}  // namespace

const Codec& zlibCodec() {
  static const ZlibCodec codec;
  return codec;
}

}  // namespace pelterra::deflate

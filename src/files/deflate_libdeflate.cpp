// DEFLATE through libdeflate, and the choice of the default codec.
//
// libdeflate is a build dependency on Linux but is not part of the Windows
// toolchain, so this file compiles to the zlib-only choice wherever its
// header is missing.
#include "files/deflate.h"

#if __has_include(<libdeflate.h>)
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <memory>

namespace pelterra::deflate {
namespace {

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// A libdeflate state must not be shared between threads; one per thread is
// kept so that reading thousands of entries does not allocate each time.
libdeflate_decompressor* threadDecompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> d(libdeflate_alloc_decompressor());
  return d.get();
}

libdeflate_compressor* threadCompressor(int level) {
  thread_local std::array<std::unique_ptr<libdeflate_compressor, CompressorFree>, 10> byLevel;
  auto& slot = byLevel[static_cast<std::size_t>(level)];
  if (!slot) slot.reset(libdeflate_alloc_compressor(level));
  return slot.get();
}

class LibdeflateCodec final : public Codec {
 public:
  std::string_view name() const override { return "libdeflate"; }

  Result<std::string> compress(std::string_view in, int level) const override {
    level = std::clamp(level, 0, 9);
    libdeflate_compressor* c = threadCompressor(level);
    if (!c) return fail("libdeflate: out of memory");
    std::string out(libdeflate_deflate_compress_bound(c, in.size()), '\0');
    std::size_t n = libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size());
    if (n == 0) return fail("libdeflate: compression failed");
    out.resize(n);
    return out;
  }

  Result<std::string> decompress(std::string_view in, std::size_t out_nbytes) const override {
    libdeflate_decompressor* d = threadDecompressor();
    if (!d) return fail("libdeflate: out of memory");
    // Inflated straight into the result, with no zero fill first. No
    // actual-size pointer: libdeflate then insists on exactly out_nbytes.
    std::string out;
    libdeflate_result rc = LIBDEFLATE_SUCCESS;
    // Workaround: the callback's size argument is not used, since libstdc++ 12
    // passes the new capacity there, which can exceed the size asked for.
    // Drop once the toolchain's library passes the asked size.
    out.resize_and_overwrite(out_nbytes, [&](char* to, std::size_t) {
      rc = libdeflate_deflate_decompress(d, in.data(), in.size(), to, out_nbytes, nullptr);
      return out_nbytes;
    });
    switch (rc) {
      case LIBDEFLATE_SUCCESS: return out;
      case LIBDEFLATE_SHORT_OUTPUT: return fail("compressed data is shorter than its declared size");
      case LIBDEFLATE_INSUFFICIENT_SPACE: return fail("compressed data is larger than its declared size");
      default: return fail("corrupt compressed data");
    }
  }

  std::uint32_t crc32(std::uint32_t crc, std::string_view data) const override {
    return libdeflate_crc32(crc, data.data(), data.size());
  }
};

}  // namespace

const Codec* libdeflateCodec() {
  static const LibdeflateCodec codec;
  return &codec;
}

const Codec& defaultCodec() { return *libdeflateCodec(); }

}  // namespace pelterra::deflate

#else

namespace pelterra::deflate {

const Codec* libdeflateCodec() { return nullptr; }

const Codec& defaultCodec() { return zlibCodec(); }

}  // namespace pelterra::deflate

#endif

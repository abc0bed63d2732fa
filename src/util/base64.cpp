/*
 * Converts between raw bytes and standard Base64 text. Both directions share one alphabet, and the
 * decoder's reverse table is built from it at compile time so the two cannot disagree. Failures
 * give the offset of the offending byte in the text as passed in, skipped line breaks included.
 */
#include "util/base64.h"

#include <array>
#include <cstdint>

namespace pelterra {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Indexed by unsigned byte value; -1 marks bytes outside the alphabet.
constexpr std::array<std::int8_t, 256> makeValues() {
  std::array<std::int8_t, 256> v{};
  for (auto& x : v) x = -1;
  for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return v;
}
constexpr std::array<std::int8_t, 256> kValues = makeValues();

std::string illegalAt(size_t offset) { return "illegal base64 data at input byte " + std::to_string(offset); }

}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                      static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kAlphabet[n >> 18 & 63]);
    out.push_back(kAlphabet[n >> 12 & 63]);
    out.push_back(kAlphabet[n >> 6 & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    // A leftover of one or two bytes fills the top of a 24-bit group and the rest stays zero. "M"
    // (77) gives sextets 19 and 16, so "TQ==".
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[n >> 18 & 63]);
    out.push_back(kAlphabet[n >> 12 & 63]);
    out.push_back(rest == 2 ? kAlphabet[n >> 6 & 63] : '=');
    out.push_back('=');
  }
  return out;
}

Result<std::string> base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;  // sextets of the current quantum
  int have = 0;             // sextets collected in `group`
  int pads = 0;             // "=" seen; only more "=" or line breaks may follow
  size_t lastPad = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') continue;
    if (c == '=') {
      // Padding completes a quantum that holds two or three sextets.
      if (have + pads < 2) return fail(illegalAt(i));
      ++pads;
      lastPad = i;
      if (have + pads > 4) return fail(illegalAt(i));
      continue;
    }
    std::int8_t v = kValues[c];
    // Nothing but padding may follow padding, so "TQ==TQ==" fails at offset 4.
    if (v < 0 || pads > 0) return fail(illegalAt(i));
    group = group << 6 | static_cast<std::uint32_t>(v);
    if (++have == 4) {
      out.push_back(static_cast<char>(group >> 16 & 0xff));
      out.push_back(static_cast<char>(group >> 8 & 0xff));
      out.push_back(static_cast<char>(group & 0xff));
      group = 0;
      have = 0;
    }
  }
  if (pads > 0) {
    // Too few pads are only known at the end: "TQ=" fails at offset 2, its last pad.
    if (have + pads != 4) return fail(illegalAt(lastPad));
    // Two sextets hold 12 bits, of which the low 4 are filler: "TQ==" gives 1232, and 1232 >> 4 is
    // 77, "M". Three hold 18 bits with 2 of filler.
    if (have == 2) {
      out.push_back(static_cast<char>(group >> 4 & 0xff));
    } else {
      out.push_back(static_cast<char>(group >> 10 & 0xff));
      out.push_back(static_cast<char>(group >> 2 & 0xff));
    }
  } else if (have != 0) {
    return fail(illegalAt(text.size()));
  }
  return out;
}

}  // namespace pelterra

/*
 * Writes bytes as hexadecimal text and hashes input that is already in one piece.
 */
#include "platform/crypto.h"

namespace pelterra::platform {

std::string hexLower(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // For 0x3f the high half gives '3', the low half 'f'.
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

Sha1Digest sha1(std::string_view bytes) {
  Sha1 h;
  h.update(bytes);
  return h.finish();
}

}  // namespace pelterra::platform

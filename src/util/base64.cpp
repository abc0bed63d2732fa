#include "util/base64.h"

#include <array>
#include <cstdint>

namespace pelterra {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}

constexpr auto kDecode = makeDecodeTable();

}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out.push_back(kAlphabet[v >> 18 & 63]);
    out.push_back(kAlphabet[v >> 12 & 63]);
    out.push_back(kAlphabet[v >> 6 & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const std::uint32_t v = byte(i) << 16;
    out.push_back(kAlphabet[v >> 18 & 63]);
    out.push_back(kAlphabet[v >> 12 & 63]);
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8;
    out.push_back(kAlphabet[v >> 18 & 63]);
    out.push_back(kAlphabet[v >> 12 & 63]);
    out.push_back(kAlphabet[v >> 6 & 63]);
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t quad[4];
  int have = 0;
  int padding = 0;
  for (const char ch : text) {
    if (ch == '\n' || ch == '\r') continue;
    if (padding > 0 && ch != '=') return std::nullopt;  // data after the padding
    if (ch == '=') {
      // Padding may only fill the last one or two places of a group.
      if (have < 2) return std::nullopt;
      ++padding;
      quad[have++] = 0;
      if (padding > 2) return std::nullopt;
    } else {
      const std::int8_t v = kDecode[static_cast<unsigned char>(ch)];
      if (v < 0) return std::nullopt;
      quad[have++] = static_cast<std::uint32_t>(v);
    }
    if (have == 4) {
      const std::uint32_t v = quad[0] << 18 | quad[1] << 12 | quad[2] << 6 | quad[3];
      out.push_back(static_cast<char>(v >> 16 & 0xff));
      if (padding < 2) out.push_back(static_cast<char>(v >> 8 & 0xff));
      if (padding < 1) out.push_back(static_cast<char>(v & 0xff));
      have = 0;
      if (padding > 0) padding = 3;  // nothing may follow a padded group
    }
  }
  if (have != 0) return std::nullopt;
  return out;
}

}  // namespace pelterra

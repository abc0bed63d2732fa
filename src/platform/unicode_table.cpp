// Case mapping from tables generated at build time out of the Unicode
// Character Database, the same on every platform (Win32 has no full case
// folding, and no library for it is available for every target).
#include <algorithm>
#include <cstdint>

#include "platform/unicode.h"

namespace pelterra::platform {
namespace {

struct CaseEntry {
  char32_t from;
  std::uint16_t offset;  // into kPool
  std::uint8_t length;
};

#include "case_tables.inc"

// Decodes one well-formed UTF-8 sequence at the front of `s`; 0 when the
// bytes there are not one (overlong, surrogate, beyond U+10FFFF, cut short).
std::size_t decode(std::string_view s, char32_t& cp) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  unsigned char c = b(0);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  if (c >= 0xC2 && c <= 0xDF) {
    if (!cont(1)) return 0;
    cp = (char32_t(c & 0x1F) << 6) | (b(1) & 0x3F);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0)) return 0;
    cp = (char32_t(c & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) >= 0x90)) return 0;
    cp = (char32_t(c & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) | (char32_t(b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    return 4;
  }
  return 0;
}

void append(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

template <std::size_t N>
std::string mapText(std::string_view text, const CaseEntry (&table)[N]) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t cp = 0;
    std::size_t n = decode(text, cp);
    if (n == 0) {
      // Invalid bytes pass through one at a time.
      out.push_back(text.front());
      text.remove_prefix(1);
      continue;
    }
    if (cp < 0x80) {
      out.push_back(cp >= 'A' && cp <= 'Z' ? static_cast<char>(cp + 32) : static_cast<char>(cp));
    } else {
      const CaseEntry* e = std::lower_bound(std::begin(table), std::end(table), cp,
                                            [](const CaseEntry& x, char32_t c) { return x.from < c; });
      if (e != std::end(table) && e->from == cp) {
        for (std::size_t i = 0; i < e->length; ++i) append(kPool[e->offset + i], out);
      } else {
        out.append(text.substr(0, n));
      }
    }
    text.remove_prefix(n);
  }
  return out;
}

}  // namespace

std::string foldCase(std::string_view text) { return mapText(text, kFold); }

std::string lowerCase(std::string_view text) { return mapText(text, kLower); }

}  // namespace pelterra::platform

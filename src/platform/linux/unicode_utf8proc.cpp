/*
 * Folds or lowers the case of UTF-8 text with utf8proc. Both functions pass a per-code-point rule
 * to mapText, which decodes the input and lets the rule append its result, so bytes that are not
 * UTF-8 survive unchanged.
 */
#include <utf8proc.h>

#include "platform/unicode.h"

namespace pelterra::platform {
namespace {

// Walks `text` one code point at a time; valid code points go through `map`,
// invalid bytes are copied as they are.
template <class Map>
std::string mapText(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    // Advances by a single byte, so decoding resumes at the next one and the loop always ends.
    if (n <= 0) {
      out.push_back(static_cast<char>(*p));
      ++p;
      --left;
      continue;
    }
    map(cp, out);
    p += n;
    left -= n;
  }
  return out;
}

void append(utf8proc_int32_t cp, std::string& out) {
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(cp, buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

}  // namespace

std::string foldCase(std::string_view text) {
  return mapText(text, [](utf8proc_int32_t cp, std::string& out) {
    utf8proc_int32_t folded[8];
    int boundclass = 0;
    utf8proc_ssize_t n = utf8proc_decompose_char(cp, folded, 8, UTF8PROC_CASEFOLD, &boundclass);
    // One code point may fold to several: "ß" gives "ss". On an error or a result too long for the
    // buffer, the original is kept.
    if (n <= 0 || n > 8) {
      append(cp, out);
      return;
    }
    for (utf8proc_ssize_t i = 0; i < n; ++i) append(folded[i], out);
  });
}

std::string lowerCase(std::string_view text) {
  return mapText(text, [](utf8proc_int32_t cp, std::string& out) { append(utf8proc_tolower(cp), out); });
}

}  // namespace pelterra::platform

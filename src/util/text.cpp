/*
 * Handles text byte by byte, testing letters and white space by fixed ASCII ranges, so results do
 * not depend on the locale. UTF-8 sequences pass through whole, except in urlEscape, which encodes
 * each of their bytes. trimSpace returns a view into its argument; the other functions that return
 * text build a new string.
 */
#include "util/text.h"

#include <cstdio>

namespace pelterra {

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  // Unsigned, because a signed char of 0x80 or above would be negative and pass the < 0x20 test
  // below.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          // Backslash, "x", two digits and the closing NUL: 0x1b becomes \x1b.
          char buf[5];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool endsWithNoCase(std::string_view s, std::string_view suffix) {
  // The size test comes first: with a longer suffix the subtraction would wrap and substr would
  // throw. An empty suffix matches everything.
  return suffix.size() <= s.size() && equalsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

std::string_view trimSpace(std::string_view s) {
  // \t to \r are the codes 9 to 13, which take in \n, \v and \f.
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::string titleCase(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  auto isBreak = [](char ch) { return ch == '_' || ch == ' ' || (ch >= '\t' && ch <= '\r'); };
  while (i < text.size()) {
    while (i < text.size() && isBreak(text[i])) ++i;
    // Only breaks were left, as after "a" in "a_"; going on would add a space and an empty word.
    if (i == text.size()) break;
    std::size_t start = i;
    while (i < text.size() && !isBreak(text[i])) ++i;
    std::string word(text.substr(start, i - start));
    if (word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
    if (!out.empty()) out.push_back(' ');
    out += word;
  }
  return out;
}

std::string urlEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Room for the worst case, three characters for each byte.
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    bool keep =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High half first, then low: a space (0x20) gives "%20", and "é" in UTF-8 gives "%C3%A9".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace pelterra

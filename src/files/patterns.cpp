#include "files/patterns.h"

#include "platform/unicode.h"

namespace pelterra::patterns {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || isDigit(c); }
// [a-z0-9_.\-]
bool isNamespaceByte(char c) { return isLowerAlnum(c) || c == '_' || c == '.' || c == '-'; }
// [a-z0-9_./\-]
bool isPathByte(char c) { return isNamespaceByte(c) || c == '/'; }

std::size_t skipSpace(std::string_view s, std::size_t i) {
  while (i < s.size() && isSpace(s[i])) ++i;
  return i;
}

// The match of \s*KEY\s*=\s*"([^"]+)" anchored at `i`.
std::optional<std::string_view> tomlAt(std::string_view text, std::size_t i, std::string_view key) {
  i = skipSpace(text, i);
  if (text.substr(i, key.size()) != key) return std::nullopt;
  i = skipSpace(text, i + key.size());
  if (i >= text.size() || text[i] != '=') return std::nullopt;
  i = skipSpace(text, i + 1);
  if (i >= text.size() || text[i] != '"') return std::nullopt;
  ++i;
  std::size_t close = text.find('"', i);
  if (close == std::string_view::npos || close == i) return std::nullopt;
  return text.substr(i, close - i);
}

}  // namespace

std::optional<std::string_view> tomlString(std::string_view text, std::string_view key) {
  // (?m)^ holds at the start of the text and after every line feed.
  std::size_t lineStart = 0;
  for (;;) {
    if (auto m = tomlAt(text, lineStart, key)) return m;
    std::size_t nl = text.find('\n', lineStart);
    if (nl == std::string_view::npos) return std::nullopt;
    lineStart = nl + 1;
  }
}

std::vector<ResourceLocation> resourceLocations(std::string_view text) {
  std::vector<ResourceLocation> out;
  forEachResourceLocation(text, [&](const ResourceLocation& loc) { out.push_back(loc); });
  return out;
}

void forEachResourceLocation(std::string_view text, const std::function<void(const ResourceLocation&)>& visit) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t q = text.find('"', i);
    if (q == std::string_view::npos) break;
    // Group 1 is tried first (greedy "?"): a namespace run and a colon.
    std::size_t p = q + 1;
    while (p < text.size() && isNamespaceByte(text[p])) ++p;
    ResourceLocation loc;
    std::size_t pathStart = q + 1;
    if (p > q + 1 && p < text.size() && text[p] == ':') {
      loc.hasNs = true;
      loc.ns = text.substr(q + 1, p - q - 1);
      pathStart = p + 1;
    }
    std::size_t e = pathStart;
    while (e < text.size() && isPathByte(text[e])) ++e;
    if (e > pathStart && e < text.size() && text[e] == '"') {
      loc.path = text.substr(pathStart, e - pathStart);
      visit(loc);
      i = e + 1;
      continue;
    }
    // No match at this quote; without group 1 the path run stops at the same
    // colon or byte, so the quote cannot start a match either way.
    i = q + 1;
  }
}

std::vector<std::string_view> printableRuns(std::string_view bytes) {
  std::vector<std::string_view> out;
  forEachPrintableRun(bytes, [&](std::string_view run) { out.push_back(run); });
  return out;
}

void forEachPrintableRun(std::string_view bytes, const std::function<void(std::string_view)>& visit) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    while (i < bytes.size() && !(bytes[i] >= 0x20 && bytes[i] <= 0x7e)) ++i;
    std::size_t start = i;
    while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x7e) ++i;
    if (i - start >= 5) visit(bytes.substr(start, i - start));
  }
}

bool isSceneId(std::string_view id) {
  return id.size() >= 4 && id[0] == 's' && isDigit(id[1]) && isDigit(id[2]) && id[3] == '_';
}

std::string nameFilter(std::string_view text) {
  std::string lower = platform::lowerCase(text);
  std::string out;
  out.reserve(lower.size());
  bool inRun = false;
  for (char c : lower) {
    if (isNamespaceByte(c)) {
      out.push_back(c);
      inRun = false;
    } else if (!inRun) {
      out.push_back('_');
      inRun = true;
    }
  }
  return out;
}

}  // namespace pelterra::patterns

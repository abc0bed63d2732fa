// The token scanner shared by text and class-file renaming. Internal to
// src/rename.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelterra::rename_detail {

// An occurrence is a token when the bytes on either side of it (where there
// are any) are not ASCII letters or digits.
inline bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Replaces every token occurrence of `from` in `text` by `to`, searching on
// right after each occurrence so that occurrences never overlap. Returns the
// number of replacements; only when it is above 0 does `out` hold the new
// text. `out` must not share storage with `text`; an empty `from` matches
// nothing.
inline int replaceToken(std::string_view text, std::string_view from, std::string_view to, std::string& out) {
  if (from.empty()) return 0;
  int count = 0;
  std::size_t copied = 0;
  for (std::size_t pos = text.find(from); pos != std::string_view::npos; pos = text.find(from, pos)) {
    std::size_t end = pos + from.size();
    bool token = (pos == 0 || !isAsciiAlnum(text[pos - 1])) && (end == text.size() || !isAsciiAlnum(text[end]));
    if (token) {
      if (count == 0) {
        out.clear();
        out.reserve(text.size() + (to.size() > from.size() ? 4 * (to.size() - from.size()) : 0));
      }
      out.append(text.substr(copied, pos - copied));
      out.append(to);
      copied = end;
      ++count;
    }
    pos = end;
  }
  if (count > 0) out.append(text.substr(copied));
  return count;
}

// Applies each pair in turn to the running text. Returns the total number of
// replacements; only when it is above 0 does `out` hold the new text.
inline int replaceAllTokens(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view text,
                            std::string& out) {
  std::string current, scratch;
  std::string_view running = text;
  int total = 0;
  for (const auto& [from, to] : pairs) {
    int n = replaceToken(running, from, to, scratch);
    if (n == 0) continue;
    current.swap(scratch);
    running = current;
    total += n;
  }
  if (total > 0) out = std::move(current);
  return total;
}

}  // namespace pelterra::rename_detail

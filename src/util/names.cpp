#include "util/names.h"

#include "platform/unicode.h"

namespace pelterra {

std::string filterName(std::string_view text) {
  const std::string lower = platform::lowerCase(text);
  std::string out;
  out.reserve(lower.size());
  bool inRun = false;
  for (const char c : lower) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
    if (keep) {
      out.push_back(c);
      inRun = false;
    } else if (!inRun) {
      // Every byte of a multi-byte character is outside the set, so a run of
      // characters is a run of bytes here.
      out.push_back('_');
      inRun = true;
    }
  }
  return out;
}

}  // namespace pelterra

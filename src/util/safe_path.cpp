#include "util/safe_path.h"

namespace pelterra {

bool isSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  // A NUL ends the name early, "\" is a separator on Windows and ":" a drive
  // or an alternate data stream there: none belongs in a portable name.
  if (path.find_first_of(std::string_view("\0\\:", 3)) != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace pelterra

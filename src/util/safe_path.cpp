#include "util/safe_path.h"

namespace pelterra {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool isSafeRelativePath(std::string_view path) {
  if (path.empty() || isSeparator(path.front())) return false;
  if (path.find('\0') != std::string_view::npos) return false;
  if (path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':') return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace pelterra

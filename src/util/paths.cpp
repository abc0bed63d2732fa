/*
 * Converts between UTF-8 text and std::filesystem::path, and cuts paths at the system's separators
 * or at both "/" and "\". Helpers bound to the system's rules go through nativePath and return
 * through utf8Text. Those that return a string_view slice their argument, so the result lives no
 * longer than the caller's text.
 */
#include "util/paths.h"

#include "util/safe_path.h"

namespace pelterra {
namespace {

// Where the extension's "." is, or npos when the last part has none.
std::size_t extensionDot(std::string_view name) {
  // In "a.b/c" the last "." has a "/" after it, so it belongs to a folder and does not count.
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find_first_of("/\\", dot) != std::string_view::npos)
    return std::string_view::npos;
  return dot;
}

}  // namespace

std::filesystem::path nativePath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Text(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path joinRelative(std::string_view folder, std::string_view relative) {
  std::filesystem::path out = nativePath(folder);
  std::size_t start = 0;
  while (true) {
    std::size_t slash = relative.find('/', start);
    // With /= a part that has its own root, such as "C:" on Windows, can replace `out` instead of
    // extending it, hence the caller's check.
    out /= nativePath(relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

std::string nativeLastPart(std::string_view path) {
  // "mods/" has no filename, so one step up gives "mods". A bare root is its own parent; the
  // has_relative_path test keeps it from looping forever.
  std::filesystem::path p = nativePath(path);
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return utf8Text(p.filename());
}

std::string_view lastPartOfAnyPath(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string nativeFolder(std::string_view path) {
  std::filesystem::path parent = nativePath(path).parent_path();
  return parent.empty() ? "." : utf8Text(parent);
}

std::string_view withoutExtension(std::string_view name) {
  std::size_t dot = extensionDot(name);
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

std::string_view extensionOf(std::string_view name) {
  std::size_t dot = extensionDot(name);
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace pelterra

// Path parts, native paths and joining relative paths to a folder.
//
// Two kinds of path meet in this program, and each helper's name says which
// one it takes:
//   - entry names ("assets/x/textures/y.png"): files inside archives and
//     packs, and paths in requests. "/" separates; "\" is an ordinary
//     character (zip names use "/" only).
//   - native paths: what the user's system gave us (dialogs, the command
//     line, settings). They follow the system's rules: on Windows "\"
//     separates as well as "/", elsewhere only "/".
// A file name the page sends may come from either kind of system, so its
// last part is found by lastPartOfAnyPath.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "util/safe_path.h"

namespace pelterra {

// A native path from UTF-8 text, so that non-ASCII names survive on Windows.
std::filesystem::path nativePath(std::string_view utf8);

// The UTF-8 text of a native path.
std::string utf8Text(const std::filesystem::path& path);

// `folder` joined with each "/"-separated part of `relative`. The caller
// checks `relative` with isSafeRelativePath first.
std::filesystem::path joinRelative(std::string_view folder, std::string_view relative);

// An entry name's last part: the text after its last "/" ("" for a folder
// entry such as "a/b/").
// (Inline: the catalogue asks this of every entry.)
inline std::string_view entryLastPart(std::string_view entry) {
  std::size_t slash = entry.rfind('/');
  return slash == std::string_view::npos ? entry : entry.substr(slash + 1);
}

// An entry name's folder: the text before its last "/"; "" at the top.
inline std::string_view entryFolder(std::string_view entry) {
  std::size_t slash = entry.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : entry.substr(0, slash);
}

// A native path's last part; separators at its end are passed over, so a
// folder given as "mods/" is "mods".
std::string nativeLastPart(std::string_view path);

// The last part of a path whose system is not known (a file name the page
// sends): both "/" and "\" separate.
std::string_view lastPartOfAnyPath(std::string_view path);

// A native path's folder; "." for a bare name or empty text.
std::string nativeFolder(std::string_view path);

// A file name without its extension: the text from the last "." is cut.
// Only the last part counts: a "." followed by "/" or "\" is left, so a
// path of either kind keeps its folders whole.
std::string_view withoutExtension(std::string_view name);

// The extension after the last "." of a file name, without the "."; empty
// when the last part (after any "/" or "\") has none.
std::string_view extensionOf(std::string_view name);

}  // namespace pelterra

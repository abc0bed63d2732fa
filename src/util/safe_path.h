// Checks on relative paths that come from outside: zip entry names, the keys
// of a dropped bundle, paths inside a pack. Such a path is later joined to a
// folder the user chose (saving, exporting, renaming on disk), so it must not
// be able to name anything outside that folder.
#pragma once

#include <string_view>

namespace pelterra {

// True when `path` is a non-empty relative path that stays inside whatever
// folder it is joined to: no ".." part, not absolute ("/x", "\x", "\\host"),
// no drive letter ("C:", "c:/x", "C:x") and no NUL byte. Both "/" and "\"
// count as separators, since Windows treats either as one. Empty parts and
// "." parts ("a//b", "./a") are harmless and allowed.
bool isSafeRelativePath(std::string_view path);

}  // namespace pelterra

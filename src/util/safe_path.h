// Checks on relative paths that come from outside: zip entry names, the keys
// of a dropped bundle, paths inside a pack. Such a path is later joined to a
// folder the user chose (saving, exporting, renaming on disk), so it must not
// be able to name anything outside that folder.
#pragma once

#include <string_view>

namespace pelterra {

// True when `path` is a non-empty relative "/"-separated path that stays
// inside whatever folder it is joined to and names the same file on every
// system: every part non-empty and neither "." nor "..", not absolute, and
// no "\\" (a separator on Windows), no ":" (a drive letter or an alternate
// data stream on Windows) and no NUL byte. One rule for everything that
// guards a write: "a//b" and "./a" are refused too.
bool isSafeRelativePath(std::string_view path);

}  // namespace pelterra

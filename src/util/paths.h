// Relative paths that come from archives, packs and requests, and joining
// them to a folder on disk without ever leaving that folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pelterra {

// True when `path` is a "/"-separated relative path that stays inside any
// folder it is joined to: not empty, not absolute, no drive letter or other
// ":" (a Windows stream name), no "\" (a separator on Windows), no NUL, and
// no empty, "." or ".." part.
bool isSafeRelativePath(std::string_view path);

// A native path from UTF-8 text, so that non-ASCII names survive on Windows.
std::filesystem::path nativePath(std::string_view utf8);

// The UTF-8 text of a native path.
std::string utf8Text(const std::filesystem::path& path);

// `folder` joined with each "/"-separated part of `relative`. The caller
// checks `relative` with isSafeRelativePath first.
std::filesystem::path joinRelative(std::string_view folder, std::string_view relative);

}  // namespace pelterra

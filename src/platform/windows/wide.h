// UTF-8 inside, UTF-16 at every Windows call.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace pelterra::platform::win {

// Invalid UTF-8 becomes U+FFFD.
std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view utf16);

// A path for the file system calls: '/' becomes '\'.
std::wstring widePath(std::string_view utf8);

// The system's text for an error code, without a final full stop.
std::string errorText(DWORD code);

}  // namespace pelterra::platform::win

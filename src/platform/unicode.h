// Unicode case mapping of UTF-8 text. Invalid UTF-8 sequences are copied
// byte for byte. Thread safe.
#pragma once

#include <string>
#include <string_view>

namespace pelterra::platform {

// Full case folding, for comparisons that ignore letter case ("Straße" and
// "STRASSE" fold to the same text).
std::string foldCase(std::string_view text);

// Simple per-character lower-casing (the length in characters is kept).
std::string lowerCase(std::string_view text);

}  // namespace pelterra::platform

// Standard Base64 (RFC 4648 alphabet "A-Z a-z 0-9 + /", padded with "=").
// Pure functions; thread safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelterra {

// Encodes `bytes` with padding and without line breaks.
std::string base64Encode(std::string_view bytes);

// Decodes padded standard Base64. Line feeds and carriage returns are
// ignored (wrapped data URLs exist); any other character outside the
// alphabet, a length that is not a multiple of four, or padding anywhere but
// at the end gives nullopt. Unused low bits of the last group are not checked.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace pelterra

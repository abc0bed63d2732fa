// Standard Base64 (RFC 4648 alphabet with "+" and "/", padded with "=").
#pragma once

#include <string>
#include <string_view>

#include "util/result.h"

namespace pelterra {

// Encodes `bytes`, padding the last group with "=".
std::string base64Encode(std::string_view bytes);

// Decodes padded standard Base64. Carriage returns and line feeds anywhere in
// the text are skipped (wrapped Base64); any other byte outside the alphabet,
// missing or misplaced padding, or a lone trailing character is an error.
[[nodiscard]] Result<std::string> base64Decode(std::string_view text);

}  // namespace pelterra

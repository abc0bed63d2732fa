// Request bodies that hold one JSON object.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "util/result.h"

namespace pelterra {

// Decodes `body` as a JSON object; `null` reads as an empty object. Errors:
// "unexpected end of JSON input" for a blank body, the parser's own text for
// bad JSON, "<what>: nesting deeper than 512 levels", "cannot read <what>
// from a JSON <type>" for another value.
[[nodiscard]] Result<nlohmann::json> parseJsonObject(std::string_view body, std::string_view what);

}  // namespace pelterra

/*
 * Turns a request body into a JSON object. Blank text is refused before parsing to give it a fixed
 * message, while errors from readJson pass through unchanged.
 */
#include "util/json_body.h"

#include <string>

#include "util/json_read.h"
#include "util/text.h"

namespace pelterra {

Result<nlohmann::json> parseJsonObject(std::string_view body, std::string_view what) {
  if (trimSpace(body).empty()) return fail("unexpected end of JSON input");
  Result<nlohmann::json> parsed = readJson(body, what);
  if (!parsed) return std::unexpected(parsed.error());
  nlohmann::json obj = std::move(*parsed);
  if (obj.is_null()) return nlohmann::json::object();
  if (!obj.is_object()) return fail("cannot read " + std::string(what) + " from a JSON " + obj.type_name());
  return obj;
}

}  // namespace pelterra

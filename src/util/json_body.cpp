#include "util/json_body.h"

#include <string>

#include "util/text.h"

namespace pelterra {

Result<nlohmann::json> parseJsonObject(std::string_view body, std::string_view what) {
  if (trimSpace(body).empty()) return fail("unexpected end of JSON input");
  nlohmann::json obj;
  try {
    obj = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  if (obj.is_null()) return nlohmann::json::object();
  if (!obj.is_object()) return fail("cannot read " + std::string(what) + " from a JSON " + obj.type_name());
  return obj;
}

}  // namespace pelterra

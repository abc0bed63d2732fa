// Opened files. Placeholder until the zip container and catalogue land:
// the engine needs only the record's name and its catalogue as JSON.
#pragma once

#include <nlohmann/json.hpp>

namespace pelterra {

struct Jar {
  nlohmann::ordered_json catalog;
};

inline nlohmann::ordered_json catalogJson(const Jar& jar) { return jar.catalog; }

}  // namespace pelterra

// The current moment as Unix seconds, the form zip headers, backup names
// and pack dates are made from.
#pragma once

#include <chrono>
#include <cstdint>

namespace pelterra {

inline std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace pelterra

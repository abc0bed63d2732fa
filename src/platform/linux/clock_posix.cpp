#include <ctime>

#include "platform/clock.h"

namespace pelterra::platform {

LocalTime localTime(std::int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  // localtime_r: std::localtime shares one buffer between threads.
  if (!localtime_r(&t, &tm)) return {};
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace pelterra::platform

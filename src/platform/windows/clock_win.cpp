/*
 * Splits Unix seconds into local date and time fields, shifting tm's years since 1900 and
 * zero-based months.
 */
#include <ctime>

#include "platform/clock.h"

namespace pelterra::platform {

LocalTime localTime(std::int64_t unixSeconds) {
  __time64_t t = static_cast<__time64_t>(unixSeconds);
  std::tm tm{};
  if (_localtime64_s(&tm, &t) != 0) return {};
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace pelterra::platform

// The local clock: calendar fields of a moment in the user's time zone, as
// zip headers and dated backup names want them. Thread safe.
#pragma once

#include <cstdint>

namespace pelterra::platform {

struct LocalTime {
  int year = 1970;  // four digits
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int hour = 0;     // 0-23
  int minute = 0;
  int second = 0;  // 0-60 (a leap second may show)
};

// The calendar fields of `unixSeconds` in the local time zone; the Unix
// epoch in UTC fields when the system cannot convert it.
LocalTime localTime(std::int64_t unixSeconds);

}  // namespace pelterra::platform

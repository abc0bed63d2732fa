/*
 * Holds independent start-up helpers that keep no state; time and sleeping come in as functions,
 * so the waiting loop touches no clock itself.
 */
#include "app/startup.h"

#include <algorithm>
#include <string_view>

#include "util/text.h"

namespace pelterra {

// A 1920 x 1080 screen gives 1651 x 928 with a minimum of 1023 x 575. The long long step keeps the
// product from overflowing int.
WindowSize windowSizeFor(int screenWidth, int screenHeight) {
  WindowSize s{1440, 900, 0, 0};
  if (screenWidth != 0 && screenHeight != 0) {
    // Whole-number percentages keep the truncation exact (no 0.86 rounding).
    s.width = std::min(static_cast<int>(static_cast<long long>(screenWidth) * 86 / 100), 1800);
    s.height = std::min(static_cast<int>(static_cast<long long>(screenHeight) * 86 / 100), 1100);
  }
  s.minWidth = static_cast<int>(static_cast<long long>(s.width) * 62 / 100);
  s.minHeight = static_cast<int>(static_cast<long long>(s.height) * 62 / 100);
  return s;
}

bool debugFlag(const char* envValue) { return envValue && std::string_view(envValue) == "1"; }

// Escaping keeps characters such as "&" in a path from ending the parameter.
std::string openArgSuffix(const std::vector<std::string>& args) {
  if (args.empty() || !endsWithNoCase(args[0], ".jar")) return "";
  return "&open=" + urlEscape(args[0]);
}

void waitWhilePinged(const std::function<std::chrono::milliseconds()>& sinceLastPing,
                     const std::function<void(std::chrono::seconds)>& sleep) {
  for (;;) {
    sleep(std::chrono::seconds(5));
    // Exactly 45 seconds still waits another step.
    if (sinceLastPing() > std::chrono::seconds(45)) return;
  }
}

}  // namespace pelterra

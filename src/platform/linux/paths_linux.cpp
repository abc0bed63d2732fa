#include <cstdlib>

#include "platform/paths.h"

namespace pelterra::platform {

std::string homeDir() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "";
}

std::string userConfigDir() {
  // The XDG base-directory rule: only an absolute $XDG_CONFIG_HOME counts.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  std::string home = homeDir();
  return home.empty() ? "" : home + "/.config";
}

}  // namespace pelterra::platform

/*
 * Derives the user's folders from environment variables, read afresh on each call. An unset or
 * empty HOME gives an empty string, which userConfigDir passes on.
 */
#include <cstdlib>
#include <filesystem>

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

std::string defaultModsDir() {
  const char* appData = std::getenv("APPDATA");
  // With APPDATA unset and HOME "/home/u" the result is "/home/u/.minecraft/mods"; with neither,
  // it is the relative ".minecraft/mods".
  std::filesystem::path base = appData && *appData ? std::filesystem::path(appData) : std::filesystem::path(homeDir());
  return (base / ".minecraft" / "mods").string();
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string registeredAppPath(const std::string&, bool) { return ""; }

}  // namespace pelterra::platform

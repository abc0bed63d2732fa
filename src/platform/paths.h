// Where the user's folders are. Thread safe; reads the environment.
#pragma once

#include <string>

namespace pelterra::platform {

// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config);
// empty when it cannot be determined.
std::string userConfigDir();

// The user's home folder; empty when unknown.
std::string homeDir();

// The Minecraft mods folder's usual place: .minecraft/mods in %APPDATA% when
// that is set, else in the home folder.
std::string defaultModsDir();

// The value of an environment variable; empty when it is unset.
std::string environment(const char* name);

// The program registered for `exe` (say "msedge.exe") under
// Software\Microsoft\Windows\CurrentVersion\App Paths in the user's part
// of the registry, or with `machineWide` the machine's: the key's default
// value, environment variables expanded. Empty where there is none (always
// on Linux, which has no registry).
std::string registeredAppPath(const std::string& exe, bool machineWide);

}  // namespace pelterra::platform

// Where the user's folders are. Thread safe; reads the environment.
#pragma once

#include <string>

namespace pelterra::platform {

// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config);
// empty when it cannot be determined.
std::string userConfigDir();

// The user's home folder; empty when unknown.
std::string homeDir();

}  // namespace pelterra::platform

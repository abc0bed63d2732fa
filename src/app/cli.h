// Command-line uses of the executable besides starting the studio.
#pragma once

#include <string>
#include <vector>

namespace pelterra {

// `pelterra catalog FILE`: opens FILE as the studio would and prints its
// catalogue as JSON on stdout. On failure prints the error on stderr and
// returns 1.
int runCatalogCommand(const std::vector<std::string>& args);

}  // namespace pelterra

#include "app/cli.h"

#include <cstdio>

namespace pelterra {

int runCatalogCommand(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: pelterra catalog FILE\n");
    return 2;
  }
  // FIXME: opening files arrives with the zip container and the catalogue.
  std::fprintf(stderr, "%s: cannot open files yet\n", args[1].c_str());
  return 1;
}

}  // namespace pelterra

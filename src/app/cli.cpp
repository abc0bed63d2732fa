#include "app/cli.h"

#include <cstdio>

#include "opening/open.h"

namespace pelterra {

int runCatalogCommand(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: pelterra catalog FILE\n");
    return 2;
  }
  const std::string& path = args[1];
  // The same reader choice as opening a path in the studio.
  Result<std::shared_ptr<const Jar>> jar = openPathAny(path);
  if (!jar) {
    std::fprintf(stderr, "%s\n", jar.error().text.c_str());
    return 1;
  }
  // As the open-by-path route does: the file's location is known; no tab.
  std::string out = catalogJson(**jar, "", path).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

}  // namespace pelterra

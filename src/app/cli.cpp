#include "app/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "convert/bbdoc.h"
#include "convert/bbmodel.h"
#include "files/jar.h"

namespace pelterra {
namespace {

Result<std::string> readWholeFile(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    return fail(path + ": opening folders from the command line is not supported yet");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(path + ": " + std::strerror(errno));
  std::string bytes;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size > 0) bytes.resize(static_cast<std::size_t>(size));
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return fail(path + ": read error");
  return bytes;
}

std::string baseName(const std::string& path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

int runCatalogCommand(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: pelterra catalog FILE\n");
    return 2;
  }
  const std::string& path = args[1];
  Result<std::string> bytes = readWholeFile(path);
  if (!bytes) {
    std::fprintf(stderr, "%s\n", bytes.error().text.c_str());
    return 1;
  }
  // FIXME: BBS models, folders and models zips open here once their readers
  // exist; until then every other file is read as a mod jar.
  Result<std::shared_ptr<Jar>> jar =
      isBBModel(path, *bytes) ? OpenBBModel(path, std::move(*bytes)) : OpenJar(baseName(path), std::move(*bytes));
  if (!jar) {
    std::fprintf(stderr, "%s\n", jar.error().text.c_str());
    return 1;
  }
  // As the open-by-path route does: the file's location is known.
  (*jar)->FilePath = path;
  (*jar)->Catalog.FilePath = path;
  std::string out = catalogJson(**jar).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

}  // namespace pelterra

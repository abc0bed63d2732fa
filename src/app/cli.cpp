#include "app/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "files/jar.h"
#include "files/pack.h"
#include "util/text.h"

namespace pelterra {
namespace {

Result<std::string> readWholeFile(const std::string& path) {
  std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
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

// A folder's own name, also for "." or a path ending in a separator.
std::string folderName(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(folder, ec);
  if (ec) abs = folder;
  abs = abs.lexically_normal();
  if (!abs.has_filename()) abs = abs.parent_path();
  std::u8string name = abs.filename().u8string();
  return std::string(name.begin(), name.end());
}

Result<std::shared_ptr<Jar>> openFolder(const std::filesystem::path& folder, bool recurse) {
  std::u8string text = folder.u8string();
  std::string root(text.begin(), text.end());
  Result<FileSet> files = readPackDir(root, recurse);
  if (!files) return std::unexpected(files.error());
  return OpenFolderPack(folderName(folder), root, std::move(*files), nullptr);
}

// Chooses the reader as the studio does for a path on disk.
Result<std::shared_ptr<Jar>> openPath(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path native(std::u8string(path.begin(), path.end()));
  std::error_code ec;
  fs::file_status st = fs::status(native, ec);
  if (ec) return fail(path + ": " + ec.message());
  if (!fs::exists(st)) return fail(path + ": " + std::make_error_code(std::errc::no_such_file_or_directory).message());
  if (fs::is_directory(st)) return openFolder(native, true);
  if (endsWithNoCase(path, ".bbs.json")) {
    fs::path folder = native.parent_path();
    return openFolder(folder.empty() ? fs::path(".") : folder, false);
  }
  Result<std::string> bytes = readWholeFile(path);
  if (!bytes) return std::unexpected(bytes.error());
  std::string name = baseName(path);
  if (bytes->size() >= 5 && bytes->starts_with("PK") && !zipLooksLikeMod(*bytes)) {
    Result<FileSet> files = filesFromZip(*bytes);
    if (!files) return std::unexpected(files.error());
    return OpenFolderPack(name, "", std::move(*files), std::make_shared<const std::string>(std::move(*bytes)));
  }
  // FIXME: standalone .bbmodel files open here once their reader exists.
  return OpenJar(name, std::move(*bytes));
}

}  // namespace

int runCatalogCommand(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: pelterra catalog FILE\n");
    return 2;
  }
  const std::string& path = args[1];
  Result<std::shared_ptr<Jar>> jar = openPath(path);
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

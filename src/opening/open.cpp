#include "opening/open.h"

#include <filesystem>
#include <system_error>

#include "convert/bbmodel.h"
#include "opening/blockbench.h"
#include "opening/model_pack.h"
#include "platform/files.h"
#include "util/paths.h"
#include "util/text.h"

namespace pelterra {
namespace fs = std::filesystem;

namespace {

// A folder's own name, also for "." or a path ending in a separator.
std::string folderName(const std::string& folder) {
  std::error_code ec;
  fs::path abs = fs::absolute(nativePath(folder), ec);
  if (ec) abs = nativePath(folder);
  abs = abs.lexically_normal();
  if (!abs.has_filename()) abs = abs.parent_path();
  return utf8Text(abs.filename());
}

std::string systemError(const std::string& path, const std::error_code& ec) {
  return path + ": " + ec.message();
}

}  // namespace

Result<std::shared_ptr<const Jar>> openAny(const std::string& name, std::string bytes) {
  if (endsWithNoCase(name, ".bbs.json")) {
    return fail(
        "a model.bbs.json keeps its skins next to it \u2014 use Open (or drop its whole folder) so Pelterra can read "
        "the PNGs too");
  }
  if (isBBModel(name, bytes)) return OpenBBModel(name, std::move(bytes));
  SharedBytes shared = SharedBytes::of(std::move(bytes));
  if (shared.size() < 5 || !shared.view.starts_with("PK") || zipLooksLikeMod(shared.view)) {
    return OpenJar(name, shared);
  }
  Result<FileSet> files = filesFromZip(shared.view);
  if (!files) return std::unexpected(files.error());
  return OpenFolderPack(name, "", std::move(*files), shared);
}

Result<std::shared_ptr<const Jar>> openPathAny(const std::string& path) {
  std::error_code ec;
  fs::file_status st = fs::status(nativePath(path), ec);
  if (ec || !fs::exists(st)) {
    if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return fail(systemError(path, ec));
  }
  if (fs::is_directory(st)) {
    Result<FileSet> files = readPackDir(path, true);
    if (!files) return std::unexpected(files.error());
    return OpenFolderPack(folderName(path), path, std::move(*files), std::nullopt);
  }
  if (endsWithNoCase(path, ".bbs.json")) {
    const std::string folder = nativeFolder(path);
    Result<FileSet> files = readPackDir(folder, false);
    if (!files) return std::unexpected(files.error());
    return OpenFolderPack(folderName(folder), folder, std::move(*files), std::nullopt);
  }
  Result<std::string> bytes = platform::readWholeFile(path);
  if (!bytes) return std::unexpected(bytes.error());
  return openAny(nativeLastPart(path), std::move(*bytes));
}

}  // namespace pelterra

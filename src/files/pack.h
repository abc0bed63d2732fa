// Model folders, models zips and dropped bundles ("packs").
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "files/jar.h"
#include "util/result.h"

namespace pelterra {

// Pack-relative path ("/"-separated) → the file's bytes.
using FileSet = std::map<std::string, std::string>;

[[nodiscard]] Result<FileSet> readPackDir(const std::string& root, bool recurse);
[[nodiscard]] Result<FileSet> filesFromZip(std::string_view zipBytes);
bool zipLooksLikeMod(std::string_view zipBytes);
// zipBytes is null when the pack did not come from a zip.
[[nodiscard]] Result<std::shared_ptr<Jar>> OpenFolderPack(std::string name, std::string root, FileSet files,
                                                          std::shared_ptr<const std::string> zipBytes);

}  // namespace pelterra

// Model folders, models zips and dropped bundles ("packs"): the files read
// and the mapping from the virtual entries shown back to those files.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "util/result.h"

namespace pelterra {

struct Jar;

// Pack-relative path ("/"-separated) → bytes.
using FileSet = std::map<std::string, std::string>;

struct folderPack {
  std::string root;                          // folder on disk; empty for a zip or bundle
  std::map<std::string, std::string> real;   // virtual entry path → pack path of its file
  bool zip = false;                          // the Jar's Raw is the pack's zip
  std::map<std::string, std::string> dupOf;  // skipped duplicate → the file that stands for it
  FileSet files;                             // every file read
};

[[nodiscard]] Result<FileSet> readPackDir(const std::string& root, bool recurse);
[[nodiscard]] Result<FileSet> filesFromZip(std::string_view zipBytes);
bool zipLooksLikeMod(std::string_view zipBytes);
// zipBytes is null when the pack did not come from a zip.
[[nodiscard]] Result<std::shared_ptr<Jar>> OpenFolderPack(std::string name, std::string root, FileSet files,
                                                          std::shared_ptr<const std::string> zipBytes);

}  // namespace pelterra

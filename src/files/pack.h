// A folder, models zip or dropped bundle opened as one Jar: the files read
// and the mapping from the virtual entries shown back to those files.
#pragma once

#include <map>
#include <string>

namespace pelterra {

// Pack-relative path ("/"-separated) → bytes.
using FileSet = std::map<std::string, std::string>;

struct folderPack {
  std::string root;                          // folder on disk; empty for a zip or bundle
  std::map<std::string, std::string> real;   // virtual entry path → pack path of its file
  bool zip = false;                          // the Jar's Raw is the pack's zip
  std::map<std::string, std::string> dupOf;  // skipped duplicate → the file that stands for it
  FileSet files;                             // every file read
};

}  // namespace pelterra

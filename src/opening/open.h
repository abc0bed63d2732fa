// Opening whatever the user names or drops: a file given as its bytes, or
// a path on disk (a file, or a folder of models). Each opener hands back a
// finished record (opening/jar.h).
#pragma once

#include <memory>
#include <string>

#include "opening/jar.h"
#include "util/result.h"

namespace pelterra {

// Opens a file given as its bytes: a Blockbench document, a mod jar (also
// anything that is not a zip, so that its reader names the fault) or a zip
// of models. `name` is the file's last name.
[[nodiscard]] Result<std::shared_ptr<const Jar>> openAny(const std::string& name, std::string bytes);

// Opens a path on disk: a folder of models (sub-folders included), the
// folder of a model.bbs.json (that folder only), or any other file by its
// bytes. A path that cannot be looked up or read gives the system's error.
[[nodiscard]] Result<std::shared_ptr<const Jar>> openPathAny(const std::string& path);

}  // namespace pelterra

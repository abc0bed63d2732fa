// Opening whatever the user names or drops: a file given as its bytes, or
// a path on disk (a file, or a folder of models); the mod jar opener the
// others build on, and the standalone Blockbench document's. Each opener
// hands back a finished record (opening/jar.h) with its catalogue
// (opening/catalog_builder.h); the opener of folders and zips of models is
// in opening/model_pack.h, the conversion of Blockbench documents inside
// opened files in opening/blockbench.h.
#pragma once

#include <memory>
#include <string>

#include "opening/jar.h"
#include "util/result.h"
#include "util/shared_bytes.h"

namespace pelterra {

// Opens a mod jar from its bytes: the archive, the Blockbench documents
// inside, then the catalogue. Errors: "this is not a valid .jar / zip file:
// <reason>", or "no textures (assets/*/textures/*.png) were found in this jar".
[[nodiscard]] Result<std::shared_ptr<const Jar>> OpenJar(std::string name, SharedBytes bytes);
[[nodiscard]] Result<std::shared_ptr<const Jar>> OpenJar(std::string name, std::string bytes);
// The same, handing the record over still open for its opener to finish.
[[nodiscard]] Result<std::shared_ptr<Jar>> buildJarRecord(std::string name, SharedBytes bytes);

// Opens a standalone .bbmodel (`name` is its file name or path) as an opened
// file whose entries are its textures, its quad model and a descriptor.
// Errors: the converter's (convertBBModel), or the jar opener's.
[[nodiscard]] Result<std::shared_ptr<const Jar>> OpenBBModel(const std::string& name, std::string bytes);

// Takes display names, categories and humanoid flags of models converted
// from inner .bbmodel files from their bbMeta records, then re-sorts.
void applyInnerBBMeta(Jar& jar);

// Opens a file given as its bytes: a Blockbench document, a mod jar (also
// anything that is not a zip, so that its reader names the fault) or a zip
// of models. `name` is the file's last name.
[[nodiscard]] Result<std::shared_ptr<const Jar>> openAny(const std::string& name, std::string bytes);

// Opens a path on disk: a folder of models (sub-folders included), the
// folder of a model.bbs.json (that folder only), or any other file by its
// bytes. A path that cannot be looked up or read gives the system's error.
[[nodiscard]] Result<std::shared_ptr<const Jar>> openPathAny(const std::string& path);

}  // namespace pelterra

// Blockbench documents kept by an opened file.
#pragma once

#include <memory>
#include <string>

#include "util/result.h"

namespace pelterra {

struct Jar;

// Converts every .bbmodel entry of `jar` (those under assets/<namespace>/):
// files their textures and quad models as virtual entries and records each
// document in jar.bbInner and jar.bbMeta. Called while the record is built,
// after its entries are known and before its catalogue.
void loadInnerBBModels(Jar& jar);

[[nodiscard]] Result<std::shared_ptr<Jar>> OpenBBModel(const std::string& name, std::string bytes);

}  // namespace pelterra

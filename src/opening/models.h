// The two model readers the catalogue runs over JSON entries under assets/:
// quad models ("qon": "tex", "bones", "quads") and GeckoLib / Bedrock
// .geo.json geometry files. Both fill a ModelInfo, add the model's id to the
// Models list of every catalogue texture it uses (no duplicates) and read
// the language table. Neither reports errors: what is not a model gives none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "opening/catalog.h"

namespace pelterra {

// A quad model at `path` (namespace `ns`), or none. Only bytes that contain
// both "\"tex\"" and "\"quads\"" are decoded at all.
std::optional<ModelInfo> parseQonModel(Catalog& c, std::string_view ns, std::string_view path, std::string_view bytes);

// The entry path that a quad model's texture reference names. `assetRoot` is
// the model's path without its last two components ("assets/<ns>" for
// "assets/<ns>/<folder>/<name>.json"). The answer may name no texture.
std::string resolveTex(const Catalog& c, std::string_view assetRoot, std::string_view ref);

// A geometry file's model, or none when no texture of its namespace bears
// its name. A document that does not decode still gives a model (with zero
// counts) when the texture exists.
std::optional<ModelInfo> parseGeoModel(Catalog& c, std::string_view ns, std::string_view path, std::string_view bytes);

}  // namespace pelterra

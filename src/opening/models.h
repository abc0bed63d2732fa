// The two model readers the catalogue runs over JSON entries under assets/:
// quad models ("qon": "tex", "bones", "quads") and GeckoLib / Bedrock
// .geo.json geometry files. Both fill a ModelInfo, add the model's id to the
// Models list of every catalogue texture it uses (no duplicates) and read
// the language table. Neither reports errors: what is not a model gives none.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/geometry.h"
#include "opening/catalog.h"

namespace pelterra {

// The parts of a quad-model document the catalogue needs: texture and bone
// names, and per quad list its length and the first number of each record.
// JSON null reads as the empty value wherever a value is expected, as
// lenient decoders do; of members with equal keys the last one counts, as
// in a decoded object.
struct QonDoc {
  struct QuadList {
    bool isList = false;  // false: null, which reads as no list
    bool bad = false;     // not a list of numbers (and nulls)
    std::size_t length = 0;
    std::vector<double> recordStarts;  // elements 0, 24, 48, ... (null as 0)
    // Per record's first number (its bone), the box around the corners of
    // its whole records.
    std::map<double, std::pair<Vec3, Vec3>> boneBoxes;
  };
  std::vector<std::string> tex;
  std::vector<std::string> bones;
  std::map<std::string, QuadList, std::less<>> quads;
};

// A cube of a geometry bone: where it is and how it is turned. Members the
// file leaves out, or gives another type, read as 0.
struct GeoCube {
  Vec3 origin{};
  Vec3 size{};
  Vec3 rotation{};
  std::optional<Vec3> pivot;      // none: the cube turns about its centre
  std::optional<double> inflate;  // none: the bone's
};

// A bone of a geometry file's first geometry, its number of cubes (every
// element of "cubes") and where it and its cubes are.
struct GeoBone {
  std::string name;
  std::size_t cubes = 0;
  std::optional<std::string> parent;
  Vec3 pivot{};
  Vec3 rotation{};
  double inflate = 0;
  std::vector<GeoCube> boxes;  // the elements of "cubes" that are objects
};

// Whether the geometry stands as a player's (standsAsHumanoid), at rest or
// with its bones turned as the file poses them.
[[nodiscard]] bool geoStandsAsHumanoid(const std::vector<GeoBone>& bones);

// The reading half of the two readers, which needs no catalogue and may run
// on any thread: a quad-model document (none when the bytes are no quad
// model), and the first geometry's bones (none when the document does not
// decode).
std::optional<QonDoc> readQonDoc(std::string_view bytes);
std::optional<std::vector<GeoBone>> readGeoBones(std::string_view bytes);

// The catalogue half: the model a read document gives, added to the
// catalogue's textures as parseQonModel and parseGeoModel do.
std::optional<ModelInfo> qonModel(Catalog& c, std::string_view path, const QonDoc& doc);
std::optional<ModelInfo> geoModel(Catalog& c, std::string_view ns, std::string_view path,
                                  const std::optional<std::vector<GeoBone>>& bones);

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

// The model readers the catalogue builder runs over JSON entries under
// assets/: quad models ("qon": "tex", "bones", "quads") and GeckoLib /
// Bedrock .geo.json geometry files. Each reader has two halves: reading
// turns bytes into a document on any thread and needs no catalogue; the
// model half turns a document into ModelInfo records, looking up the
// catalogue's textures and language table without changing them. Filing
// the models, and their ids on the textures they use, is the builder's
// (opening/catalog_builder.h). Neither reports errors: what is not a model
// gives none.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/geometry.h"
#include "opening/catalog.h"
#include "opening/jar.h"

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

// A bone of a geometry, its number of cubes (every element of "cubes") and
// where it and its cubes are.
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

// One geometry of a geometry file. Files hold them in a "minecraft:geometry"
// list (identifier under "description"), or, in the older form, as members
// of the document itself whose keys are the identifiers; either form may
// name a parent after a colon ("geometry.x:geometry.parent") whose bones the
// geometry takes as its own unless it has a bone of the same name.
struct GeoGeometry {
  std::string identifier;  // as written, parent included; may be empty
  bool legacy = false;     // a member of the document (the older form)
  std::vector<GeoBone> bones;
};

// The reading half of the two readers, which needs no catalogue and may run
// on any thread: a quad-model document (none when the bytes are no quad
// model), and the geometries of a geometry file in document order, those of
// "minecraft:geometry" first (none when the document does not decode).
std::optional<QonDoc> readQonDoc(std::string_view bytes);
std::optional<std::vector<GeoGeometry>> readGeoGeometries(std::string_view bytes);

// The model half: the models a read document gives, as parseQonModel and
// parseGeoModels describe them. `c` is read only (its textures and
// language table); the ids are filed on the textures by the builder.
std::optional<ModelInfo> qonModel(const Catalog& c, std::string_view path, const QonDoc& doc);
std::vector<ModelInfo> geoModels(const Catalog& c, std::string_view ns, std::string_view path,
                                 const std::optional<std::vector<GeoGeometry>>& geometries);

// A quad model at `path`, or none: both halves at once. Only bytes that
// contain both "\"tex\"" and "\"quads\"" are decoded at all.
std::optional<ModelInfo> parseQonModel(const Catalog& c, std::string_view path, std::string_view bytes);

// The entry path that a quad model's texture reference names. `assetRoot` is
// the model's path without its last two components ("assets/<ns>" for
// "assets/<ns>/<folder>/<name>.json"). The answer may name no texture.
std::string resolveTex(const Catalog& c, std::string_view assetRoot, std::string_view ref);

// The models of a geometry file, one per geometry identifier:
// - the file's first geometry is the file's model, its id the file name
//   without ".geo.json" and without a version part such as ".v1.0";
// - each further geometry whose identifier names another model (the name
//   without "geometry.", its parent and a version part such as ".v1.8", dots
//   made "_") is a model of that id, on its own texture (or that of the id
//   with trailing "_" parts dropped: "breeze_wind" for "breeze_wind_top"),
//   else on the file's.
// A model's texture is one of its namespace named after it (its id, then its
// identifier's name in full and its last part): first a texture of that file name, else one in a folder of
// that name (where mods keep the variants of a creature), those under an
// "entit…" folder first, then in path order. The file's model is left out
// when none is found. A document that does not decode still gives the file's
// model (with zero counts) when its texture exists. "geometry" names the
// geometry the page is to draw wherever the first of the list is not it.
std::vector<ModelInfo> parseGeoModels(const Catalog& c, std::string_view ns, std::string_view path,
                                      std::string_view bytes);
// The file's own model of parseGeoModels (its first), or none.
std::optional<ModelInfo> parseGeoModel(const Catalog& c, std::string_view ns, std::string_view path,
                                       std::string_view bytes);

// A block or item model of the opened file as the preview draws it
// (blockModelDoc of convert/block_model.h): its parent chain read from the
// file's models (each under the model size cap) and the game's own parents.
// Error: the id names no model of the file.
[[nodiscard]] Result<Doc> resolvedGameModel(const Jar& jar, std::string_view modelId);

}  // namespace pelterra

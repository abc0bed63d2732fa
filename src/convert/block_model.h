// The game's JSON block and item models (assets/<ns>/models/**.json) and
// blockstates (assets/<ns>/blockstates/*.json), resolved into what a preview
// draws: one model with its parent chain applied, its texture variables
// followed to texture references, and its elements or item layers.
//
// A model names a parent by id ("block/cube_all", "mymod:block/base"); the
// parents the game itself ships (cube, cross, stairs, item/generated, ...)
// are not inside mods, so this module defines them itself (builtinModel).
// Resolution never fails on what a mod holds: a parent that cannot be found,
// a loop in the chain or a variable that names nothing is a warning on the
// result, and the model keeps what is known.
//
// Thread safety: BlockModelResolver is not; resolveBlockstate and the free
// functions are pure.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/doc.h"

namespace pelterra {

// "block/stone" → "minecraft:block/stone"; a full id stays as it is. A
// leading "#" (a variable) or an empty text is returned unchanged.
std::string fullResourceId(std::string_view ref);

// The archive path of a model id: "ns:block/x" → "assets/ns/models/block/x.json".
std::string modelPath(std::string_view modelId);

// The archive path of a texture reference: "ns:block/x" →
// "assets/ns/textures/block/x.png".
std::string texturePath(std::string_view textureRef);

// The model id of an archive path under assets/<ns>/models/, without ".json";
// nullopt for any other path.
std::optional<std::string> modelIdOfPath(std::string_view path);

// What a resolved model draws.
enum class BlockModelKind {
  Elements,   // boxes from `elements`
  Generated,  // an item sprite extruded one pixel thick (item/generated)
  Entity,     // drawn by code (builtin/entity): nothing to show here
  Empty,      // no elements anywhere in the chain
};

struct ResolvedBlockModel {
  std::string id;
  BlockModelKind kind = BlockModelKind::Empty;
  // The ids from the model itself to the root of its chain.
  std::vector<std::string> chain;
  // Every texture variable of the chain (the model's own win), each followed
  // to a texture reference ("ns:block/x"), or left as "#name" when it leads
  // nowhere.
  std::map<std::string, std::string> textures;
  // The texture references the model paints (faces' and layers'), sorted,
  // each once; unresolved variables are not among them.
  std::vector<std::string> painted;
  // The item layers of a generated model, layer0 first (texture references).
  std::vector<std::string> layers;
  // Faces per texture reference painted, in the order first met (an item
  // layer counts its two sides); a model whose chain breaks off lists the
  // textures it names with no faces.
  std::vector<std::pair<std::string, int>> faces;
  // The elements as the preview reads them: the JSON of the first model of
  // the chain that has `elements`, with each face's "texture" replaced by
  // its reference (or left "#name" when unresolved) and each face's "uv"
  // filled in from the element's position when the file leaves it out.
  Doc elements = Doc::array();
  bool ambientOcclusion = true;
  // The model's own textures are all variables of a parent it does not
  // complete ("#name" left in faces): a template for other models, not a
  // thing of its own.
  bool isTemplate = false;
  std::vector<std::string> warnings;
};

// The JSON the page reads for one model: {"ambientocclusion", "elements",
// "kind", "layers", "textures", "warnings"}.
Doc blockModelDoc(const ResolvedBlockModel& model);

// A parent the game ships, parsed once; null when `modelId` is none of them.
const Doc* builtinModel(std::string_view modelId);

// Resolves model ids against the files of one archive (given by `lookup`,
// which returns a model's parsed JSON or null) and the built-in parents.
// Each id is resolved once; later calls return the kept result, so a mod of
// thousands of models walks each parent chain once.
class BlockModelResolver {
 public:
  using Lookup = std::function<const Doc*(const std::string& modelId)>;
  // With keepElements false, results leave `elements` empty (a catalogue
  // needs only what is painted): thousands of models then cost little.
  explicit BlockModelResolver(Lookup lookup, bool keepElements = true)
      : lookup_(std::move(lookup)), keepElements_(keepElements) {}

  // The model `modelId` (a full or short id) with its chain applied.
  const ResolvedBlockModel& resolve(std::string_view modelId);

 private:
  // The longest chain followed; a longer one is taken to be a loop.
  static constexpr std::size_t kMaxChain = 64;
  Lookup lookup_;
  bool keepElements_ = true;
  std::unordered_map<std::string, std::unique_ptr<ResolvedBlockModel>> cache_;
};

// One model a blockstate shows, with the rotation it is shown at.
struct BlockstateModel {
  std::string model;  // a full model id
  int x = 0;          // 0, 90, 180 or 270
  int y = 0;
  bool uvlock = false;
  friend bool operator==(const BlockstateModel&, const BlockstateModel&) = default;
};

// The models of a blockstate file (`variants` or `multipart`; a variant's
// list of weighted models counts each), in the order first met, each
// (model, x, y, uvlock) once.
std::vector<BlockstateModel> blockstateModels(const Doc& blockstate);

}  // namespace pelterra

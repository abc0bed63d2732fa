// Blockbench documents (.bbmodel) to quad models.
//
// The converter does not know where its output will live: the caller names
// each texture's PNG entry (`entryPath`) and the reference written into the
// quad model's texture list (`texRef`), both from the texture's file name
// (e.g. "skin.png"). Pure: no I/O, thread safe.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "convert/bbdoc.h"
#include "util/result.h"

namespace pelterra {

// Maps a texture's file name ("skin.png") to a path or reference.
using TextureNaming = std::function<std::string(std::string_view fileName)>;

struct BbResult {
  // The parsed document kept for writing textures back; `entry` is left
  // empty for the caller to fill.
  std::shared_ptr<bbDoc> doc;
  // Decoded bytes of every embedded texture, by entryPath(file name). The
  // bytes are whatever the data URL held; they are not checked to be a PNG.
  std::map<std::string, std::string> pngs;
  // The quad model (JSON, marker "bbmodel").
  std::string qon;
  // Textures whose image is not embedded as a decodable data URL; their faces
  // are still in the quad model under their index.
  int skipped = 0;
  // The drawn parts stand as a player's (standsAsHumanoid of convert/humanoid.h).
  bool humanoid = false;
};

// A .bbmodel by name (any case), or JSON whose first 512 bytes begin with
// "{" after white space and whose first 4096 bytes contain "\"meta\"".
bool isBBModel(std::string_view fileName, std::string_view bytes);

// Converts the document `bytes`. Errors, as shown to the user:
// - not JSON: "this .bbmodel could not be read: %v" (%v: the parser's text);
// - no or empty "textures" list: "this .bbmodel has no textures to change";
// - no texture embedded as a decodable data URL: "the textures of this
//   .bbmodel are not embedded (saved as separate files) — open it in
//   Blockbench and use File → Save Model so the textures are stored inside";
// - nothing to draw: "this .bbmodel has no textured cubes".
// Values of the wrong type read as 0, empty text or an empty list, never as
// an error. A UV size of 0 never divides: a project height of 0 reads as 16
// and a texture's UV height of 0 as the project height (the width has its own
// rule). Faces whose numbers would not be finite are left out like
// degenerate ones.
[[nodiscard]] Result<BbResult> convertBBModel(std::string_view bytes, const TextureNaming& entryPath,
                                              const TextureNaming& texRef);

}  // namespace pelterra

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
#include <optional>
#include <string>
#include <string_view>

#include "convert/bbdoc.h"
#include "util/result.h"

namespace pelterra {

// Maps a texture's file name ("skin.png") to a path or reference.
using TextureNaming = std::function<std::string(std::string_view fileName)>;

// What a document says of one of its textures, for a caller that may know
// the same texture as a file of its own.
struct BbTextureInfo {
  std::size_t index = 0;
  std::string_view name;             // "name"
  std::string_view path;             // "path": where it was on its author's disk
  std::string_view relativePath;     // "relative_path": the same from the document's folder
  const std::string* png = nullptr;  // the embedded image, or null when there is none
};

// A file of the caller's that a texture stands for: its entry path and the
// reference written into the quad model's texture list for it.
struct LinkedTexture {
  std::string entry;
  std::string ref;
};
using TextureLink = std::function<std::optional<LinkedTexture>(const BbTextureInfo&)>;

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
  // Textures the caller's `link` found as files of its own.
  int linked = 0;
};

// A .bbmodel by name (any case), or JSON whose first 512 bytes begin with
// "{" after white space and whose first 4096 bytes contain "\"meta\"".
bool isBBModel(std::string_view fileName, std::string_view bytes);

// Converts the document `bytes`. A texture that `link` (when given) finds as
// a file of the caller's is drawn from that file: its reference is the
// link's, its embedded image (if any) is not among `pngs`, and the kept
// document files it under the linked entry, so that a replacement of that
// file is embedded into the document too. Errors, as shown to the user:
// - not JSON: "this .bbmodel could not be read: %v" (%v: the parser's text);
// - no or empty "textures" list: "this .bbmodel has no textures to change";
// - no texture embedded as a decodable data URL nor linked: "the textures of this
//   .bbmodel are not embedded (saved as separate files) — open it in
//   Blockbench and use File → Save Model so the textures are stored inside";
// - nothing to draw: "this .bbmodel has no textured cubes".
// Values of the wrong type read as 0, empty text or an empty list, never as
// an error. A UV size of 0 never divides: a project height of 0 reads as 16
// and a texture's UV height of 0 as the project height (the width has its own
// rule). Faces whose numbers would not be finite are left out like
// degenerate ones.
[[nodiscard]] Result<BbResult> convertBBModel(std::string_view bytes, const TextureNaming& entryPath,
                                              const TextureNaming& texRef, const TextureLink& link = {});

}  // namespace pelterra

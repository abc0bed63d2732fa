// BBS model documents (model.bbs.json) to quad models.
//
// A BBS model keeps its skins as PNG files beside the document. The caller
// passes the document, its name for the model (as a rule the folder that
// holds it) and the pack-relative paths of the PNGs that belong to it; the
// converter picks which PNG paints each group and writes the references
// "bbs:textures/<path>" with each path exactly as given. Nothing is read
// from the PNGs themselves. Pure: no I/O, thread safe.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace pelterra {

struct BbsResult {
  // The quad model (JSON, marker "bbs").
  std::string qon;
  // The drawn parts stand as a player's (standsAsHumanoid of convert/humanoid.h).
  bool humanoid = false;
};

// Errors: the parser's text when `bytes` are not JSON; "no groups" when
// "model"."groups" is missing or empty; "no textured cubes" when nothing
// could be drawn (no PNG to paint with, no faces with UVs, degenerate faces).
[[nodiscard]] Result<BbsResult> convertBBS(std::string_view bytes, std::string_view modelName,
                                           std::span<const std::string> pngPaths);

}  // namespace pelterra

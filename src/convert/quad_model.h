// Collects the quads of a converted model and writes them as a quad-model
// document: {"<marker>":true,"bones":[…],"quads":{…},"rest":{…},"tex":[…]},
// keys in ascending order, numbers in their shortest round-trip form.
// Used by the Blockbench and BBS converters; one instance per conversion.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/geometry.h"
#include "convert/humanoid.h"
#include "util/doc.h"

namespace pelterra {

// Four corners of a quad (a triangle repeats its third corner).
using QuadCorners = std::array<Vec3, 4>;
// The pixel UV of each corner.
using QuadUvs = std::array<std::array<double, 2>, 4>;

// One face of a box as a quad: its corners and their pixel UVs.
struct BoxFaceQuad {
  QuadCorners pos;
  QuadUvs uv;
};

// Face `face` (an index into kBoxFaces) of the box low..high, painted with
// the pixel rectangle `uvList` holds ([u1, v1, u2, v2]); nullopt when
// `uvList` is not a list of at least four. Both converters' cubes go
// through here, so a box face is laid out one way.
std::optional<BoxFaceQuad> boxFaceQuad(std::size_t face, const Vec3& low, const Vec3& high, const Doc& uvList);

class QuadModelWriter {
 public:
  // `marker` names the converter ("bbmodel" or "bbs"): written as true.
  explicit QuadModelWriter(std::string marker) : marker_(std::move(marker)) {}

  // Appends a texture reference; returns its index. Every texture gets a
  // (possibly empty) list in "quads" and "rest".
  std::size_t addTexture(std::string ref);
  std::size_t textureCount() const { return tex_.size(); }

  // Appends one quad to texture `tex` in both poses; UVs are divided by the
  // texture's UV size (uvWidth, uvHeight). The quad is dropped, and false
  // returned, when either pose has no normal (a degenerate face) or any number
  // of the record is not finite (JSON cannot hold it). The bone named `bone`
  // is created on the first quad that is kept.
  bool add(std::size_t tex, std::string_view bone, const QuadCorners& posed, const Vec3& posedCentre,
           const QuadCorners& rest, const Vec3& restCentre, const QuadUvs& uv, double uvWidth, double uvHeight);

  std::size_t quadCount() const { return quads_; }

  // Whether the quads kept so far stand as a player's (standsAsHumanoid),
  // at rest or as posed.
  bool humanoid() const;

  std::string write() const;

 private:
  std::string marker_;
  std::vector<std::string> tex_;
  std::vector<std::string> bones_;
  std::unordered_map<std::string, std::size_t> boneIndex_;
  std::vector<std::vector<double>> posed_;
  std::vector<std::vector<double>> rest_;
  std::size_t quads_ = 0;
  BoneBoxes posedBoxes_;
  BoneBoxes restBoxes_;
};

}  // namespace pelterra

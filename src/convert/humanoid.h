// Whether a model stands as a player does, from where its parts are: a head
// on an upright body, arms at the body's upper sides, legs below it. Names
// only say which bones are the head, the arms, the legs and the body; their
// placement decides, so four legs under a horizontal body are a creature's
// whatever the bones are called. The one test the catalogue's "humanoid" flag
// comes from, for every model format. Pure; thread safe.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/geometry.h"

namespace pelterra {

// The box around one bone's geometry, in model space (+y up, z front to
// back; the sign of x does not matter).
struct BoneBox {
  std::string name;
  Vec3 min;
  Vec3 max;
};

// Boxes per bone name, grown point by point, in order of each bone's first
// point.
class BoneBoxes {
 public:
  void add(std::string_view bone, const Vec3& point);
  const std::vector<BoneBox>& boxes() const { return boxes_; }

 private:
  std::vector<BoneBox> boxes_;
  std::unordered_map<std::string, std::size_t> index_;
};

// True when the bones stand as a player's: a bone whose name contains "head"
// sits on top of an upright body (taller than deep, the head not in front of
// it), some bone named as an arm ("arm", not "armor") stands beside the body
// reaching its upper part, and every bone named as a leg ends below the
// body's upper three quarters. The body is the bones named "body", "torso" or
// "chest", else the largest other bone.
[[nodiscard]] bool standsAsHumanoid(const std::vector<BoneBox>& bones);

}  // namespace pelterra

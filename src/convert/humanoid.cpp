#include "convert/humanoid.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/unicode.h"

namespace pelterra {
namespace {

enum class Role { Other, Head, Arm, Leg, Body };

// "arm" not starting "armor" or "armour".
bool namesArm(std::string_view lower) {
  for (std::size_t at = lower.find("arm"); at != std::string_view::npos; at = lower.find("arm", at + 1)) {
    if (lower.substr(at + 3, 2) != "or" && lower.substr(at + 3, 3) != "our") return true;
  }
  return false;
}

Role roleOf(std::string_view name) {
  const std::string lower = platform::lowerCase(name);
  if (lower.find("head") != std::string::npos) return Role::Head;
  if (namesArm(lower)) return Role::Arm;
  if (lower.find("leg") != std::string::npos) return Role::Leg;
  for (std::string_view word : {"body", "torso", "chest"})
    if (lower.find(word) != std::string::npos) return Role::Body;
  return Role::Other;
}

struct Box {
  Vec3 min, max;
  double size(int i) const { return max[i] - min[i]; }
  double centre(int i) const { return (min[i] + max[i]) / 2; }
  double volume() const { return size(0) * size(1) * size(2); }
};

void grow(std::optional<Box>& into, const BoneBox& b) {
  if (!into) {
    into = Box{b.min, b.max};
    return;
  }
  for (int i = 0; i < 3; ++i) {
    into->min[i] = std::min(into->min[i], b.min[i]);
    into->max[i] = std::max(into->max[i], b.max[i]);
  }
}

}  // namespace

void BoneBoxes::add(std::string_view bone, const Vec3& point) {
  if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || !std::isfinite(point[2])) return;
  auto [it, fresh] = index_.try_emplace(std::string(bone), boxes_.size());
  if (fresh) {
    boxes_.push_back(BoneBox{std::string(bone), point, point});
    return;
  }
  BoneBox& b = boxes_[it->second];
  for (int i = 0; i < 3; ++i) {
    b.min[i] = std::min(b.min[i], point[i]);
    b.max[i] = std::max(b.max[i], point[i]);
  }
}

bool standsAsHumanoid(const std::vector<BoneBox>& bones) {
  std::optional<Box> head, body;
  std::vector<Box> arms, legs;
  const BoneBox* largest = nullptr;
  for (const BoneBox& b : bones) {
    switch (roleOf(b.name)) {
      case Role::Head: grow(head, b); break;
      case Role::Arm: arms.push_back(Box{b.min, b.max}); break;
      case Role::Leg: legs.push_back(Box{b.min, b.max}); break;
      case Role::Body: grow(body, b); break;
      case Role::Other:
        if (!largest || Box{b.min, b.max}.volume() > Box{largest->min, largest->max}.volume()) largest = &b;
        break;
    }
  }
  if (!body && largest) grow(body, *largest);
  if (!head || !body || arms.empty()) return false;

  const double bw = body->size(0), bh = body->size(1), bd = body->size(2);
  // Upright: a player's body is taller than it is deep.
  if (!(bh > bd)) return false;
  // The head sits on the body, not in front of it.
  if (head->min[1] < body->max[1] - 0.25 * bh) return false;
  if (std::abs(head->centre(2) - body->centre(2)) > 0.5 * std::max(bd, head->size(2))) return false;
  // Arms hang from the shoulders: beside the body, up to its upper part.
  const bool shoulders = std::any_of(arms.begin(), arms.end(), [&](const Box& a) {
    return std::abs(a.centre(0) - body->centre(0)) >= 0.4 * bw && a.max[1] >= body->min[1] + 0.6 * bh;
  });
  if (!shoulders) return false;
  return std::all_of(legs.begin(), legs.end(), [&](const Box& l) { return l.max[1] <= body->min[1] + 0.25 * bh; });
}

}  // namespace pelterra

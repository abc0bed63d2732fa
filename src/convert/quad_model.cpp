#include "convert/quad_model.h"

#include <algorithm>
#include <cmath>

#include "util/doc.h"

namespace pelterra {
namespace {

using Record = std::array<double, 24>;

bool fillRecord(Record& r, double bone, const QuadCorners& c, const QuadUvs& uv, double uvWidth, double uvHeight,
                const Vec3& normal) {
  r[0] = bone;
  for (std::size_t j = 0; j < 4; ++j) {
    double* p = &r[1 + j * 5];
    p[0] = c[j][0];
    p[1] = c[j][1];
    p[2] = c[j][2];
    p[3] = uv[j][0] / uvWidth;
    p[4] = uv[j][1] / uvHeight;
  }
  r[21] = normal[0];
  r[22] = normal[1];
  r[23] = normal[2];
  return std::all_of(r.begin(), r.end(), [](double v) { return std::isfinite(v); });
}

void writeLists(std::string& out, const std::vector<std::vector<double>>& lists) {
  // Keys are texture indices in decimal, ordered as text ("10" before "2").
  std::vector<std::string> keys;
  keys.reserve(lists.size());
  for (std::size_t i = 0; i < lists.size(); ++i) keys.push_back(std::to_string(i));
  std::sort(keys.begin(), keys.end());
  out.push_back('{');
  bool firstKey = true;
  for (const std::string& key : keys) {
    if (!firstKey) out.push_back(',');
    firstKey = false;
    appendString(out, key);
    out += ":[";
    bool first = true;
    for (double v : lists[std::stoul(key)]) {
      if (!first) out.push_back(',');
      first = false;
      appendNumber(out, v);
    }
    out.push_back(']');
  }
  out.push_back('}');
}

}  // namespace

std::optional<BoxFaceQuad> boxFaceQuad(std::size_t face, const Vec3& low, const Vec3& high, const Doc& uvList) {
  if (!uvList.isArray() || uvList.size() < 4) return std::nullopt;
  const std::array<double, 4> rect = {num(uvList[0]), num(uvList[1]), num(uvList[2]), num(uvList[3])};
  BoxFaceQuad out;
  for (std::size_t j = 0; j < 4; ++j) {
    const BoxCorner c = boxCorner(face, j, low, high, rect);
    out.pos[j] = c.pos;
    out.uv[j] = {c.u, c.v};
  }
  return out;
}

std::size_t QuadModelWriter::addTexture(std::string ref) {
  tex_.push_back(std::move(ref));
  posed_.emplace_back();
  rest_.emplace_back();
  return tex_.size() - 1;
}

bool QuadModelWriter::add(std::size_t tex, std::string_view bone, const QuadCorners& posed, const Vec3& posedCentre,
                          const QuadCorners& rest, const Vec3& restCentre, const QuadUvs& uv, double uvWidth,
                          double uvHeight) {
  if (tex >= tex_.size()) return false;
  const auto posedNormal = outwardNormal(posed, posedCentre);
  const auto restNormal = outwardNormal(rest, restCentre);
  if (!posedNormal || !restNormal) return false;

  auto it = boneIndex_.find(std::string(bone));
  const std::size_t boneIdx = it != boneIndex_.end() ? it->second : bones_.size();
  Record a, b;
  if (!fillRecord(a, static_cast<double>(boneIdx), posed, uv, uvWidth, uvHeight, *posedNormal) ||
      !fillRecord(b, static_cast<double>(boneIdx), rest, uv, uvWidth, uvHeight, *restNormal))
    return false;
  if (it == boneIndex_.end()) {
    boneIndex_.emplace(std::string(bone), boneIdx);
    bones_.emplace_back(bone);
  }
  posed_[tex].insert(posed_[tex].end(), a.begin(), a.end());
  rest_[tex].insert(rest_[tex].end(), b.begin(), b.end());
  for (std::size_t c = 0; c < 4; ++c) {
    posedBoxes_.add(bone, posed[c]);
    restBoxes_.add(bone, rest[c]);
  }
  ++quads_;
  return true;
}

bool QuadModelWriter::humanoid() const {
  return standsAsHumanoid(restBoxes_.boxes()) || standsAsHumanoid(posedBoxes_.boxes());
}

std::string QuadModelWriter::write() const {
  std::string out;
  out.reserve(64 + quads_ * 2 * 24 * 8);
  out += '{';
  appendString(out, marker_);
  out += ":true,\"bones\":[";
  for (std::size_t i = 0; i < bones_.size(); ++i) {
    if (i) out.push_back(',');
    out += "{\"n\":";
    appendString(out, bones_[i]);
    out += ",\"o\":[0,0,0],\"p\":-1,\"r\":[0,0,0]}";
  }
  out += "],\"quads\":";
  writeLists(out, posed_);
  out += ",\"rest\":";
  writeLists(out, rest_);
  out += ",\"tex\":[";
  for (std::size_t i = 0; i < tex_.size(); ++i) {
    if (i) out.push_back(',');
    appendString(out, tex_[i]);
  }
  out += "]}";
  return out;
}

}  // namespace pelterra

#include "opening/models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>

#include "convert/block_model.h"
#include "convert/humanoid.h"
#include "files/json_scan.h"
#include "files/patterns.h"
#include "opening/size_caps.h"
#include "util/paths.h"

namespace pelterra {
namespace {

// The path without its last two components.
std::string_view assetRootOf(std::string_view path) {
  std::size_t last = path.rfind('/');
  if (last == std::string_view::npos) return {};
  std::size_t prev = path.rfind('/', last == 0 ? 0 : last - 1);
  if (prev == std::string_view::npos || last == 0) return {};
  return path.substr(0, prev);
}

using jsonscan::Scalar;

// What both streaming readers below keep the same way: the key of the
// member being read, whether the document is an object at all, and the
// type rule for a name member (text, or null for empty).
class ScanBookkeeping {
 public:
  void key(int, std::string& k) { key_ = std::move(k); }

 protected:
  // The document itself: only an object is read on, as `rootCtx`.
  int openTop(bool object, int rootCtx) {
    rootIsObject_ = object;
    return object ? rootCtx : jsonscan::kSkip;
  }
  void scalarTop() { rootIsObject_ = false; }

  static bool isNull(const Scalar& v) { return v.kind == Scalar::Kind::Null; }

  // A name member met as an object or list: the name is empty and wrong.
  void nameOpened(std::string& name) {
    name.clear();
    nameBad_ = true;
  }
  // A name member met as a scalar. Met again, only the last one counts.
  void nameScalar(std::string& name, Scalar& v) {
    name.clear();
    nameBad_ = v.kind != Scalar::Kind::String && !isNull(v);
    if (v.kind == Scalar::Kind::String) name = std::move(*v.text);
  }

  std::string key_;
  bool rootIsObject_ = false;
  bool nameBad_ = false;  // of the bone being read
};

// Reads a QonDoc while the document streams by, checking the types of what
// it reads: a value of another type makes the document no quad model.
class QonReader : public ScanBookkeeping {
 public:
  enum Ctx { kRoot = 1, kTex, kBones, kBone, kQuads, kQuadList };

  int open(int ctx, bool object) {
    switch (ctx) {
      case jsonscan::kTop: return openTop(object, kRoot);
      case kRoot:
        if (key_ == "tex") {
          startTex();
          texBad_ = object;
          return object ? jsonscan::kSkip : kTex;
        }
        if (key_ == "bones") {
          startBones();
          bonesBad_ = object;
          return object ? jsonscan::kSkip : kBones;
        }
        if (key_ == "quads") {
          startQuads(object);
          return object ? kQuads : jsonscan::kSkip;
        }
        return jsonscan::kSkip;
      case kTex: texBad_ = true; return jsonscan::kSkip;
      case kBones:
        doc_.bones.emplace_back();
        if (!object) {
          bonesBad_ = true;
          return jsonscan::kSkip;
        }
        nameBad_ = false;
        return kBone;
      case kBone:
        if (key_ == "n") nameOpened(doc_.bones.back());
        return jsonscan::kSkip;
      case kQuads: {
        QonDoc::QuadList& list = startList();
        list.isList = !object;
        list.bad = object;
        return object ? jsonscan::kSkip : kQuadList;
      }
      case kQuadList: list_->bad = true; return jsonscan::kSkip;
    }
    return jsonscan::kSkip;
  }

  void close(int ctx) {
    if (ctx == kBone && nameBad_) bonesBad_ = true;
  }

  void scalar(int ctx, Scalar& v) {
    const bool null = isNull(v);
    switch (ctx) {
      case jsonscan::kTop: scalarTop(); return;
      case kRoot:
        if (key_ == "tex") {
          startTex();
          texBad_ = !null;
        } else if (key_ == "bones") {
          startBones();
          bonesBad_ = !null;
        } else if (key_ == "quads") {
          startQuads(false);
        }
        return;
      case kTex:
        if (v.kind == Scalar::Kind::String) doc_.tex.push_back(std::move(*v.text));
        else if (null) doc_.tex.emplace_back();
        else texBad_ = true;
        return;
      case kBones:
        doc_.bones.emplace_back();
        if (!null) bonesBad_ = true;
        return;
      case kBone:
        if (key_ == "n") nameScalar(doc_.bones.back(), v);
        return;
      case kQuads: startList().bad = !null; return;
      case kQuadList:
        if (v.kind != Scalar::Kind::Number && !null) {
          list_->bad = true;
          return;
        }
        record(null ? 0.0 : v.number);
        return;
    }
  }

  // The document, or none when it is not a quad model's.
  std::optional<QonDoc> take() {
    if (!rootIsObject_ || texBad_ || bonesBad_ || !quadsIsObject_) return std::nullopt;
    for (const auto& [key, list] : doc_.quads)
      if (list.bad) return std::nullopt;
    return std::move(doc_);
  }

 private:
  void startTex() {
    doc_.tex.clear();
    texBad_ = false;
  }
  void startBones() {
    doc_.bones.clear();
    bonesBad_ = false;
  }
  void startQuads(bool object) {
    doc_.quads.clear();
    quadsIsObject_ = object;
  }
  // One number of the list being read. A record is the bone, four corners
  // of (x, y, z, u, v) and the normal; its corners grow its bone's box once
  // the record is whole.
  void record(double value) {
    const std::size_t at = list_->length % 24;
    ++list_->length;
    if (at == 0) {
      list_->recordStarts.push_back(value);
      return;
    }
    if (at <= 20 && (at - 1) % 5 < 3) corners_[(at - 1) / 5][(at - 1) % 5] = value;
    if (at != 23) return;
    auto [it, fresh] = list_->boneBoxes.try_emplace(list_->recordStarts.back(), corners_[0], corners_[0]);
    for (const Vec3& p : corners_) {
      for (int i = 0; i < 3; ++i) {
        it->second.first[i] = std::min(it->second.first[i], p[i]);
        it->second.second[i] = std::max(it->second.second[i], p[i]);
      }
    }
  }

  // A list of "quads", met again under the same key: only the last counts.
  QonDoc::QuadList& startList() {
    list_ = &doc_.quads.insert_or_assign(std::move(key_), QonDoc::QuadList{}).first->second;
    return *list_;
  }

  QonDoc doc_;
  bool texBad_ = false;
  bool bonesBad_ = false;
  bool quadsIsObject_ = false;
  QonDoc::QuadList* list_ = nullptr;  // the list being read
  std::array<Vec3, 4> corners_{};     // of the record being read
};

// The geometries of a geometry file, each with its identifier and its bones
// (name and number of cubes), while the document streams by. Every member
// the reader looks at must have its expected type (null reads as empty) in
// every geometry; otherwise the document counts as undecodable. Of members
// with equal keys the last one counts.
class GeoReader : public ScanBookkeeping {
 public:
  using Bone = GeoBone;
  enum Ctx { kRoot = 1, kGeometries, kGeometry, kDescription, kBones, kBone, kCubes, kCube, kVec };

  int open(int ctx, bool object) {
    switch (ctx) {
      case jsonscan::kTop: return openTop(object, kRoot);
      case kRoot:
        if (isLegacyKey(key_)) {
          // The older form: the member is the geometry, its key the identifier.
          dropLegacy(key_);
          if (!object) return jsonscan::kSkip;
          startGeometry();
          current_.identifier = std::move(key_);
          current_.legacy = true;
          return kGeometry;
        }
        if (key_ != "minecraft:geometry") return jsonscan::kSkip;
        startGeometries(object);
        return object ? jsonscan::kSkip : kGeometries;
      case kGeometries:
        if (!object) {
          current_ = GeoGeometry{};
          geometry(true);
          return jsonscan::kSkip;
        }
        startGeometry();
        return kGeometry;
      case kGeometry:
        if (key_ == "description" && !current_.legacy) {
          current_.identifier.clear();
          return object ? kDescription : jsonscan::kSkip;
        }
        if (key_ != "bones") return jsonscan::kSkip;
        startBones(object);
        return object ? jsonscan::kSkip : kBones;
      case kDescription:
        if (key_ == "identifier") current_.identifier.clear();
        return jsonscan::kSkip;
      case kBones:
        current_.bones.emplace_back();
        if (!object) {
          geometryBad_ = true;
          return jsonscan::kSkip;
        }
        nameBad_ = cubesBad_ = false;
        return kBone;
      case kBone:
        if (key_ == "name") nameOpened(current_.bones.back().name);
        if (key_ == "pivot") return startVec(object, current_.bones.back().pivot);
        if (key_ == "rotation") return startVec(object, current_.bones.back().rotation);
        if (key_ != "cubes") return jsonscan::kSkip;
        startCubes(object);
        return object ? jsonscan::kSkip : kCubes;
      case kCubes:
        ++current_.bones.back().cubes;
        if (!object) return jsonscan::kSkip;
        current_.bones.back().boxes.emplace_back();
        return kCube;
      case kCube: {
        GeoCube& cube = current_.bones.back().boxes.back();
        if (key_ == "origin") return startVec(object, cube.origin);
        if (key_ == "size") return startVec(object, cube.size);
        if (key_ == "rotation") return startVec(object, cube.rotation);
        if (key_ == "pivot") return startVec(object, cube.pivot.emplace());
        return jsonscan::kSkip;
      }
    }
    return jsonscan::kSkip;
  }

  void close(int ctx) {
    if (ctx == kBone && (nameBad_ || cubesBad_)) geometryBad_ = true;
    if (ctx == kGeometry) geometry(geometryBad_);
  }

  void scalar(int ctx, Scalar& v) {
    const bool null = isNull(v);
    switch (ctx) {
      case jsonscan::kTop: scalarTop(); return;
      case kRoot:
        if (isLegacyKey(key_)) dropLegacy(key_);
        if (key_ != "minecraft:geometry") return;
        startGeometries(false);
        geometriesBad_ = !null;
        return;
      case kGeometries:
        current_ = GeoGeometry{};
        geometry(!null);
        return;
      case kGeometry:
        if (key_ == "description" && !current_.legacy) {
          current_.identifier.clear();
        } else if (key_ == "bones") {
          startBones(false);
          geometryBad_ = !null;
        }
        return;
      case kDescription:
        if (key_ == "identifier") {
          current_.identifier.clear();
          if (v.kind == Scalar::Kind::String) current_.identifier = std::move(*v.text);
        }
        return;
      case kBones:
        current_.bones.emplace_back();
        if (!null) geometryBad_ = true;
        return;
      case kBone:
        if (key_ == "name") {
          nameScalar(current_.bones.back().name, v);
        } else if (key_ == "cubes") {
          startCubes(false);
          cubesBad_ = !null;
        } else if (key_ == "parent") {
          current_.bones.back().parent.reset();
          if (v.kind == Scalar::Kind::String) current_.bones.back().parent = std::move(*v.text);
        } else if (key_ == "inflate") {
          current_.bones.back().inflate = v.kind == Scalar::Kind::Number ? v.number : 0;
        }
        return;
      case kCubes: ++current_.bones.back().cubes; return;
      case kCube:
        if (key_ == "inflate") {
          GeoCube& cube = current_.bones.back().boxes.back();
          cube.inflate.reset();
          if (v.kind == Scalar::Kind::Number) cube.inflate = v.number;
        }
        return;
      case kVec:
        if (vecAt_ < 3) (*vec_)[vecAt_++] = v.kind == Scalar::Kind::Number ? v.number : 0;
        return;
    }
  }

  // The geometries, those of "minecraft:geometry" first, or none when the
  // document is undecodable.
  std::optional<std::vector<GeoGeometry>> take() {
    if (!rootIsObject_ || geometriesBad_) return std::nullopt;
    std::vector<GeoGeometry> all = std::move(list_);
    for (auto& [g, bad] : legacy_) {
      if (bad) return std::nullopt;
      all.push_back(std::move(g));
    }
    return all;
  }

 private:
  static bool isLegacyKey(std::string_view key) { return key.starts_with("geometry."); }

  void startGeometries(bool object) {
    list_.clear();
    geometriesBad_ = object;
  }
  void startGeometry() {
    current_ = GeoGeometry{};
    geometryBad_ = false;
  }
  void startBones(bool object) {
    current_.bones.clear();
    geometryBad_ = object;
  }
  void startCubes(bool object) {
    current_.bones.back().cubes = 0;
    current_.bones.back().boxes.clear();
    cubesBad_ = object;
  }
  // A list of three numbers into `into`, read again from zero when met again.
  int startVec(bool object, Vec3& into) {
    into = {};
    if (object) return jsonscan::kSkip;
    vec_ = &into;
    vecAt_ = 0;
    return kVec;
  }
  // A member of the older form met again: only the last one counts.
  void dropLegacy(std::string_view key) {
    std::erase_if(legacy_, [&](const auto& g) { return g.first.identifier == key; });
  }
  // A geometry ended, read into current_.
  void geometry(bool bad) {
    if (current_.legacy) {
      legacy_.push_back({std::move(current_), bad});
    } else {
      if (bad) geometriesBad_ = true;
      list_.push_back(std::move(current_));
    }
    current_ = GeoGeometry{};
  }

  bool geometriesBad_ = false;
  bool geometryBad_ = false;
  bool cubesBad_ = false;
  GeoGeometry current_;                               // the geometry being read
  std::vector<GeoGeometry> list_;                     // of the current "minecraft:geometry"
  std::vector<std::pair<GeoGeometry, bool>> legacy_;  // members of the older form; true: wrongly typed
  Vec3* vec_ = nullptr;                               // the list of numbers being read
  std::size_t vecAt_ = 0;
};

std::string_view withoutVersion(std::string_view name);

// The id of a geometry file's own model: its name without ".geo.json" and
// without a version part, so that revisions of one model are one model.
std::string geoFileId(std::string_view path) {
  std::string_view file = entryLastPart(path);
  if (file.ends_with(".geo.json")) file.remove_suffix(9);
  std::string_view id = withoutVersion(file);
  return std::string(id.empty() ? file : id);
}

// `name` without a final version part (".v1", ".v1.8", ".v1.0.0"), which
// files and identifiers carry to tell revisions of one model apart.
std::string_view withoutVersion(std::string_view name) {
  for (std::size_t dot = name.find(".v"); dot != std::string_view::npos; dot = name.find(".v", dot + 1)) {
    std::string_view rest = name.substr(dot + 2);
    bool version = !rest.empty() && rest.front() >= '0' && rest.front() <= '9';
    for (std::size_t i = 0; version && i < rest.size(); ++i) {
      const char ch = rest[i];
      version = (ch >= '0' && ch <= '9') || (ch == '.' && i + 1 < rest.size() && rest[i + 1] != '.');
    }
    if (version) return name.substr(0, dot);
  }
  return name;
}

bool hasParent(std::string_view identifier) { return identifier.find(':') != std::string_view::npos; }

// The identifier without its parent ("geometry.x" of "geometry.x:geometry.p").
std::string_view ownPart(std::string_view identifier) { return identifier.substr(0, identifier.find(':')); }

// The names a geometry identifier gives a model: without "geometry.", its
// parent and its version, first in full with dots made "_", then its last
// dotted part ("geometry.sf_nba.tortoise" → sf_nba_tortoise, tortoise).
std::vector<std::string> identifierNames(std::string_view identifier) {
  std::string_view name = ownPart(identifier);
  if (name.starts_with("geometry.")) name.remove_prefix(9);
  name = withoutVersion(name);
  std::vector<std::string> names;
  if (name.empty()) return names;
  std::string full(name);
  std::replace(full.begin(), full.end(), '.', '_');
  names.push_back(std::move(full));
  if (std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot + 1 < name.size())
    names.emplace_back(name.substr(dot + 1));
  return names;
}

// The texture of namespace `ns` a geometry named after one of `names` (in
// that order) draws with: a texture of that file name, else one in a folder
// of that name; under an "entit…" folder first, else the first in path
// order.
const TexInfo* geoTexture(const Catalog& c, std::string_view ns, const std::vector<std::string>& names) {
  // Textures of the namespace are exactly those under assets/<ns>/.
  const std::string prefix = "assets/" + std::string(ns) + "/";
  for (const std::string& name : names) {
    if (name.empty()) continue;
    const TexInfo* byName = nullptr;
    const TexInfo* byFolder = nullptr;
    bool byFolderEntity = false;
    for (auto it = c.Textures.lower_bound(prefix); it != c.Textures.end() && it->first.starts_with(prefix); ++it) {
      const TexInfo& t = it->second;
      if (t.Namespace != ns) continue;
      const bool entity = t.Folder.find("entit") != std::string::npos;
      std::string_view stem = t.Name;
      if (stem.ends_with(".png")) stem.remove_suffix(4);
      if (stem == name) {
        if (entity) return &t;
        if (!byName) byName = &t;
      }
      if (entryLastPart(t.Folder) == name && (!byFolder || (entity && !byFolderEntity))) {
        byFolder = &t;
        byFolderEntity = entity;
      }
    }
    if (byName) return byName;
    if (byFolder) return byFolder;
  }
  return nullptr;
}

// The bones of geometry `index` of a file: those of its parent (found in the
// same file, itself with its own parent) that it has no bone of the same
// name for, then its own.
std::vector<GeoBone> geoBonesOf(const std::vector<GeoGeometry>& all, std::size_t index) {
  std::vector<std::size_t> chain{index};
  // A parent chain that loops, or names no geometry of the file, ends there.
  while (chain.size() <= all.size()) {
    std::string_view id = all[chain.back()].identifier;
    if (!hasParent(id)) break;
    std::string_view parent = id.substr(id.find(':') + 1);
    std::size_t found = all.size();
    for (std::size_t j = 0; j < all.size() && found == all.size(); ++j)
      if (ownPart(all[j].identifier) == parent) found = j;
    if (found == all.size() || std::find(chain.begin(), chain.end(), found) != chain.end()) break;
    chain.push_back(found);
  }
  std::vector<GeoBone> bones;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const GeoBone& b : all[*it].bones) {
      auto same = std::find_if(bones.begin(), bones.end(), [&](const GeoBone& o) { return o.name == b.name; });
      if (same != bones.end() && it != chain.rbegin()) *same = b;
      else bones.push_back(b);
    }
  }
  return bones;
}

ModelInfo newGeoModel(std::string id, std::string_view path) {
  ModelInfo m;
  m.ID = std::move(id);
  m.Path = std::string(path);
  m.Format = "geo";
  m.Category = "creature";
  m.Renderable = true;
  return m;
}

// The one slot of a geometry model, with the counts its bones give.
void fillGeoModel(ModelInfo& m, const TexInfo& texture, const std::optional<std::vector<GeoBone>>& bones) {
  ModelSlot slot;
  slot.Index = 0;
  slot.Texture = texture.Path;
  if (bones) {
    for (const GeoBone& b : *bones) {
      ++m.BoneCount;
      if (b.cubes == 0) continue;
      if (std::find(slot.Bones.begin(), slot.Bones.end(), b.name) == slot.Bones.end()) slot.Bones.push_back(b.name);
      m.QuadCount += static_cast<int>(6 * b.cubes);
    }
    m.Humanoid = geoStandsAsHumanoid(*bones);
    if (m.Humanoid) m.Category = "character";
  }
  slot.Quads = m.QuadCount;
  m.Slots.push_back(std::move(slot));
}

}  // namespace

namespace {

// p -> m p + t.
struct Affine {
  Mat3 m{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  Vec3 t{};
  Vec3 apply(const Vec3& p) const { return {dot(m[0], p) + t[0], dot(m[1], p) + t[1], dot(m[2], p) + t[2]}; }
};

// First `inner`, then `outer`.
Affine after(const Affine& outer, const Affine& inner) {
  Affine r;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      r.m[row][col] =
          outer.m[row][0] * inner.m[0][col] + outer.m[row][1] * inner.m[1][col] + outer.m[row][2] * inner.m[2][col];
  r.t = outer.apply(inner.t);
  return r;
}

}  // namespace

bool geoStandsAsHumanoid(const std::vector<GeoBone>& bones) {
  // As the page converts geometry: x negated, a rotation (rx, ry, rz) turning
  // by (-rx, -ry, rz) there; each bone turns about its pivot, then its
  // parent about its own, up to the root.
  auto flip = [](const Vec3& v) { return Vec3{-v[0], v[1], v[2]}; };
  auto turn = [](const Vec3& r) { return Vec3{-r[0], -r[1], r[2]}; };
  std::unordered_map<std::string_view, std::size_t> byName;
  for (std::size_t i = 0; i < bones.size(); ++i) byName.try_emplace(bones[i].name, i);
  auto parentOf = [&](std::size_t i) -> std::optional<std::size_t> {
    if (!bones[i].parent) return std::nullopt;
    auto it = byName.find(*bones[i].parent);
    if (it == byName.end()) return std::nullopt;
    return it->second;
  };

  // Each bone's pose, its own turn followed by its parents', made once per
  // bone (a file may hold long chains); a parent loop in a broken file ends
  // the chain where it closes.
  enum class State : unsigned char { Unknown, Working, Done };
  std::vector<State> state(bones.size(), State::Unknown);
  std::vector<Affine> pose(bones.size());
  for (std::size_t start = 0; start < bones.size(); ++start) {
    if (state[start] == State::Done) continue;
    std::vector<std::size_t> path;  // bones whose pose waits for their parent's
    std::optional<std::size_t> j = start;
    while (j && state[*j] == State::Unknown) {
      state[*j] = State::Working;
      path.push_back(*j);
      j = parentOf(*j);
    }
    Affine above;  // the pose of the first bone above the path that is known
    if (j && state[*j] == State::Done) above = pose[*j];
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      const GeoBone& b = bones[*it];
      const Mat3 r = bbRot(-b.rotation[0], -b.rotation[1], b.rotation[2]);
      const Vec3 c = flip(b.pivot);
      Affine own;
      own.m = r;
      own.t = {c[0] - dot(r[0], c), c[1] - dot(r[1], c), c[2] - dot(r[2], c)};
      pose[*it] = after(above, own);
      state[*it] = State::Done;
      above = pose[*it];
    }
  }

  BoneBoxes rest, posed;
  for (std::size_t i = 0; i < bones.size(); ++i) {
    const GeoBone& bone = bones[i];
    for (const GeoCube& cube : bone.boxes) {
      const double inflate = cube.inflate.value_or(bone.inflate);
      Vec3 lo, hi;
      for (int k = 0; k < 3; ++k) {
        const double a = k == 0 ? -(cube.origin[0] + cube.size[0]) : cube.origin[k];
        const double b = k == 0 ? -cube.origin[0] : cube.origin[k] + cube.size[k];
        lo[k] = std::min(a, b) - inflate;
        hi[k] = std::max(a, b) + inflate;
      }
      const Vec3 centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
      const Vec3 pivot = cube.pivot ? flip(*cube.pivot) : centre;
      for (int corner = 0; corner < 8; ++corner) {
        Vec3 p{corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1], corner & 4 ? hi[2] : lo[2]};
        p = rotP(p, turn(cube.rotation), pivot);
        rest.add(bone.name, p);
        posed.add(bone.name, pose[i].apply(p));
      }
    }
  }
  return standsAsHumanoid(rest.boxes()) || standsAsHumanoid(posed.boxes());
}

std::optional<QonDoc> readQonDoc(std::string_view bytes) {
  if (bytes.find("\"tex\"") == std::string_view::npos || bytes.find("\"quads\"") == std::string_view::npos)
    return std::nullopt;
  QonReader reader;
  if (!jsonscan::scanJson(bytes, reader)) return std::nullopt;
  std::optional<QonDoc> q = reader.take();
  if (!q || q->tex.empty()) return std::nullopt;
  return q;
}

std::optional<std::vector<GeoGeometry>> readGeoGeometries(std::string_view bytes) {
  GeoReader reader;
  if (!jsonscan::scanJson(bytes, reader)) return std::nullopt;
  return reader.take();
}

std::optional<ModelInfo> parseQonModel(const Catalog& c, std::string_view path, std::string_view bytes) {
  std::optional<QonDoc> q = readQonDoc(bytes);
  return q ? qonModel(c, path, *q) : std::nullopt;
}

std::vector<ModelInfo> parseGeoModels(const Catalog& c, std::string_view ns, std::string_view path,
                                      std::string_view bytes) {
  return geoModels(c, ns, path, readGeoGeometries(bytes));
}

std::optional<ModelInfo> parseGeoModel(const Catalog& c, std::string_view ns, std::string_view path,
                                       std::string_view bytes) {
  std::vector<ModelInfo> models = parseGeoModels(c, ns, path, bytes);
  if (models.empty() || models.front().ID != geoFileId(path)) return std::nullopt;
  return std::move(models.front());
}

std::optional<ModelInfo> qonModel(const Catalog& c, std::string_view path, const QonDoc& doc) {
  const QonDoc* q = &doc;

  ModelInfo m;
  std::string_view file = entryLastPart(path);
  m.ID = std::string(file.ends_with(".json") ? file.substr(0, file.size() - 5) : file);
  m.Path = std::string(path);
  m.Format = "qon";
  m.BoneCount = static_cast<int>(q->bones.size());
  m.Renderable = true;

  BoneBoxes placement;

  std::string_view root = assetRootOf(path);
  const double boneLimit = static_cast<double>(q->bones.size());
  for (std::size_t i = 0; i < q->tex.size(); ++i) {
    ModelSlot slot;
    slot.Index = static_cast<int>(i);
    slot.Texture = resolveTex(c, root, q->tex[i]);
    auto list = q->quads.find(std::to_string(i));
    if (list != q->quads.end() && list->second.isList) {
      std::size_t records = list->second.length / 24;
      slot.Quads = static_cast<int>(records);
      for (std::size_t r = 0; r < records; ++r) {
        // The integer part of the record's first number; out-of-range values
        // are checked before any conversion.
        double b = std::trunc(list->second.recordStarts[r]);
        if (!(b >= 0 && b < boneLimit)) continue;
        const std::string& name = q->bones[static_cast<std::size_t>(b)];
        if (std::find(slot.Bones.begin(), slot.Bones.end(), name) == slot.Bones.end()) slot.Bones.push_back(name);
      }
      for (const auto& [bone, box] : list->second.boneBoxes) {
        if (!(bone >= 0 && bone < boneLimit) || bone != std::trunc(bone)) continue;
        const std::string& name = q->bones[static_cast<std::size_t>(bone)];
        placement.add(name, box.first);
        placement.add(name, box.second);
      }
    }
    m.QuadCount += slot.Quads;
    m.Slots.push_back(std::move(slot));
  }
  m.Humanoid = standsAsHumanoid(placement.boxes());

  if (patterns::isSceneId(m.ID)) {
    m.Category = "scene";
  } else if (m.Humanoid) {
    m.Category = "character";
  } else {
    m.Category = "prop";
    std::string_view base = m.ID;
    if (base.ends_with("_stone")) base.remove_suffix(6);
    if (c.Lang.keyEndingWith("entity.", base) || m.ID.find("monster") != std::string::npos ||
        m.ID.find("seagull") != std::string::npos)
      m.Category = "creature";
  }
  return m;
}

std::string resolveTex(const Catalog& c, std::string_view root, std::string_view ref) {
  auto known = [&](const std::string& p) { return c.Textures.contains(p); };
  if (std::size_t colon = ref.find(':'); colon != std::string_view::npos) {
    std::string full = "assets/" + std::string(ref.substr(0, colon)) + "/" + std::string(ref.substr(colon + 1));
    if (known(full)) return full;
    ref = ref.substr(colon + 1);
  }
  std::string d(root);
  std::string qon = d + "/textures/qon/" + std::string(ref);
  if (known(qon)) return qon;
  if (std::string p = d + "/textures/" + std::string(ref); known(p)) return p;
  if (std::string p = d + "/" + std::string(ref); known(p)) return p;
  // Any texture under the root with the same file name; the first in path order.
  std::string prefix = d + "/";
  std::string_view name = entryLastPart(ref);
  for (auto it = c.Textures.lower_bound(prefix); it != c.Textures.end() && it->first.starts_with(prefix); ++it)
    if (it->second.Name == name) return it->first;
  return qon;
}

std::vector<ModelInfo> geoModels(const Catalog& c, std::string_view ns, std::string_view path,
                                 const std::optional<std::vector<GeoGeometry>>& geometries) {
  std::vector<ModelInfo> out;
  const std::string fileId = geoFileId(path);
  const std::vector<GeoGeometry> none;
  const std::vector<GeoGeometry>& all = geometries ? *geometries : none;

  // The file's own model: its first geometry, named after the file.
  std::vector<std::string> names{fileId};
  if (!all.empty())
    for (std::string& n : identifierNames(all.front().identifier)) names.push_back(std::move(n));
  const TexInfo* fileTexture = geoTexture(c, ns, names);
  std::vector<std::string> taken{fileId};
  if (fileTexture) {
    ModelInfo m = newGeoModel(fileId, path);
    if (!all.empty()) {
      const GeoGeometry& first = all.front();
      fillGeoModel(m, *fileTexture, geoBonesOf(all, 0));
      if (first.legacy || hasParent(first.identifier)) m.Geometry = first.identifier;
    } else {
      fillGeoModel(m, *fileTexture, geometries ? std::vector<GeoBone>{} : std::optional<std::vector<GeoBone>>{});
    }
    out.push_back(std::move(m));
  }

  // Every further geometry of another identifier is a model of its own.
  for (std::size_t i = 1; i < all.size(); ++i) {
    const GeoGeometry& g = all[i];
    std::vector<std::string> own = identifierNames(g.identifier);
    if (own.empty() || std::find(taken.begin(), taken.end(), own.front()) != taken.end()) continue;
    const std::string id = own.front();
    taken.push_back(id);
    // A part of a model ("breeze_wind_top") may draw with the texture of the
    // name it adds to ("breeze_wind").
    for (std::size_t cut = id.rfind('_'); cut != std::string::npos && cut > 0; cut = id.rfind('_', cut - 1))
      own.push_back(id.substr(0, cut));
    const TexInfo* texture = geoTexture(c, ns, own);
    if (!texture) texture = fileTexture;
    if (!texture) continue;
    ModelInfo m = newGeoModel(id, path);
    fillGeoModel(m, *texture, geoBonesOf(all, i));
    m.Geometry = g.identifier;
    out.push_back(std::move(m));
  }
  return out;
}

Result<Doc> resolvedGameModel(const Jar& jar, std::string_view modelId) {
  const std::string id = fullResourceId(modelId);
  if (id.empty() || id.starts_with('#') || !jar.holds(modelPath(id)))
    return std::unexpected(Error{"no model \"" + std::string(modelId) + "\" in this file"});
  std::unordered_map<std::string, std::optional<Doc>> read;
  BlockModelResolver resolver([&](const std::string& want) -> const Doc* {
    auto [it, added] = read.try_emplace(want);
    if (added) {
      Result<std::string> text = readCapped(jar, modelPath(want), kModelJsonCap);
      if (text)
        if (Result<Doc> d = parseDoc(*text); d && d->isObject()) it->second = std::move(*d);
    }
    return it->second ? &*it->second : nullptr;
  });
  return blockModelDoc(resolver.resolve(id));
}

}  // namespace pelterra

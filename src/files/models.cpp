#include "files/models.h"

#include <algorithm>
#include <cmath>

#include "files/patterns.h"
#include "platform/unicode.h"

namespace pelterra {
namespace {

using nlohmann::json;

std::string_view lastComponent(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The path without its last two components.
std::string_view assetRootOf(std::string_view path) {
  std::size_t last = path.rfind('/');
  if (last == std::string_view::npos) return {};
  std::size_t prev = path.rfind('/', last == 0 ? 0 : last - 1);
  if (prev == std::string_view::npos || last == 0) return {};
  return path.substr(0, prev);
}

void addModelTo(Catalog& c, const std::string& texture, const std::string& id) {
  auto t = c.Textures.find(texture);
  if (t == c.Textures.end()) return;
  auto& models = t->second.Models;
  if (std::find(models.begin(), models.end(), id) == models.end()) models.push_back(id);
}

json decode(std::string_view bytes) { return json::parse(bytes.begin(), bytes.end(), nullptr, false); }

// The decoded quad-model document; JSON null reads as the empty value
// wherever a value is expected, as lenient decoders do.
struct QonDoc {
  std::vector<std::string> tex;
  std::vector<std::string> bones;
  const json* quads = nullptr;
};

bool stringOrNull(const json& v, std::string& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get_ref<const std::string&>();
  return true;
}

std::optional<QonDoc> decodeQon(const json& doc) {
  if (!doc.is_object()) return std::nullopt;
  QonDoc q;
  if (auto it = doc.find("tex"); it != doc.end() && !it->is_null()) {
    if (!it->is_array()) return std::nullopt;
    for (const json& t : *it) {
      std::string s;
      if (!stringOrNull(t, s)) return std::nullopt;
      q.tex.push_back(std::move(s));
    }
  }
  if (auto it = doc.find("bones"); it != doc.end() && !it->is_null()) {
    if (!it->is_array()) return std::nullopt;
    for (const json& b : *it) {
      std::string name;
      if (!b.is_null()) {
        if (!b.is_object()) return std::nullopt;
        if (auto n = b.find("n"); n != b.end() && !stringOrNull(*n, name)) return std::nullopt;
      }
      q.bones.push_back(std::move(name));
    }
  }
  auto quads = doc.find("quads");
  if (quads == doc.end() || !quads->is_object()) return std::nullopt;
  for (const auto& [key, list] : quads->items()) {
    if (list.is_null()) continue;
    if (!list.is_array()) return std::nullopt;
    for (const json& n : list)
      if (!n.is_number() && !n.is_null()) return std::nullopt;
  }
  q.quads = &*quads;
  return q;
}

double numberOf(const json& v) { return v.is_number() ? v.get<double>() : 0.0; }

}  // namespace

std::optional<ModelInfo> parseQonModel(Catalog& c, std::string_view, std::string_view path, std::string_view bytes) {
  if (bytes.find("\"tex\"") == std::string_view::npos || bytes.find("\"quads\"") == std::string_view::npos)
    return std::nullopt;
  json doc = decode(bytes);
  if (doc.is_discarded()) return std::nullopt;
  std::optional<QonDoc> q = decodeQon(doc);
  if (!q || q->tex.empty()) return std::nullopt;

  ModelInfo m;
  std::string_view file = lastComponent(path);
  m.ID = std::string(file.ends_with(".json") ? file.substr(0, file.size() - 5) : file);
  m.Path = std::string(path);
  m.Format = "qon";
  m.BoneCount = static_cast<int>(q->bones.size());
  m.Renderable = true;

  bool head = false, arm = false;
  for (const std::string& b : q->bones) {
    std::string lower = platform::lowerCase(b);
    head = head || lower.ends_with("head");
    arm = arm || lower.find("arm") != std::string::npos;
  }
  m.Humanoid = head && arm;

  std::string_view root = assetRootOf(path);
  const double boneLimit = static_cast<double>(q->bones.size());
  for (std::size_t i = 0; i < q->tex.size(); ++i) {
    ModelSlot slot;
    slot.Index = static_cast<int>(i);
    slot.Texture = resolveTex(c, root, q->tex[i]);
    auto list = q->quads->find(std::to_string(i));
    if (list != q->quads->end() && list->is_array()) {
      std::size_t records = list->size() / 24;
      slot.Quads = static_cast<int>(records);
      for (std::size_t r = 0; r < records; ++r) {
        // The integer part of the record's first number; out-of-range values
        // are checked before any conversion.
        double b = std::trunc(numberOf((*list)[r * 24]));
        if (!(b >= 0 && b < boneLimit)) continue;
        const std::string& name = q->bones[static_cast<std::size_t>(b)];
        if (std::find(slot.Bones.begin(), slot.Bones.end(), name) == slot.Bones.end()) slot.Bones.push_back(name);
      }
    }
    m.QuadCount += slot.Quads;
    addModelTo(c, slot.Texture, m.ID);
    m.Slots.push_back(std::move(slot));
  }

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
  std::string_view name = lastComponent(ref);
  for (auto it = c.Textures.lower_bound(prefix); it != c.Textures.end() && it->first.starts_with(prefix); ++it)
    if (it->second.Name == name) return it->first;
  return qon;
}

std::optional<ModelInfo> parseGeoModel(Catalog& c, std::string_view ns, std::string_view path, std::string_view bytes) {
  ModelInfo m;
  std::string_view file = lastComponent(path);
  m.ID = std::string(file.ends_with(".geo.json") ? file.substr(0, file.size() - 9) : file);
  m.Path = std::string(path);
  m.Format = "geo";
  m.Category = "creature";
  m.Renderable = true;

  // Textures of the namespace are exactly those under assets/<ns>/.
  const TexInfo* chosen = nullptr;
  std::string prefix = "assets/" + std::string(ns) + "/";
  for (auto it = c.Textures.lower_bound(prefix); it != c.Textures.end() && it->first.starts_with(prefix); ++it) {
    const TexInfo& t = it->second;
    if (t.Namespace != ns) continue;
    std::string_view stem = t.Name;
    if (stem.ends_with(".png")) stem.remove_suffix(4);
    if (stem != m.ID) continue;
    if (!chosen) chosen = &t;
    if (t.Folder.find("entit") != std::string::npos) {
      chosen = &t;
      break;
    }
  }
  if (!chosen) return std::nullopt;

  ModelSlot slot;
  slot.Index = 0;
  slot.Texture = chosen->Path;
  json doc = decode(bytes);
  struct Bone {
    std::string name;
    std::size_t cubes = 0;
  };
  // Every member the reader looks at must have its expected type (null reads
  // as empty); otherwise the document counts as undecodable.
  auto firstGeometryBones = [&]() -> std::optional<std::vector<Bone>> {
    if (!doc.is_object()) return std::nullopt;
    std::vector<Bone> first;
    auto geos = doc.find("minecraft:geometry");
    if (geos == doc.end() || geos->is_null()) return first;
    if (!geos->is_array()) return std::nullopt;
    bool isFirst = true;
    for (const json& g : *geos) {
      std::vector<Bone> bones;
      if (!g.is_null()) {
        if (!g.is_object()) return std::nullopt;
        if (auto bs = g.find("bones"); bs != g.end() && !bs->is_null()) {
          if (!bs->is_array()) return std::nullopt;
          for (const json& b : *bs) {
            Bone bone;
            if (!b.is_null()) {
              if (!b.is_object()) return std::nullopt;
              if (auto n = b.find("name"); n != b.end() && !stringOrNull(*n, bone.name)) return std::nullopt;
              if (auto cu = b.find("cubes"); cu != b.end() && !cu->is_null()) {
                if (!cu->is_array()) return std::nullopt;
                bone.cubes = cu->size();
              }
            }
            bones.push_back(std::move(bone));
          }
        }
      }
      if (isFirst) first = std::move(bones);
      isFirst = false;
    }
    return first;
  };
  if (!doc.is_discarded()) {
    if (std::optional<std::vector<Bone>> bones = firstGeometryBones()) {
      bool head = false, arm = false;
      for (const Bone& b : *bones) {
        ++m.BoneCount;
        std::string lower = platform::lowerCase(b.name);
        head = head || lower.find("head") != std::string::npos;
        arm = arm || lower.find("arm") != std::string::npos;
        if (b.cubes == 0) continue;
        if (std::find(slot.Bones.begin(), slot.Bones.end(), b.name) == slot.Bones.end()) slot.Bones.push_back(b.name);
        m.QuadCount += static_cast<int>(6 * b.cubes);
      }
      m.Humanoid = head && arm;
      if (m.Humanoid) m.Category = "character";
    }
  }
  slot.Quads = m.QuadCount;
  m.Slots.push_back(std::move(slot));
  addModelTo(c, chosen->Path, m.ID);
  return m;
}

}  // namespace pelterra

/*
 * Answers language lookups, turns catalogue records into JSON, and names and orders models.
 * LangTable::set files each new entity or item key under its dotted endings, so that keyEndingWith
 * can usually answer with one hash lookup instead of a walk. displayName reads that table and the
 * model's StoneOf and Category, so these must be filled first; sortModels orders by Display and so
 * comes after the naming.
 */
#include "opening/catalog.h"

#include <algorithm>

#include "files/patterns.h"
#include "opening/budget.h"
#include "platform/unicode.h"
#include "util/text.h"

namespace pelterra {
namespace {

using nlohmann::ordered_json;

// An empty list becomes null, where ordered_json(v) alone would give [].
ordered_json listOrNull(const std::vector<std::string>& v) {
  return v.empty() ? ordered_json(nullptr) : ordered_json(v);
}

// The text after each "." of `key` (the key itself ends with "." + that
// text), for the texts no longer than a looked-up name may be.
template <class Visit>
void forEachDotSuffix(std::string_view key, Visit visit) {
  // A dot at size - 257 leaves exactly 256 bytes after it, so the search can start there: at 43
  // for a key of 300 bytes.
  const std::size_t from = key.size() > LangTable::kMaxName + 1 ? key.size() - LangTable::kMaxName - 1 : 0;
  for (std::size_t dot = key.find('.', from); dot != std::string_view::npos; dot = key.find('.', dot + 1))
    visit(key.substr(dot + 1));
}

// Both arguments must lie in a key stored in values_, since only a view and a pointer are kept.
// When a smaller key takes over, the view still points into the earlier key, so no key may be
// erased while the index lives.
void keepSmallest(std::unordered_map<std::string_view, const std::string*>& index, std::string_view suffix,
                  const std::string& key) {
  auto [it, added] = index.try_emplace(suffix, &key);
  if (!added && key < *it->second) it->second = &key;
}

}  // namespace

// ---------------------------------------------------------------- language

LangTable::LangTable(const LangTable& other) {
  // Going through set makes the index point into this table's own keys, not into those of other.
  for (const auto& [key, value] : other.values_) set(key, value);
}

LangTable& LangTable::operator=(const LangTable& other) {
  // The temporary copy is moved in; moving the map hands over its nodes, so the views in the index
  // stay valid.
  if (this != &other) *this = LangTable(other);
  return *this;
}

void LangTable::set(const std::string& key, std::string value) {
  auto [it, added] = values_.insert_or_assign(key, std::move(value));
  // The index holds keys only, so a new value for a known key leaves it as it is.
  if (!added) return;
  const std::string& stored = it->first;
  if (stored.starts_with("entity.")) {
    bool scene = stored.ends_with(".scene");
    forEachDotSuffix(stored, [&](std::string_view s) {
      if (!scene) keepSmallest(entityNoScene_, s, stored);
      keepSmallest(entity_, s, stored);
    });
  } else if (stored.starts_with("item.")) {
    forEachDotSuffix(stored, [&](std::string_view s) { keepSmallest(item_, s, stored); });
  }
}

// Counts two index entries for each ending, as an entity key can go into both entity indexes; for
// item and scene keys this is more than set adds. "entity.mod.fox" with a short value costs 96 +
// 64 * 4 = 352.
std::uint64_t LangTable::cost(std::string_view key, std::string_view value) {
  std::uint64_t indexed = 0;
  if (key.starts_with("entity.") || key.starts_with("item."))
    forEachDotSuffix(key, [&](std::string_view) { indexed += 2; });
  return 96 + keptCost(key.size()) + keptCost(value.size()) + 64 * indexed;
}

const std::string* LangTable::keyEndingWith(std::string_view prefix, std::string_view name, bool skipScene) const {
  const std::unordered_map<std::string_view, const std::string*>* index = nullptr;
  if (prefix == "entity.") index = skipScene ? &entityNoScene_ : &entity_;
  // No item index leaves out scene keys, so that combination takes the walk below.
  if (prefix == "item." && !skipScene) index = &item_;
  if (index) {
    if (name.size() > kMaxName) return nullptr;
    auto it = index->find(name);
    return it == index->end() ? nullptr : it->second;
  }
  // Any other prefix: a walk over the whole table.
  std::string tail = "." + std::string(name);
  // std::map iterates in byte order, so the first match is the smallest key, the same choice the
  // index makes.
  for (const auto& [k, v] : values_)
    if (k.starts_with(prefix) && k.ends_with(tail) && !(skipScene && k.ends_with(".scene"))) return &k;
  return nullptr;
}

const std::string* LangTable::valueEndingWith(std::string_view prefix, std::string_view name, bool skipScene) const {
  const std::string* key = keyEndingWith(prefix, name, skipScene);
  return key ? &values_.at(*key) : nullptr;
}

// ---------------------------------------------------------------- JSON

ordered_json toJson(const ModelSlot& s) {
  ordered_json j;
  j["index"] = s.Index;
  j["texture"] = s.Texture;
  j["bones"] = s.Bones.empty() ? ordered_json::array() : ordered_json(s.Bones);
  j["quads"] = s.Quads;
  return j;
}

ordered_json toJson(const ModelInfo& m) {
  ordered_json j;
  j["id"] = m.ID;
  j["path"] = m.Path;
  j["display"] = m.Display;
  j["category"] = m.Category;
  j["format"] = m.Format;
  // A default ordered_json is null, so the array is made explicitly for a model without slots to
  // send [].
  ordered_json slots = ordered_json::array();
  for (const ModelSlot& s : m.Slots) slots.push_back(toJson(s));
  j["slots"] = std::move(slots);
  j["boneCount"] = m.BoneCount;
  j["quadCount"] = m.QuadCount;
  if (!m.StoneOf.empty()) j["stoneOf"] = m.StoneOf;
  if (!m.StoneID.empty()) j["stoneId"] = m.StoneID;
  j["humanoid"] = m.Humanoid;
  j["renderable"] = m.Renderable;
  if (!m.Folder.empty()) j["folder"] = m.Folder;
  if (!m.Geometry.empty()) j["geometry"] = m.Geometry;
  if (!m.DrawModel.empty()) j["model"] = m.DrawModel;
  if (!m.Variants.empty()) {
    ordered_json variants = ordered_json::array();
    for (const ModelVariant& v : m.Variants) {
      ordered_json o;
      o["model"] = v.Model;
      o["x"] = v.X;
      o["y"] = v.Y;
      if (v.UvLock) o["uvlock"] = true;
      variants.push_back(std::move(o));
    }
    j["variants"] = std::move(variants);
  }
  if (!m.Warnings.empty()) j["warnings"] = m.Warnings;
  return j;
}

ordered_json toJson(const TexInfo& t) {
  ordered_json j;
  j["path"] = t.Path;
  j["name"] = t.Name;
  j["ns"] = t.Namespace;
  j["folder"] = t.Folder;
  j["w"] = t.W;
  j["h"] = t.H;
  j["hash"] = t.Hash;
  j["bytes"] = t.Bytes;
  j["models"] = listOrNull(t.Models);
  j["codeRefs"] = listOrNull(t.CodeRefs);
  j["jsonRefs"] = listOrNull(t.JSONRefs);
  j["copies"] = listOrNull(t.Copies);
  if (!t.CopyGroup.empty()) j["copyGroup"] = t.CopyGroup;
  j["kind"] = t.Kind;
  if (!t.Animation.is_null()) j["animation"] = t.Animation;
  if (!t.Glow.empty()) j["glow"] = t.Glow;
  if (!t.PreviewOn.empty()) j["previewOn"] = t.PreviewOn;
  return j;
}

ordered_json toJson(const Catalog& c, std::string_view tab, std::string_view filePath) {
  ordered_json j;
  j["fileName"] = c.FileName;
  j["filePath"] = filePath;
  j["modId"] = c.ModID;
  j["modName"] = c.ModName;
  j["version"] = c.Version;
  j["authors"] = c.Authors;
  j["tab"] = tab;
  j["kind"] = c.Kind;
  if (!c.Warning.empty()) j["warning"] = c.Warning;
  j["entries"] = c.Entries;
  j["sizeBytes"] = c.SizeBytes;
  if (!c.CopyGroups.empty()) j["copyGroups"] = c.CopyGroups;
  ordered_json textures = ordered_json::object();
  for (const auto& [path, t] : c.Textures) textures[path] = toJson(t);
  j["textures"] = std::move(textures);
  ordered_json models = ordered_json::array();
  for (const ModelInfo& m : c.Models) models.push_back(toJson(m));
  j["models"] = std::move(models);
  return j;
}

// ---------------------------------------------------------------- helpers

int catOrder(std::string_view category) {
  if (category == "character") return 0;
  if (category == "creature") return 1;
  if (category == "prop") return 2;
  if (category == "scene") return 3;
  if (category == "bbmodel") return 5;
  if (category == "bbs") return 6;
  if (category == "block") return 7;
  if (category == "item") return 8;
  // A category not named above sorts between scene and bbmodel; block and item come last.
  return 4;
}

void sortModels(Catalog& c) {
  struct Keyed {
    int rank;
    std::string key;
    std::size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(c.Models.size());
  for (std::size_t i = 0; i < c.Models.size(); ++i) {
    const ModelInfo& m = c.Models[i];
    // Lower-casing once per model here spares doing it in each comparison.
    keyed.push_back({catOrder(m.Category), platform::lowerCase(m.Display + m.ID), i});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.key < b.key;
  });
  std::vector<ModelInfo> sorted;
  sorted.reserve(c.Models.size());
  for (const Keyed& k : keyed) sorted.push_back(std::move(c.Models[k.index]));
  c.Models = std::move(sorted);
}

// Tries the whole id under "entity." and then "item.", next parts of the id, and last a name made
// from the id. A petrified model is looked up by its base's id.
std::string displayName(const Catalog& c, const ModelInfo& m) {
  const bool stone = !m.StoneOf.empty();
  const std::string& k = stone ? m.StoneOf : m.ID;
  const std::string x = stone ? " (Petrified)" : "";
  for (std::string_view prefix : {"entity.", "item."})
    if (const std::string* v = c.Lang.valueEndingWith(prefix, k)) return *v + x;

  const bool scene = m.Category == "scene";
  std::size_t i = k.rfind('_');
  // "red_fox" tries "fox", then "red", with scene keys left out. An id whose only underscore comes
  // first is not split.
  if (i != std::string::npos && i > 0 && !scene) {
    for (std::string_view candidate : {std::string_view(k).substr(i + 1), std::string_view(k).substr(0, i)})
      if (const std::string* v = c.Lang.valueEndingWith("entity.", candidate, true)) return *v + x;
  }
  if (scene) {
    std::string_view r = k;
    // If isSceneId accepts "s01_intro", r becomes "intro", and f below becomes "01".
    if (patterns::isSceneId(r)) r.remove_prefix(4);
    // Without an underscore min picks the size, so f starts as the whole id.
    std::string_view f = std::string_view(k).substr(0, std::min(k.find('_'), k.size()));
    if (f.starts_with('s')) f.remove_prefix(1);
    return "Scene " + std::string(f) + " \u00b7 " + titleCase(r);
  }
  return titleCase(k) + x;
}

}  // namespace pelterra

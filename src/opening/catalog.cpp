#include "opening/catalog.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <set>
#include <unordered_set>

#include "files/deflate.h"
#include "files/json_scan.h"
#include "files/patterns.h"
#include "files/png.h"
#include "opening/budget.h"
#include "opening/jar.h"
#include "opening/models.h"
#include "opening/size_caps.h"
#include "platform/crypto.h"
#include "platform/unicode.h"
#include "util/parallel.h"
#include "util/paths.h"
#include "util/text.h"

namespace pelterra {
namespace {

using nlohmann::ordered_json;

std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      parts.push_back(path.substr(start));
      return parts;
    }
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

ordered_json listOrNull(const std::vector<std::string>& v) {
  return v.empty() ? ordered_json(nullptr) : ordered_json(v);
}

// The text after each "." of `key` (the key itself ends with "." + that
// text), for the texts no longer than a looked-up name may be.
template <class Visit>
void forEachDotSuffix(std::string_view key, Visit visit) {
  const std::size_t from = key.size() > LangTable::kMaxName + 1 ? key.size() - LangTable::kMaxName - 1 : 0;
  for (std::size_t dot = key.find('.', from); dot != std::string_view::npos; dot = key.find('.', dot + 1))
    visit(key.substr(dot + 1));
}

void keepSmallest(std::unordered_map<std::string_view, const std::string*>& index, std::string_view suffix,
                  const std::string& key) {
  auto [it, added] = index.try_emplace(suffix, &key);
  if (!added && key < *it->second) it->second = &key;
}

// Forge metadata: the four fields from the first "[[mods]]" table on.
void readModsToml(const Jar& jar, Catalog& c, std::vector<std::string>& skipped) {
  Result<std::string> toml = readCapped(jar, "META-INF/mods.toml", kMetadataCap, &skipped);
  if (!toml) return;
  std::size_t start = toml->find("[[mods]]");
  if (start == std::string::npos) return;
  std::string_view text = std::string_view(*toml).substr(start);
  auto field = [&](std::string_view key) {
    std::optional<std::string_view> m = patterns::tomlString(text, key);
    return m ? std::string(*m) : std::string();
  };
  c.ModID = field("modId");
  c.ModName = field("displayName");
  c.Version = field("version");
  c.Authors = field("authors");
}

// The string members "id", "name" and "version" of a top-level object; a
// member that is missing or of another type reads as empty text, and of
// equal keys the last one counts.
class FabricReader {
 public:
  static constexpr int kRoot = 1;
  std::string id, name, version;
  bool rootIsObject = false;

  int open(int ctx, bool object) {
    if (ctx == jsonscan::kTop) {
      rootIsObject = object;
      return object ? kRoot : jsonscan::kSkip;
    }
    if (std::string* field = fieldOfKey()) field->clear();
    return jsonscan::kSkip;
  }
  void close(int) {}
  void key(int, std::string& k) { key_ = std::move(k); }
  void scalar(int ctx, jsonscan::Scalar& v) {
    if (ctx != kRoot) return;
    std::string* field = fieldOfKey();
    if (!field) return;
    if (v.kind == jsonscan::Scalar::Kind::String) *field = std::move(*v.text);
    else field->clear();
  }

 private:
  std::string* fieldOfKey() {
    if (key_ == "id") return &id;
    if (key_ == "name") return &name;
    if (key_ == "version") return &version;
    return nullptr;
  }
  std::string key_;
};

// Fabric metadata, only when mods.toml gave no mod id.
void readFabricJson(const Jar& jar, Catalog& c, std::vector<std::string>& skipped) {
  if (!c.ModID.empty()) return;
  Result<std::string> text = readCapped(jar, "fabric.mod.json", kMetadataCap, &skipped);
  if (!text) return;
  FabricReader r;
  if (!jsonscan::scanJson(*text, r) || !r.rootIsObject) r = FabricReader();
  c.ModID = std::move(r.id);
  c.ModName = std::move(r.name);
  c.Version = std::move(r.version);
}

// The members of a top-level object in document order, each with its text
// or none when its value is not a string.
class LangReader {
 public:
  static constexpr int kRoot = 1;
  std::vector<std::pair<std::string, std::optional<std::string>>> members;
  bool rootIsObject = false;

  int open(int ctx, bool object) {
    if (ctx == jsonscan::kTop) {
      rootIsObject = object;
      return object ? kRoot : jsonscan::kSkip;
    }
    members.emplace_back(std::move(key_), std::nullopt);
    return jsonscan::kSkip;
  }
  void close(int) {}
  void key(int, std::string& k) { key_ = std::move(k); }
  void scalar(int ctx, jsonscan::Scalar& v) {
    if (ctx != kRoot) return;
    if (v.kind == jsonscan::Scalar::Kind::String) members.emplace_back(std::move(key_), std::move(*v.text));
    else members.emplace_back(std::move(key_), std::nullopt);
  }

 private:
  std::string key_;
};

// A language file adds its members only when every member is a string (of
// equal keys the last one counts, as in a decoded object). What the open's
// budget has no room for is left out, with a note.
void readLang(std::string_view bytes, LangTable& lang, OpenBudget& budget, const std::string& path,
              std::vector<std::string>& skipped) {
  LangReader r;
  if (!jsonscan::scanJson(bytes, r) || !r.rootIsObject) return;
  if (!std::all_of(r.members.begin(), r.members.end(), [](const auto& m) { return m.second.has_value(); })) {
    std::unordered_set<std::string_view> laterString;
    for (auto it = r.members.rbegin(); it != r.members.rend(); ++it) {
      if (it->second) laterString.insert(it->first);
      else if (!laterString.contains(it->first)) return;
    }
  }
  for (auto& [key, value] : r.members) {
    if (!value) continue;
    if (!budget.charge(LangTable::cost(key, *value))) {
      skipped.push_back(overBudgetNote(path));
      return;
    }
    lang.set(key, std::move(*value));
  }
}

// The textures of a catalogue by path, and by the file names that can end a
// resource location naming one, so that each location in a large JSON file
// costs a lookup or two and no allocation.
class TextureLookup {
 public:
  explicit TextureLookup(Catalog& c) {
    byPath_.reserve(c.Textures.size());
    for (auto& [path, t] : c.Textures) {
      byPath_.emplace(path, &t);
      std::string_view name = t.Name;
      names_.insert(name);
      if (endsWithNoCase(name, ".png")) names_.insert(name.substr(0, name.size() - 4));
    }
  }

  // The textures the resource locations in `text` (a JSON file of namespace
  // `ns`) name, each once. Safe from many threads at once.
  std::vector<TexInfo*> named(std::string_view ns, std::string_view text) const {
    std::vector<TexInfo*> out;
    std::unordered_set<const TexInfo*> have;
    std::string buffer;
    std::string_view previous;
    patterns::forEachResourceLocation(text, [&](const patterns::ResourceLocation& loc) {
      std::string_view whole(
          loc.hasNs ? loc.ns.data() : loc.path.data(),
          static_cast<std::size_t>(loc.path.data() + loc.path.size() - (loc.hasNs ? loc.ns.data() : loc.path.data())));
      if (whole == previous) return;
      previous = whole;
      if (!names_.contains(entryLastPart(loc.path))) return;
      std::string_view n = loc.hasNs ? loc.ns : ns;
      auto tryPath = [&](std::string_view middle, std::string_view end) {
        buffer.assign("assets/").append(n).append(middle).append(loc.path).append(end);
        auto it = byPath_.find(std::string_view(buffer));
        if (it != byPath_.end() && have.insert(it->second).second) out.push_back(it->second);
      };
      tryPath("/textures/", "");
      tryPath("/textures/", ".png");
      tryPath("/", "");
    });
    return out;
  }

 private:
  std::unordered_map<std::string_view, TexInfo*> byPath_;
  std::unordered_set<std::string_view> names_;  // texture file names, and those of PNGs without ".png"
};

// About what a texture's record keeps.
std::uint64_t textureCost(const TexInfo& t) {
  return sizeof(TexInfo) + 64 + 2 * keptCost(t.Path.size()) + keptCost(t.Name.size()) + keptCost(t.Namespace.size()) +
         keptCost(t.Folder.size());
}

// About what a quad model's or geo model's reading keeps until it is taken in.
std::uint64_t qonCost(const QonDoc& d) {
  std::uint64_t n = 0;
  for (const std::string& s : d.tex) n += 32 + keptCost(s.size());
  for (const std::string& s : d.bones) n += 32 + keptCost(s.size());
  for (const auto& [key, list] : d.quads) n += 96 + keptCost(key.size()) + 8 * list.recordStarts.size();
  return n;
}

std::uint64_t geoCost(const std::vector<GeoGeometry>& geometries) {
  std::uint64_t n = 0;
  for (const GeoGeometry& g : geometries) {
    n += sizeof(GeoGeometry) + keptCost(g.identifier.size());
    for (const GeoBone& b : g.bones)
      n += sizeof(GeoBone) + keptCost(b.name.size()) + b.boxes.size() * sizeof(GeoCube) +
           (b.parent ? keptCost(b.parent->size()) : 0);
  }
  return n;
}

// Files a geometry model, one per id: two files that give one id (a model
// kept in two places, or in two revisions) are one model, the one that
// draws more faces, else the first met. The model left out no
// longer counts as a user of its texture.
void addGeoModel(Catalog& c, std::unordered_map<std::string, std::size_t>& geoById, ModelInfo m) {
  auto [it, added] = geoById.try_emplace(m.ID, c.Models.size());
  if (added) {
    c.Models.push_back(std::move(m));
    return;
  }
  ModelInfo& kept = c.Models[it->second];
  ModelInfo* dropped = &m;
  if (m.QuadCount > kept.QuadCount) {
    std::swap(kept, m);
    dropped = &m;
  }
  const std::string& keptTexture = kept.Slots.empty() ? std::string() : kept.Slots.front().Texture;
  for (const ModelSlot& slot : dropped->Slots) {
    if (slot.Texture == keptTexture) continue;
    if (auto t = c.Textures.find(slot.Texture); t != c.Textures.end()) std::erase(t->second.Models, dropped->ID);
  }
}

}  // namespace

// ---------------------------------------------------------------- language

LangTable::LangTable(const LangTable& other) {
  for (const auto& [key, value] : other.values_) set(key, value);
}

LangTable& LangTable::operator=(const LangTable& other) {
  if (this != &other) *this = LangTable(other);
  return *this;
}

void LangTable::set(const std::string& key, std::string value) {
  auto [it, added] = values_.insert_or_assign(key, std::move(value));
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

std::uint64_t LangTable::cost(std::string_view key, std::string_view value) {
  std::uint64_t indexed = 0;
  if (key.starts_with("entity.") || key.starts_with("item."))
    forEachDotSuffix(key, [&](std::string_view) { indexed += 2; });
  return 96 + keptCost(key.size()) + keptCost(value.size()) + 64 * indexed;
}

const std::string* LangTable::keyEndingWith(std::string_view prefix, std::string_view name, bool skipScene) const {
  const std::unordered_map<std::string_view, const std::string*>* index = nullptr;
  if (prefix == "entity.") index = skipScene ? &entityNoScene_ : &entity_;
  if (prefix == "item." && !skipScene) index = &item_;
  if (index) {
    if (name.size() > kMaxName) return nullptr;
    auto it = index->find(name);
    return it == index->end() ? nullptr : it->second;
  }
  // Any other prefix: a walk over the whole table.
  std::string tail = "." + std::string(name);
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

std::string displayName(const Catalog& c, const ModelInfo& m) {
  const bool stone = !m.StoneOf.empty();
  const std::string& k = stone ? m.StoneOf : m.ID;
  const std::string x = stone ? " (Petrified)" : "";
  for (std::string_view prefix : {"entity.", "item."})
    if (const std::string* v = c.Lang.valueEndingWith(prefix, k)) return *v + x;

  const bool scene = m.Category == "scene";
  std::size_t i = k.rfind('_');
  if (i != std::string::npos && i > 0 && !scene) {
    for (std::string_view candidate : {std::string_view(k).substr(i + 1), std::string_view(k).substr(0, i)})
      if (const std::string* v = c.Lang.valueEndingWith("entity.", candidate, true)) return *v + x;
  }
  if (scene) {
    std::string_view r = k;
    if (patterns::isSceneId(r)) r.remove_prefix(4);
    std::string_view f = std::string_view(k).substr(0, std::min(k.find('_'), k.size()));
    if (f.starts_with('s')) f.remove_prefix(1);
    return "Scene " + std::string(f) + " \u00b7 " + titleCase(r);
  }
  return titleCase(k) + x;
}

// ---------------------------------------------------------------- building

Catalog buildCatalog(const Jar& jar) {
  OpenBudget budget;
  return buildCatalog(jar, budget);
}

Catalog buildCatalog(const Jar& jar, OpenBudget& budget) {
  Catalog c;
  c.FileName = jar.FileName;
  // Files only: folder entries ("name/") are no files to the user.
  for (const auto& [name, entry] : jar.files)
    if (!name.ends_with('/')) ++c.Entries;
  c.SizeBytes = static_cast<std::int64_t>(jar.Raw.size());

  // Each path is visited once per pass even when `order` lists it twice
  // (a virtual entry over a zip entry, or two zip entries of one name): a
  // second visit would read the same bytes and only duplicate models.
  std::vector<const std::string*> paths;
  paths.reserve(jar.order.size());
  {
    std::unordered_set<std::string_view> seen;
    seen.reserve(jar.order.size());
    for (const std::string& p : jar.order)
      if (seen.insert(p).second) paths.push_back(&p);
  }

  std::vector<std::string> skipped = budget.takeSkipped();
  readModsToml(jar, c, skipped);
  readFabricJson(jar, c, skipped);

  // Textures, and the paths of each content hash in the order found. Each
  // one is inflated and hashed on whichever core is free; the results are
  // then taken in path order.
  std::vector<const std::string*> texturePaths;
  for (const std::string* pp : paths) {
    const std::string& p = *pp;
    if (!p.starts_with("assets/") || !endsWithNoCase(p, ".png")) continue;
    std::vector<std::string_view> parts = split(p);
    if (parts.size() < 4 || parts[2] != "textures") continue;
    texturePaths.push_back(pp);
  }
  struct TextureRead {
    std::optional<TexInfo> info;
    std::vector<std::string> skipped;
  };
  std::vector<TextureRead> textureReads(texturePaths.size());
  const std::vector<bool> mayReadTexture = spendInOrder(
      jar, texturePaths, [](const std::string&) { return kTextureCap; }, budget, skipped);
  forEachIndex(texturePaths.size(), [&](std::size_t i) {
    if (!mayReadTexture[i]) return;
    const std::string& p = *texturePaths[i];
    // An in-memory entry is read where it lies: a copy would hold it twice.
    std::optional<OpenBudget::Hold> held;
    Result<std::string> owned;
    std::string_view bytes;
    if (auto v = jar.virtuals.find(p); v != jar.virtuals.end() && v->second.size() <= kTextureCap) {
      bytes = v->second;
    } else {
      owned = readHeld(jar, p, kTextureCap, &textureReads[i].skipped, budget, held);
      if (!owned) return;
      bytes = *owned;
    }
    std::vector<std::string_view> parts = split(p);
    TexInfo t;
    t.Path = p;
    t.Name = std::string(parts.back());
    t.Namespace = std::string(parts[1]);
    for (std::size_t k = 3; k + 1 < parts.size(); ++k) {
      if (k > 3) t.Folder.push_back('/');
      t.Folder += parts[k];
    }
    t.Bytes = static_cast<std::int64_t>(bytes.size());
    if (Result<PngSize> size = decodePNGSize(bytes)) {
      t.W = size->width;
      t.H = size->height;
    }
    platform::Sha1Digest digest = platform::sha1(bytes);
    t.Hash = platform::hexLower(std::span<const std::uint8_t>(digest.data(), 8));
    textureReads[i].info = std::move(t);
  });
  std::unordered_map<std::string, std::vector<std::string>> byHash;
  for (TextureRead& read : textureReads) {
    skipped.insert(skipped.end(), read.skipped.begin(), read.skipped.end());
    if (!read.info) continue;
    if (!budget.charge(textureCost(*read.info))) {
      skipped.push_back(overBudgetNote(read.info->Path));
      continue;
    }
    byHash[read.info->Hash].push_back(read.info->Path);
    std::string path = read.info->Path;
    c.Textures.insert_or_assign(std::move(path), std::move(*read.info));
  }
  // Identical copies: a small group is listed with each member, a large one
  // once, so that n copies never cost n * n.
  for (auto& [hash, group] : byHash) {
    if (group.size() < 2) continue;
    std::sort(group.begin(), group.end());
    if (group.size() > kListedCopyGroup) {
      for (const std::string& path : group) c.Textures.at(path).CopyGroup = hash;
      c.CopyGroups.emplace(hash, std::move(group));
      continue;
    }
    for (const std::string& path : group) {
      std::vector<std::string>& copies = c.Textures.at(path).Copies;
      for (const std::string& other : group)
        if (other != path) copies.push_back(other);
    }
  }

  for (const std::string* pp : paths) {
    if (!pp->ends_with("/lang/en_us.json")) continue;
    if (Result<std::string> bytes = readCapped(jar, *pp, kLangCap, &skipped, &budget))
      readLang(*bytes, c.Lang, budget, *pp, skipped);
  }

  // Models, and JSON files that name textures. The files are inflated and
  // read on whichever core is free, a window at a time, each file's text let
  // go as soon as it is read; what they give is then taken into the
  // catalogue in path order.
  std::vector<const std::string*> jsonPaths;
  for (const std::string* pp : paths) {
    const std::string& p = *pp;
    if (p.starts_with("assets/") && p.ends_with(".json") && split(p).size() >= 4) jsonPaths.push_back(pp);
  }
  struct JsonRead {
    std::vector<std::string> skipped;
    std::optional<QonDoc> qon;
    std::optional<std::vector<GeoGeometry>> geometries;
    std::vector<TexInfo*> refs;  // the textures it names, each once
    bool read = false;
  };
  const TextureLookup textures(c);
  const auto jsonCap = [](const std::string& p) { return split(p)[2] == "lang" ? kLangCap : kModelJsonCap; };
  const std::vector<bool> mayReadJson = spendInOrder(jar, jsonPaths, jsonCap, budget, skipped);
  constexpr std::size_t kJsonWindow = 512;
  std::vector<JsonRead> jsonReads;
  std::unordered_map<std::string, std::size_t> geoById;  // index in c.Models
  for (std::size_t start = 0; start < jsonPaths.size(); start += kJsonWindow) {
    const std::size_t count = std::min(kJsonWindow, jsonPaths.size() - start);
    jsonReads.assign(count, JsonRead{});
    forEachIndex(count, [&](std::size_t i) {
      if (!mayReadJson[start + i]) return;
      const std::string& p = *jsonPaths[start + i];
      const bool lang = split(p)[2] == "lang";
      JsonRead& r = jsonReads[i];
      std::optional<OpenBudget::Hold> held;
      Result<std::string> bytes = readHeld(jar, p, lang ? kLangCap : kModelJsonCap,
                                           p.ends_with("/lang/en_us.json") ? nullptr : &r.skipped, budget, held);
      if (!bytes) return;
      r.read = true;
      r.qon = readQonDoc(*bytes);
      if (r.qon) {
        if (!budget.charge(qonCost(*r.qon))) {
          r.qon.reset();
          r.read = false;
          r.skipped.push_back(overBudgetNote(p));
        }
        return;
      }
      if (p.ends_with(".geo.json")) {
        r.geometries = readGeoGeometries(*bytes);
        if (r.geometries && !budget.charge(geoCost(*r.geometries))) {
          r.geometries.reset();
          r.read = false;
          r.skipped.push_back(overBudgetNote(p));
        }
        return;
      }
      if (lang) return;
      r.refs = textures.named(split(p)[1], *bytes);
    });
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& p = *jsonPaths[start + i];
      JsonRead& r = jsonReads[i];
      skipped.insert(skipped.end(), r.skipped.begin(), r.skipped.end());
      if (!r.read) continue;
      std::string_view ns = split(p)[1];
      if (r.qon) {
        if (std::optional<ModelInfo> m = qonModel(c, p, *r.qon)) c.Models.push_back(std::move(*m));
      } else if (p.ends_with(".geo.json")) {
        for (ModelInfo& m : geoModels(c, ns, p, r.geometries)) addGeoModel(c, geoById, std::move(m));
      } else {
        for (TexInfo* t : r.refs) {
          if (!budget.charge(32 + keptCost(p.size()))) {
            skipped.push_back(overBudgetNote(p));
            break;
          }
          t->JSONRefs.push_back(p);
        }
      }
    }
  }

  // Class files that mention a texture's file name. The file names each
  // class mentions are found on whichever core is free, then added in path
  // order.
  std::unordered_map<std::string_view, std::vector<TexInfo*>> byName;
  for (auto& [path, t] : c.Textures) byName[t.Name].push_back(&t);
  std::vector<const std::string*> classPaths;
  for (const std::string* pp : paths)
    if (pp->ends_with(".class")) classPaths.push_back(pp);
  struct ClassRead {
    std::vector<std::string> skipped;
    std::vector<std::string_view> names;  // mentioned texture names, each once (views into byName's keys)
  };
  std::vector<ClassRead> classReads(classPaths.size());
  const std::vector<bool> mayReadClass = spendInOrder(
      jar, classPaths, [](const std::string&) { return kClassCap; }, budget, skipped);
  forEachIndex(classPaths.size(), [&](std::size_t i) {
    if (!mayReadClass[i]) return;
    std::optional<OpenBudget::Hold> held;
    Result<std::string> bytes = readHeld(jar, *classPaths[i], kClassCap, &classReads[i].skipped, budget, held);
    if (!bytes || bytes->find(".png") == std::string::npos) return;
    std::unordered_set<std::string_view> found;
    patterns::forEachPrintableRun(*bytes, [&](std::string_view run) {
      if (run.find(".png") == std::string_view::npos) return;
      run = trimSpace(run);
      auto it = byName.find(entryLastPart(run));
      if (it != byName.end() && found.insert(it->first).second) classReads[i].names.push_back(it->first);
    });
  });
  // Two classes of one name in different packages name a texture once.
  std::set<std::pair<const TexInfo*, std::string_view>> codeRefs;
  bool codeRefsFull = false;
  for (std::size_t i = 0; i < classPaths.size(); ++i) {
    skipped.insert(skipped.end(), classReads[i].skipped.begin(), classReads[i].skipped.end());
    std::string_view file = entryLastPart(*classPaths[i]);
    std::string_view cls = file.substr(0, file.size() - 6);
    for (std::string_view name : classReads[i].names)
      for (TexInfo* t : byName.find(name)->second) {
        if (codeRefsFull || !codeRefs.emplace(t, cls).second) continue;
        if (!budget.charge(96 + keptCost(cls.size()))) {
          skipped.push_back(overBudgetNote(*classPaths[i]));
          codeRefsFull = true;
          break;
        }
        t->CodeRefs.emplace_back(cls);
      }
  }

  // Petrified variants and their base models.
  std::unordered_map<std::string, std::size_t> byId;
  for (std::size_t i = 0; i < c.Models.size(); ++i) byId[c.Models[i].ID] = i;
  for (ModelInfo& m : c.Models) {
    for (std::string_view suffix : {"_stone", "_stoned", "_petrified"}) {
      if (!m.ID.ends_with(suffix)) continue;
      std::string base = m.ID.substr(0, m.ID.size() - suffix.size());
      ModelInfo* target = nullptr;
      if (auto it = byId.find(base); it != byId.end()) {
        target = &c.Models[it->second];
      } else {
        std::string prefix = base + "_";
        int found = 0;
        for (ModelInfo& k : c.Models) {
          if (k.ID.starts_with(prefix) && k.ID != m.ID && k.Category == m.Category) {
            ++found;
            target = &k;
          }
        }
        if (found != 1) target = nullptr;
      }
      if (target && target->Category != "scene") {
        m.StoneOf = target->ID;
        target->StoneID = m.ID;
      }
    }
  }
  std::unordered_map<std::string, bool> humanoidById;
  for (const auto& [id, i] : byId) humanoidById[id] = c.Models[i].Humanoid;

  c.Warning = skippedNote(skipped);

  for (ModelInfo& m : c.Models) m.Display = displayName(c, m);
  sortModels(c);

  for (auto& [path, t] : c.Textures) {
    t.Kind = "texture";
    if (t.Folder.starts_with("item")) t.Kind = "item";
    else if (t.Folder.starts_with("gui")) t.Kind = "gui";
    if (t.W == 64 && (t.H == 64 || t.H == 32)) {
      bool humanoid = std::any_of(t.Models.begin(), t.Models.end(), [&](const std::string& id) {
        auto it = humanoidById.find(id);
        return it != humanoidById.end() && it->second;
      });
      if (humanoid || t.Folder.find("entity") != std::string::npos || t.Name.find("skin") != std::string::npos)
        t.Kind = "skin";
    }
    std::sort(t.Models.begin(), t.Models.end());
  }
  return c;
}

}  // namespace pelterra

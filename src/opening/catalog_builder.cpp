#include "opening/catalog_builder.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_set>

#include "files/json_scan.h"
#include "files/patterns.h"
#include "files/png.h"
#include "opening/models.h"
#include "opening/size_caps.h"
#include "platform/crypto.h"
#include "util/parallel.h"
#include "util/paths.h"
#include "util/text.h"

namespace pelterra {
namespace {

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

// Lists a model's id on each catalogue texture its slots draw with, once.
// The readers only read the catalogue; this is where a texture learns its users.
void fileOnTextures(Catalog& c, const ModelInfo& m) {
  for (const ModelSlot& slot : m.Slots) {
    auto t = c.Textures.find(slot.Texture);
    if (t == c.Textures.end()) continue;
    std::vector<std::string>& users = t->second.Models;
    if (std::find(users.begin(), users.end(), m.ID) == users.end()) users.push_back(m.ID);
  }
}

// Files a quad model, with its id on its textures.
void addQonModel(Catalog& c, ModelInfo m) {
  fileOnTextures(c, m);
  c.Models.push_back(std::move(m));
}

// Files a geometry model, with its id on its texture, one per id: two files
// that give one id (a model kept in two places, or in two revisions) are one
// model, the one that draws more faces, else the first met. The model left
// out no longer counts as a user of its texture.
void addGeoModel(Catalog& c, std::unordered_map<std::string, std::size_t>& geoById, ModelInfo m) {
  fileOnTextures(c, m);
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

// What every pass shares: the opened file, its paths, the open's budget and
// the notes on what was skipped, for the catalogue's warning.
struct Building {
  const Jar& jar;
  // Each path is visited once per pass even when `order` lists it twice
  // (a virtual entry over a zip entry, or two zip entries of one name): a
  // second visit would read the same bytes and only duplicate models.
  std::vector<const std::string*> paths;
  OpenBudget& budget;
  std::vector<std::string> skipped;

  Building(const Jar& opened, OpenBudget& openBudget) : jar(opened), budget(openBudget) {
    paths.reserve(jar.order.size());
    std::unordered_set<std::string_view> seen;
    seen.reserve(jar.order.size());
    for (const std::string& p : jar.order)
      if (seen.insert(p).second) paths.push_back(&p);
    skipped = budget.takeSkipped();
  }
};

// The file's name, its number of files and its size.
void describeFile(const Jar& jar, Catalog& c) {
  c.FileName = jar.FileName;
  // Files only: folder entries ("name/") are no files to the user.
  for (const auto& [name, entry] : jar.files)
    if (!name.ends_with('/')) ++c.Entries;
  c.SizeBytes = static_cast<std::int64_t>(jar.Raw.size());
}

// The mod's identity: Forge metadata, else Fabric's.
void readModMetadata(Building& b, Catalog& c) {
  readModsToml(b.jar, c, b.skipped);
  readFabricJson(b.jar, c, b.skipped);
}

// Identical copies: a small group is listed with each member, a large one
// once, so that n copies never cost n * n.
void listCopies(Catalog& c, std::unordered_map<std::string, std::vector<std::string>>& byHash) {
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
}

// Textures, and the paths of each content hash in the order found. Each
// one is inflated and hashed on whichever core is free; the results are
// then taken in path order.
void readTextures(Building& b, Catalog& c) {
  const Jar& jar = b.jar;
  OpenBudget& budget = b.budget;
  std::vector<const std::string*> texturePaths;
  for (const std::string* pp : b.paths) {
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
      jar, texturePaths, [](const std::string&) { return kTextureCap; }, budget, b.skipped);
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
    b.skipped.insert(b.skipped.end(), read.skipped.begin(), read.skipped.end());
    if (!read.info) continue;
    if (!budget.charge(textureCost(*read.info))) {
      b.skipped.push_back(overBudgetNote(read.info->Path));
      continue;
    }
    byHash[read.info->Hash].push_back(read.info->Path);
    std::string path = read.info->Path;
    c.Textures.insert_or_assign(std::move(path), std::move(*read.info));
  }
  listCopies(c, byHash);
}

// The English language files, merged in path order.
void readLanguage(Building& b, Catalog& c) {
  for (const std::string* pp : b.paths) {
    if (!pp->ends_with("/lang/en_us.json")) continue;
    if (Result<std::string> bytes = readCapped(b.jar, *pp, kLangCap, &b.skipped, &b.budget))
      readLang(*bytes, c.Lang, b.budget, *pp, b.skipped);
  }
}

// What one JSON file under assets/ gave: the document of the model reader
// that took it, else the textures it names. Each model reader has its
// document here, its turn in readJsonFile and its models in takeJsonFile.
struct JsonRead {
  std::vector<std::string> skipped;
  std::optional<QonDoc> qon;
  std::optional<std::vector<GeoGeometry>> geometries;
  std::vector<TexInfo*> refs;  // the textures it names, each once
  bool read = false;
};

// Reads one JSON file on whichever core is free: each model reader in turn
// (its document counted against the budget while it waits to be taken in),
// else, for a file that is no language file, the textures it names.
void readJsonFile(const Jar& jar, OpenBudget& budget, const TextureLookup& textures, const std::string& p,
                  JsonRead& r) {
  const bool lang = split(p)[2] == "lang";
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
}

// Takes what one JSON file gave into the catalogue, in path order: its
// models, filed with their ids on their textures, or its references.
void takeJsonFile(Building& b, Catalog& c, const std::string& p, JsonRead& r,
                  std::unordered_map<std::string, std::size_t>& geoById) {
  b.skipped.insert(b.skipped.end(), r.skipped.begin(), r.skipped.end());
  if (!r.read) return;
  std::string_view ns = split(p)[1];
  if (r.qon) {
    if (std::optional<ModelInfo> m = qonModel(c, p, *r.qon)) addQonModel(c, std::move(*m));
  } else if (p.ends_with(".geo.json")) {
    for (ModelInfo& m : geoModels(c, ns, p, r.geometries)) addGeoModel(c, geoById, std::move(m));
  } else {
    for (TexInfo* t : r.refs) {
      if (!b.budget.charge(32 + keptCost(p.size()))) {
        b.skipped.push_back(overBudgetNote(p));
        break;
      }
      t->JSONRefs.push_back(p);
    }
  }
}

// Models, and JSON files that name textures. The files are inflated and
// read on whichever core is free, a window at a time, each file's text let
// go as soon as it is read; what they give is then taken into the
// catalogue in path order.
void readJsonFiles(Building& b, Catalog& c) {
  std::vector<const std::string*> jsonPaths;
  for (const std::string* pp : b.paths) {
    const std::string& p = *pp;
    if (p.starts_with("assets/") && p.ends_with(".json") && split(p).size() >= 4) jsonPaths.push_back(pp);
  }
  const TextureLookup textures(c);
  const auto jsonCap = [](const std::string& p) { return split(p)[2] == "lang" ? kLangCap : kModelJsonCap; };
  const std::vector<bool> mayReadJson = spendInOrder(b.jar, jsonPaths, jsonCap, b.budget, b.skipped);
  constexpr std::size_t kJsonWindow = 512;
  std::vector<JsonRead> jsonReads;
  std::unordered_map<std::string, std::size_t> geoById;  // index in c.Models
  for (std::size_t start = 0; start < jsonPaths.size(); start += kJsonWindow) {
    const std::size_t count = std::min(kJsonWindow, jsonPaths.size() - start);
    jsonReads.assign(count, JsonRead{});
    forEachIndex(count, [&](std::size_t i) {
      if (mayReadJson[start + i]) readJsonFile(b.jar, b.budget, textures, *jsonPaths[start + i], jsonReads[i]);
    });
    for (std::size_t i = 0; i < count; ++i) takeJsonFile(b, c, *jsonPaths[start + i], jsonReads[i], geoById);
  }
}

// Class files that mention a texture's file name. The file names each
// class mentions are found on whichever core is free, then added in path
// order.
void readClassFiles(Building& b, Catalog& c) {
  const Jar& jar = b.jar;
  OpenBudget& budget = b.budget;
  std::unordered_map<std::string_view, std::vector<TexInfo*>> byName;
  for (auto& [path, t] : c.Textures) byName[t.Name].push_back(&t);
  std::vector<const std::string*> classPaths;
  for (const std::string* pp : b.paths)
    if (pp->ends_with(".class")) classPaths.push_back(pp);
  struct ClassRead {
    std::vector<std::string> skipped;
    std::vector<std::string_view> names;  // mentioned texture names, each once (views into byName's keys)
  };
  std::vector<ClassRead> classReads(classPaths.size());
  const std::vector<bool> mayReadClass = spendInOrder(
      jar, classPaths, [](const std::string&) { return kClassCap; }, budget, b.skipped);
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
    b.skipped.insert(b.skipped.end(), classReads[i].skipped.begin(), classReads[i].skipped.end());
    std::string_view file = entryLastPart(*classPaths[i]);
    std::string_view cls = file.substr(0, file.size() - 6);
    for (std::string_view name : classReads[i].names)
      for (TexInfo* t : byName.find(name)->second) {
        if (codeRefsFull || !codeRefs.emplace(t, cls).second) continue;
        if (!budget.charge(96 + keptCost(cls.size()))) {
          b.skipped.push_back(overBudgetNote(*classPaths[i]));
          codeRefsFull = true;
          break;
        }
        t->CodeRefs.emplace_back(cls);
      }
  }
}

// Petrified variants and their base models.
void pairStoneVariants(Catalog& c) {
  std::unordered_map<std::string, std::size_t> byId;  // of two models with one id, the later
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
}

// Whether the model of each id stands as a player's; of two models with one
// id, the later in the list decides.
std::unordered_map<std::string, bool> humanoidOfEachId(const Catalog& c) {
  std::unordered_map<std::string, bool> humanoid;
  for (const ModelInfo& m : c.Models) humanoid[m.ID] = m.Humanoid;
  return humanoid;
}

// The names shown for the models, then their order.
void nameAndSortModels(Catalog& c) {
  for (ModelInfo& m : c.Models) m.Display = displayName(c, m);
  sortModels(c);
}

// What each texture is ("texture", "item", "gui" or "skin"), and its users in order.
void classifyTextures(Catalog& c, const std::unordered_map<std::string, bool>& humanoidById) {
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
}

}  // namespace

Catalog buildCatalog(const Jar& jar) {
  OpenBudget budget;
  return buildCatalog(jar, budget);
}

Catalog buildCatalog(const Jar& jar, OpenBudget& budget) {
  Catalog c;
  describeFile(jar, c);
  Building b(jar, budget);
  readModMetadata(b, c);
  readTextures(b, c);
  readLanguage(b, c);
  readJsonFiles(b, c);
  readClassFiles(b, c);
  pairStoneVariants(c);
  const std::unordered_map<std::string, bool> humanoid = humanoidOfEachId(c);
  c.Warning = skippedNote(b.skipped);
  nameAndSortModels(c);
  classifyTextures(c, humanoid);
  return c;
}

}  // namespace pelterra

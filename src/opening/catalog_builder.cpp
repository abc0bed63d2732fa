#include "opening/catalog_builder.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_set>

#include "convert/block_model.h"
#include "files/json_scan.h"
#include "files/mcmeta.h"
#include "files/patterns.h"
#include "files/png.h"
#include "files/texture_names.h"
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

// A game model or blockstate file is kept as its text until the catalogue's
// pass over them, which reads them one at a time.
std::uint64_t gameDocCost(std::size_t bytes) { return 64 + static_cast<std::uint64_t>(bytes); }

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
  // The texts of the game's JSON models by id, and of the blockstate files
  // by path, for readGameModels.
  std::unordered_map<std::string, std::string> gameModelTexts;
  std::vector<std::pair<std::string, std::string>> blockstateTexts;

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
// The animation of texture `p` from its ".png.mcmeta" beside it, if any.
void readAnimation(const Jar& jar, const std::string& p, OpenBudget& budget, TexInfo& t,
                   std::vector<std::string>& skipped) {
  const std::string meta = p + ".mcmeta";
  if (jar.files.find(meta) == jar.files.end() && jar.virtuals.find(meta) == jar.virtuals.end()) return;
  std::optional<OpenBudget::Hold> held;
  Result<std::string> text = readHeld(jar, meta, kMcmetaCap, &skipped, budget, held);
  if (!text) return;
  Result<std::optional<TextureAnimation>> a = readTextureAnimation(*text, t.W, t.H);
  if (!a || !a->has_value()) return;
  const TextureAnimation& anim = **a;
  nlohmann::ordered_json j;
  j["frameWidth"] = anim.frameWidth;
  j["frameHeight"] = anim.frameHeight;
  nlohmann::ordered_json frames = nlohmann::ordered_json::array();
  for (const TextureFrame& f : anim.frames) frames.push_back({{"index", f.index}, {"time", f.time}});
  j["frames"] = std::move(frames);
  j["frametime"] = anim.frametime;
  j["interpolate"] = anim.interpolate;
  t.Animation = std::move(j);
}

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
    readAnimation(jar, p, budget, t, textureReads[i].skipped);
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
  // The text of a game model (assets/<ns>/models/) or blockstate file.
  std::optional<std::string> gameText;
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
  const std::string_view folder = split(p)[2];
  if ((folder == "models" || folder == "blockstates") && bytes->size() <= kGameModelCap) {
    if (budget.charge(gameDocCost(bytes->size()))) r.gameText = *bytes;
    else r.skipped.push_back(overBudgetNote(p));
  }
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
    if (r.gameText) {
      if (split(p)[2] == "blockstates") {
        b.blockstateTexts.emplace_back(p, std::move(*r.gameText));
      } else if (std::optional<std::string> id = modelIdOfPath(p)) {
        b.gameModelTexts.insert_or_assign(*id, std::move(*r.gameText));
      }
    }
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

// The display name of a block or item: the language file's, else the
// name made readable.
std::string gameDisplayName(const Catalog& c, std::string_view kind, std::string_view ns, std::string_view name) {
  std::string key = std::string(kind) + "." + std::string(ns) + ".";
  for (char ch : name) key.push_back(ch == '/' ? '.' : ch);
  const auto& entries = c.Lang.entries();
  if (auto it = entries.find(key); it != entries.end()) return it->second;
  const std::size_t slash = name.rfind('/');
  return titleCase(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// Files a block or item row drawing `models` when it paints a texture of
// this file (or names one, for a model whose chain breaks off).
void addGameRow(Catalog& c, BlockModelResolver& resolver, ModelInfo m, const std::vector<std::string>& models) {
  std::vector<std::pair<std::string, int>> faces;
  std::set<std::string> warnings;
  for (const std::string& id : models) {
    const ResolvedBlockModel& r = resolver.resolve(id);
    for (const auto& [ref, n] : r.faces) {
      const std::string path = texturePath(ref);
      auto f = std::find_if(faces.begin(), faces.end(), [&](const auto& x) { return x.first == path; });
      if (f == faces.end()) faces.emplace_back(path, n);
      else f->second += n;
    }
    warnings.insert(r.warnings.begin(), r.warnings.end());
  }
  for (const auto& [path, n] : faces) {
    if (c.Textures.find(path) == c.Textures.end()) continue;
    m.Slots.push_back(ModelSlot{static_cast<int>(m.Slots.size()), path, {}, n});
    m.QuadCount += n;
  }
  if (m.Slots.empty()) return;
  m.Warnings.assign(warnings.begin(), warnings.end());
  m.Renderable = true;
  fileOnTextures(c, m);
  c.Models.push_back(std::move(m));
}

// What a game model file says of itself, read once.
struct GameModelFile {
  const std::string* text = nullptr;
  std::string parent;    // full id, or empty
  bool ownLook = false;  // it has textures or elements of its own
};

// The game's block and item models: one row per block of a blockstate file
// (its variants' models), one per item model, and one per model no block or
// item names that paints textures of its own (drawn by the mod's code). A
// model that leaves a texture to its children is a template, not a row.
//
// The files are read one at a time: documents of models that others name
// as parent are kept for the pass, the others let go once their row is made.
void readGameModels(Building& b, Catalog& c) {
  if (b.gameModelTexts.empty() && b.blockstateTexts.empty()) return;
  std::unordered_map<std::string, GameModelFile> files;
  std::unordered_set<std::string> parents;
  for (const auto& [id, text] : b.gameModelTexts) {
    GameModelFile f;
    f.text = &text;
    if (Result<Doc> d = parseDoc(text); d && d->isObject()) {
      if ((*d)["parent"].isString()) f.parent = fullResourceId((*d)["parent"].str());
      f.ownLook = d->has("textures") || d->has("elements");
    }
    if (!f.parent.empty()) parents.insert(f.parent);
    files.emplace(id, std::move(f));
  }
  std::unordered_map<std::string, Doc> kept, scratch;
  BlockModelResolver resolver(
      [&](const std::string& id) -> const Doc* {
        auto f = files.find(id);
        if (f == files.end()) return nullptr;
        auto& store = parents.count(id) ? kept : scratch;
        auto it = store.find(id);
        if (it == store.end()) {
          Result<Doc> d = parseDoc(*f->second.text);
          if (!d || !d->isObject()) return nullptr;
          it = store.emplace(id, std::move(*d)).first;
        }
        return &it->second;
      },
      false);
  auto row = [&](ModelInfo m, const std::vector<std::string>& models) {
    addGameRow(c, resolver, std::move(m), models);
    scratch.clear();
  };

  std::unordered_set<std::string> drawn;
  std::sort(b.blockstateTexts.begin(), b.blockstateTexts.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  for (const auto& [path, text] : b.blockstateTexts) {
    Result<Doc> doc = parseDoc(text);
    if (!doc) continue;
    std::vector<BlockstateModel> variants = blockstateModels(*doc);
    if (variants.empty()) continue;
    const std::string ns(split(path)[1]);
    std::string name = path.substr(path.find("/blockstates/") + 13);
    name.resize(name.size() - 5);  // ".json"
    std::vector<std::string> ids;
    for (const BlockstateModel& v : variants) {
      if (std::find(ids.begin(), ids.end(), v.model) == ids.end()) ids.push_back(v.model);
      drawn.insert(v.model);
    }
    ModelInfo m;
    m.ID = "block:" + ns + ":" + name;
    m.Path = path;
    m.Display = gameDisplayName(c, "block", ns, name);
    m.Category = "block";
    m.Format = "block";
    m.DrawModel = variants.front().model;
    for (const BlockstateModel& v : variants) m.Variants.push_back({v.model, v.x, v.y, v.uvlock});
    row(std::move(m), ids);
  }
  // Items, in id order; an item that is only its block in the hand (a
  // model naming a block's model as parent and nothing of its own) is that
  // block's row already.
  std::vector<const std::string*> ids;
  for (const auto& [id, f] : files) ids.push_back(&id);
  std::sort(ids.begin(), ids.end(), [](const std::string* x, const std::string* y) { return *x < *y; });
  for (const std::string* id : ids) {
    const std::size_t colon = id->find(':');
    const std::string ns = id->substr(0, colon);
    const std::string path = id->substr(colon + 1);
    if (!path.starts_with("item/")) continue;
    const GameModelFile& f = files.at(*id);
    const bool blockInHand = !f.parent.empty() && drawn.count(f.parent) && !f.ownLook;
    drawn.insert(*id);
    if (blockInHand || resolver.resolve(*id).isTemplate) {
      scratch.clear();
      continue;
    }
    ModelInfo m;
    m.ID = "item:" + ns + ":" + path.substr(5);
    m.Path = modelPath(*id);
    m.Display = gameDisplayName(c, "item", ns, path.substr(5));
    m.Category = "item";
    m.Format = "item";
    m.DrawModel = *id;
    row(std::move(m), {*id});
  }
  for (const std::string* id : ids) {
    if (drawn.count(*id) || parents.count(*id)) continue;
    const ResolvedBlockModel& r = resolver.resolve(*id);
    scratch.clear();
    if (r.isTemplate || r.kind == BlockModelKind::Entity) continue;
    if (r.kind == BlockModelKind::Empty && r.warnings.empty()) continue;
    const std::string path = id->substr(id->find(':') + 1);
    ModelInfo m;
    m.ID = "model:" + *id;
    m.Path = modelPath(*id);
    m.Display = gameDisplayName(c, "", "", path);
    m.Category = path.starts_with("item/") ? "item" : "block";
    m.Format = m.Category;
    m.DrawModel = *id;
    row(std::move(m), {*id});
  }
}

// A glow layer beside its base of the same size ("<base>_glowmask.png"
// and the like) is listed on the base.
void findGlowLayers(Catalog& c) {
  for (const auto& [path, t] : c.Textures) {
    std::optional<std::string> base = glowBaseOf(path);
    if (!base) continue;
    auto it = c.Textures.find(*base);
    if (it == c.Textures.end() || !it->second.Glow.empty()) continue;
    const TexInfo& under = it->second;
    // The base's size, or one frame's when the base is animated.
    const bool sameSize = under.W == t.W && under.H == t.H;
    const bool oneFrame = !under.Animation.is_null() && under.Animation.value("frameWidth", 0) == t.W &&
                          under.Animation.value("frameHeight", 0) == t.H;
    if (sameSize || oneFrame) it->second.Glow = path;
  }
}

// Textures no model paints get up to five models to be shown on: models
// whose texture has the same size and shares the folder or a name word,
// the closest first (variantAffinity), then in the models' order.
void findPreviewModels(Catalog& c) {
  constexpr std::size_t kMost = 5;
  std::unordered_map<std::string, std::size_t> order;
  for (std::size_t i = 0; i < c.Models.size(); ++i) order.emplace(c.Models[i].ID, i);
  // Textures that models paint, by size and folder and by size and name word.
  std::unordered_map<std::string, std::vector<const TexInfo*>> bySizeFolder, bySizeWord;
  auto sizeKey = [](const TexInfo& t) { return std::to_string(t.W) + "x" + std::to_string(t.H) + "|"; };
  for (const auto& [path, t] : c.Textures) {
    if (t.Models.empty() || t.W <= 0) continue;
    bySizeFolder[sizeKey(t) + t.Namespace + "/" + t.Folder].push_back(&t);
    for (const std::string& w : nameWords(path)) bySizeWord[sizeKey(t) + w].push_back(&t);
  }
  for (auto& [path, t] : c.Textures) {
    if (!t.Models.empty() || t.W <= 0) continue;
    std::vector<const TexInfo*> candidates;
    auto take = [&](const std::string& key, auto& index) {
      if (auto it = index.find(key); it != index.end())
        candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    };
    take(sizeKey(t) + t.Namespace + "/" + t.Folder, bySizeFolder);
    for (const std::string& w : nameWords(path)) take(sizeKey(t) + w, bySizeWord);
    struct Pick {
      int affinity;
      std::size_t rank;
      const std::string* id;
    };
    std::vector<Pick> picks;
    std::unordered_set<const TexInfo*> seen;
    for (const TexInfo* other : candidates) {
      if (!seen.insert(other).second) continue;
      const int a = variantAffinity(path, other->Path);
      if (a <= 0) continue;
      for (const std::string& id : other->Models)
        if (auto o = order.find(id); o != order.end()) picks.push_back({a, o->second, &id});
    }
    std::sort(picks.begin(), picks.end(), [](const Pick& x, const Pick& y) {
      return x.affinity != y.affinity ? x.affinity > y.affinity : x.rank < y.rank;
    });
    for (const Pick& p : picks) {
      if (t.PreviewOn.size() >= kMost) break;
      if (std::find(t.PreviewOn.begin(), t.PreviewOn.end(), *p.id) == t.PreviewOn.end()) t.PreviewOn.push_back(*p.id);
    }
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
    // Blocks of stone are no petrified characters.
    if (m.Format == "block" || m.Format == "item") continue;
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
  // Blocks and items were named from the game's language keys when filed.
  for (ModelInfo& m : c.Models)
    if (m.Format != "block" && m.Format != "item") m.Display = displayName(c, m);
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
  readGameModels(b, c);
  readClassFiles(b, c);
  pairStoneVariants(c);
  const std::unordered_map<std::string, bool> humanoid = humanoidOfEachId(c);
  c.Warning = skippedNote(b.skipped);
  nameAndSortModels(c);
  classifyTextures(c, humanoid);
  findGlowLayers(c);
  findPreviewModels(c);
  return c;
}

}  // namespace pelterra

/*
 * Resolves Minecraft block and item models through their parents, and lists the models a
 * blockstate shows. The resolver gathers a chain of documents from the model up, merges texture
 * variables from the root down, decides what is drawn, and only then follows the variables into
 * finished faces or layers. Ids are put in full form first, because the cache, the loop check and
 * the built-in ids compare them as text. Results stay in the resolver's cache and are handed out
 * by reference, so they last no longer than the resolver.
 */
#include "convert/block_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <unordered_set>

namespace pelterra {
namespace {

// These two ids end a chain and have no document of their own; resolve tests for them before any
// lookup.
constexpr std::string_view kGenerated = "minecraft:builtin/generated";
constexpr std::string_view kEntity = "minecraft:builtin/entity";
// Variables lead to variables at most this far; a longer way is a loop.
constexpr int kMaxVariableHops = 32;

// A model's chain, merged but with its variables not yet followed: what a
// child takes from its parent.
struct Merged {
  std::vector<std::string> chain;
  std::map<std::string, std::string> rawTextures;  // as written, the nearest model's
  // Borrowed from a document in the chain, which must stay alive until resolve has copied the
  // elements.
  const Doc* elements = nullptr;                   // the nearest model's `elements`
  BlockModelKind kind = BlockModelKind::Empty;
  std::optional<bool> ambientOcclusion;
  std::vector<std::string> warnings;
};

// The face's UV rectangle the game takes when a face gives none: the
// element's own extent seen from that side.
std::array<double, 4> defaultUv(std::string_view face, const std::array<double, 3>& from,
                                const std::array<double, 3>& to) {
  // Model y grows upwards but v grows downwards, hence 16 - y. A slab from [0, 0, 0] to [16, 8,
  // 16] gets [0, 8, 16, 16] on its south face, the lower half of the texture. North and east also
  // mirror the horizontal axis, and an unknown face name is treated as down.
  if (face == "north") return {16 - to[0], 16 - to[1], 16 - from[0], 16 - from[1]};
  if (face == "south") return {from[0], 16 - to[1], to[0], 16 - from[1]};
  if (face == "west") return {from[2], 16 - to[1], to[2], 16 - from[1]};
  if (face == "east") return {16 - to[2], 16 - to[1], 16 - from[2], 16 - from[1]};
  if (face == "up") return {from[0], from[2], to[0], to[2]};
  return {from[0], 16 - to[2], to[0], 16 - from[2]};  // down
}

// Follows `value` through the variables of `raw` to a texture reference, or
// returns the "#name" it stopped at.
std::string followVariable(const std::map<std::string, std::string>& raw, std::string value) {
  // With side = "#all" and all = "block/stone", "#side" becomes "minecraft:block/stone"; without
  // an entry for all, it comes back as "#all". Callers tell a dead end by that leading "#".
  std::string last = value;
  for (int hop = 0; hop < kMaxVariableHops && value.starts_with('#'); ++hop) {
    last = value;
    auto it = raw.find(value.substr(1));
    if (it == raw.end() || it->second.empty()) return last;
    value = it->second;
  }
  // Still a variable after the last permitted hop, as when two variables name each other.
  if (value.starts_with('#')) return value;
  return fullResourceId(value);
}

int quarterTurns(const Doc& angle) {
  const double v = num(angle);
  if (!std::isfinite(v)) return 0;
  // Rounds to the nearest quarter; the added 4 brings negative remainders into range. So -90 gives
  // -1, then 3, then 270, and 450 gives 90.
  const long turns = std::lround(v / 90.0) % 4;
  return static_cast<int>((turns + 4) % 4) * 90;
}

void addModel(std::vector<BlockstateModel>& out, const Doc& entry) {
  if (!entry.isObject() || !entry["model"].isString() || entry["model"].str().empty()) return;
  BlockstateModel m{fullResourceId(entry["model"].str()), quarterTurns(entry["x"]), quarterTurns(entry["y"]),
                    entry["uvlock"].boolValue()};
  // Compared after ids and angles are normalised, so x = -90 and x = 270 count as the same model.
  // The first one met keeps its place.
  if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(std::move(m));
}

// A variant's value or a part's `apply`: one model or a weighted list.
void addModels(std::vector<BlockstateModel>& out, const Doc& value) {
  if (value.isArray()) {
    // Weights are not read; each listed model counts alike.
    for (const Doc& e : value.items()) addModel(out, e);
  } else {
    addModel(out, value);
  }
}

}  // namespace

std::string fullResourceId(std::string_view ref) {
  if (ref.empty() || ref.starts_with('#')) return std::string(ref);
  // A full id passes unchanged, so applying this twice does no harm.
  if (ref.find(':') != std::string_view::npos) return std::string(ref);
  return "minecraft:" + std::string(ref);
}

namespace {
// "ns:path" split at its colon.
std::pair<std::string_view, std::string_view> splitId(std::string_view id) {
  // The parts are views into `id` and are valid only while its text is.
  const std::size_t colon = id.find(':');
  if (colon == std::string_view::npos) return {"minecraft", id};
  return {id.substr(0, colon), id.substr(colon + 1)};
}
}  // namespace

std::string modelPath(std::string_view modelId) {
  auto [ns, path] = splitId(modelId);
  return "assets/" + std::string(ns) + "/models/" + std::string(path) + ".json";
}

std::string texturePath(std::string_view textureRef) {
  auto [ns, path] = splitId(textureRef);
  return "assets/" + std::string(ns) + "/textures/" + std::string(path) + ".png";
}

std::optional<std::string> modelIdOfPath(std::string_view path) {
  if (!path.starts_with("assets/") || !path.ends_with(".json")) return std::nullopt;
  std::string_view rest = path.substr(7);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  std::string_view ns = rest.substr(0, slash);
  rest = rest.substr(slash + 1);
  if (!rest.starts_with("models/")) return std::nullopt;
  rest = rest.substr(7);
  // ".json" has no slash, so the suffix checked at the top lies wholly after "models/" and five
  // characters are there to remove. "assets/mymod/models/block/x.json" gives "mymod:block/x"; a
  // bare ".json" leaves nothing and is rejected below.
  rest.remove_suffix(5);
  if (rest.empty()) return std::nullopt;
  return std::string(ns) + ":" + std::string(rest);
}

// The id, chain, painted references, face counts and template flag are not written.
Doc blockModelDoc(const ResolvedBlockModel& model) {
  Doc d = Doc::object();
  d.set("ambientocclusion", Doc::boolean(model.ambientOcclusion));
  d.set("elements", model.elements);
  const char* kind = "empty";
  switch (model.kind) {
    case BlockModelKind::Elements: kind = "elements"; break;
    case BlockModelKind::Generated: kind = "generated"; break;
    case BlockModelKind::Entity: kind = "entity"; break;
    case BlockModelKind::Empty: break;
  }
  d.set("kind", Doc::string(kind));
  Doc layers = Doc::array();
  for (const std::string& l : model.layers) layers.push(Doc::string(l));
  d.set("layers", std::move(layers));
  Doc textures = Doc::object();
  for (const auto& [name, ref] : model.textures) textures.set(name, Doc::string(ref));
  d.set("textures", std::move(textures));
  Doc warnings = Doc::array();
  for (const std::string& w : model.warnings) warnings.push(Doc::string(w));
  d.set("warnings", std::move(warnings));
  return d;
}

const ResolvedBlockModel& BlockModelResolver::resolve(std::string_view modelId) {
  const std::string id = fullResourceId(modelId);
  if (auto it = cache_.find(id); it != cache_.end()) return *it->second;

  // The chain, from the model up, each model once.
  Merged m;
  std::unordered_set<std::string> seen;
  std::vector<const Doc*> docs;
  std::string current = id;
  while (!current.empty()) {
    if (current == kGenerated || current == kEntity) {
      m.chain.push_back(current);
      break;
    }
    // Checked before the id joins the chain, so a repeated model is not merged twice.
    if (!seen.insert(current).second) {
      m.warnings.push_back("the parent chain of \"" + id + "\" comes back to \"" + current + "\"");
      break;
    }
    // Loops are caught above; this bounds a long chain that never repeats. A built-in end id is
    // tested earlier, so it can still follow the last permitted model.
    if (m.chain.size() >= kMaxChain) {
      m.warnings.push_back("the parent chain of \"" + id + "\" is longer than " + std::to_string(kMaxChain) +
                           " models");
      break;
    }
    const Doc* doc = lookup_(current);
    // The archive's own file wins over a built-in parent of the same id.
    if (!doc) doc = builtinModel(current);
    if (!doc) {
      // What was gathered before the gap is kept, and the id that was not found does not join the
      // chain.
      m.warnings.push_back(current == id
                               ? "model \"" + id + "\" is not in this file"
                               : "parent model \"" + current + "\" is neither in this file nor one of the game's own");
      break;
    }
    // Pushed together so that chain[i] belongs to docs[i]; only a built-in end id has no document.
    m.chain.push_back(current);
    docs.push_back(doc);
    const Doc& parent = (*doc)["parent"];
    current = parent.isString() ? fullResourceId(parent.str()) : std::string();
  }

  // Nearest wins: walk from the root down, each model over its parent.
  for (auto it = docs.rbegin(); it != docs.rend(); ++it) {
    const Doc& doc = **it;
    // A value that is not text leaves the parent's entry standing.
    for (const DocMember& t : doc["textures"].members())
      if (t.value.isString()) m.rawTextures[t.key] = std::string(t.value.str());
    if (const Doc* ao = doc.find("ambientocclusion"); ao && ao->isBool()) m.ambientOcclusion = ao->boolValue();
  }
  // What the model draws: the first of elements, a generated sprite or
  // code met from the model up.
  for (std::size_t i = 0; i < m.chain.size(); ++i) {
    if (i < docs.size()) {
      // An empty array counts too: it hides the elements of the parents, and the model draws
      // nothing.
      if (const Doc* e = docs[i]->find("elements"); e && e->isArray()) {
        m.elements = e;
        m.kind = BlockModelKind::Elements;
        break;
      }
    } else if (m.chain[i] == kGenerated) {
      m.kind = BlockModelKind::Generated;
    } else if (m.chain[i] == kEntity) {
      m.kind = BlockModelKind::Entity;
    }
  }

  auto r = std::make_unique<ResolvedBlockModel>();
  r->id = id;
  r->kind = m.kind;
  r->chain = m.chain;
  r->warnings = std::move(m.warnings);
  r->ambientOcclusion = m.ambientOcclusion.value_or(true);
  // Followed only once the chain is merged, so that a parent's "#all" finds the value a child
  // gives it.
  for (const auto& [name, value] : m.rawTextures) r->textures[name] = followVariable(m.rawTextures, value);
  std::set<std::string> painted;
  bool unresolved = false;
  // A linear search rather than a map, to keep the references in the order first met.
  auto count = [&r](const std::string& ref, int faces) {
    auto f = std::find_if(r->faces.begin(), r->faces.end(), [&](const auto& x) { return x.first == ref; });
    if (f == r->faces.end()) r->faces.emplace_back(ref, faces);
    else f->second += faces;
  };
  // An unresolved variable marks the model as a template and is not counted; an empty reference is
  // ignored.
  auto paint = [&](const std::string& ref, int faces) {
    if (ref.starts_with('#')) {
      unresolved = true;
    } else if (!ref.empty()) {
      painted.insert(ref);
      count(ref, faces);
    }
  };

  if (m.kind == BlockModelKind::Elements) {
    for (const Doc& element : m.elements->items()) {
      if (!element.isObject()) continue;
      // Works on a copy, since the source document belongs to the lookup or the built-in models
      // and other chains may share it.
      Doc e = element;
      const std::array<double, 3> from = vec3(element["from"]), to = vec3(element["to"]);
      Doc faces = Doc::object();
      for (const DocMember& f : element["faces"].members()) {
        if (!f.value.isObject()) continue;
        Doc face = f.value;
        const std::string texture = followVariable(m.rawTextures, std::string(f.value["texture"].str()));
        paint(texture, 1);
        face.set("texture", Doc::string(texture));
        // A list with fewer than four values is replaced as well, so the preview can rely on four.
        if (!f.value["uv"].isArray() || f.value["uv"].size() < 4) {
          Doc uv = Doc::array();
          for (double v : defaultUv(f.key, from, to)) uv.push(Doc::number(v));
          face.set("uv", std::move(uv));
        }
        faces.set(f.key, std::move(face));
      }
      e.set("faces", std::move(faces));
      // Painting was counted above, so the catalogue's figures are the same when elements are not
      // kept.
      if (keepElements_) r->elements.push(std::move(e));
    }
  } else if (m.kind == BlockModelKind::Generated) {
    for (int i = 0;; ++i) {
      auto it = m.rawTextures.find("layer" + std::to_string(i));
      // Layers end at the first gap: layer0 and layer2 without layer1 give one layer.
      if (it == m.rawTextures.end()) break;
      const std::string ref = followVariable(m.rawTextures, it->second);
      paint(ref, 2);
      r->layers.push_back(ref);
    }
  } else if (m.kind == BlockModelKind::Empty && !r->warnings.empty()) {
    // What is known of a chain that breaks off: the textures it names.
    for (const auto& [name, ref] : r->textures)
      if (name != "particle" && !ref.starts_with('#')) count(ref, 0);
  }
  r->painted.assign(painted.begin(), painted.end());
  r->isTemplate = unresolved;
  // Bound before the move below empties `r`. The cache holds pointers, so later growth does not
  // move the model and the reference stays valid.
  const ResolvedBlockModel& out = *r;
  cache_.emplace(id, std::move(r));
  return out;
}

std::vector<BlockstateModel> blockstateModels(const Doc& blockstate) {
  std::vector<BlockstateModel> out;
  // Variants come before multipart parts, and duplicates are dropped across both because they
  // share one list.
  for (const DocMember& v : blockstate["variants"].members()) addModels(out, v.value);
  for (const Doc& part : blockstate["multipart"].items()) addModels(out, part["apply"]);
  return out;
}

}  // namespace pelterra

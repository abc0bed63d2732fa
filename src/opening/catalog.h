// The catalogue of an opened file: the mod's identity, every texture under
// assets/<namespace>/textures/ and every model the engine can read, with
// the merged language table and the rules for naming and ordering models.
// This file holds the record and its JSON form; buildCatalog
// (opening/catalog_builder.h) fills it once when a file is opened, its
// opener adjusts it, then it is only read. The JSON form (toJson) is what
// the page reads: field order and keys are fixed.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/result.h"

namespace pelterra {

// Identical textures up to this many are listed with each of them
// ("copies"); larger groups are listed once (Catalog::CopyGroups), so that
// thousands of copies cost linear space.
inline constexpr std::size_t kListedCopyGroup = 16;

struct TexInfo {
  std::string Path;                   // "path": full entry path
  std::string Name;                   // "name": last path component
  std::string Namespace;              // "ns": second path component
  std::string Folder;                 // "folder": components between "textures" and the name
  int W = 0;                          // "w": width from the PNG header, 0 when unreadable
  int H = 0;                          // "h"
  std::string Hash;                   // "hash": first 8 bytes of the SHA-1, 16 hex digits
  std::int64_t Bytes = 0;             // "bytes"
  std::vector<std::string> Models;    // "models": model ids, sorted; null when empty
  std::vector<std::string> CodeRefs;  // "codeRefs": class names; null when empty
  std::vector<std::string> JSONRefs;  // "jsonRefs": JSON entry paths; null when empty
  std::vector<std::string> Copies;    // "copies": textures with the same hash; null when empty or grouped
  std::string CopyGroup;              // "copyGroup": key of its group in Catalog::CopyGroups; left out when empty
  std::string Kind;                   // "kind": "texture", "item", "gui" or "skin"
  // "animation": the texture's animation from its .png.mcmeta (frame size,
  // frames, frame time, blending); left out when it has none.
  nlohmann::ordered_json Animation;
  std::string Glow;                    // "glow": path of its glow layer; left out when none
  std::vector<std::string> PreviewOn;  // "previewOn": models to show it on, best first; left out when empty
};

struct ModelSlot {
  int Index = 0;                   // "index"
  std::string Texture;             // "texture": entry path (may name no known texture)
  std::vector<std::string> Bones;  // "bones": [] when empty
  int Quads = 0;                   // "quads"
};

// One model a block shows, with the turns it is shown at.
struct ModelVariant {
  std::string Model;    // "model": the game model's id
  int X = 0;            // "x": 0, 90, 180 or 270
  int Y = 0;            // "y"
  bool UvLock = false;  // "uvlock", left out when false
};

struct ModelInfo {
  std::string ID;                // "id"
  std::string Path;              // "path"
  std::string Display;           // "display"
  std::string Category;          // "category": character, creature, prop, scene, bbmodel or bbs
  std::string Format;            // "format": "qon" or "geo"
  std::vector<ModelSlot> Slots;  // "slots"
  int BoneCount = 0;             // "boneCount"
  int QuadCount = 0;             // "quadCount"
  std::string StoneOf;           // "stoneOf", left out when empty
  std::string StoneID;           // "stoneId", left out when empty
  bool Humanoid = false;         // "humanoid"
  bool Renderable = false;       // "renderable"
  std::string Folder;            // "folder", left out when empty
  std::string Geometry;          // "geometry": identifier of the geometry drawn, left out when empty
  // Block and item models: "model", the game model drawn (its first variant
  // for a block), and "variants", a block's models with their turns (x, y);
  // both left out when empty.
  std::string DrawModel;
  std::vector<ModelVariant> Variants;
  std::vector<std::string> Warnings;  // "warnings": what could not be resolved; left out when empty
};

// The merged English language table, with the lookups that display names
// and categories need answered without a walk over every key.
class LangTable {
 public:
  // Names longer than this are not looked up: no model id comes near it,
  // and indexing every longer tail of a key would cost the square of it.
  static constexpr std::size_t kMaxName = 256;

  LangTable() = default;
  // A copy has an index of its own: the index points into the table it was made for.
  LangTable(const LangTable& other);
  LangTable& operator=(const LangTable& other);
  LangTable(LangTable&&) noexcept = default;
  LangTable& operator=(LangTable&&) noexcept = default;

  // Sets a key (a later value replaces an earlier one).
  void set(const std::string& key, std::string value);
  // About what set() keeps for a new key: the texts, the table's node and
  // the index's entries.
  static std::uint64_t cost(std::string_view key, std::string_view value);
  const std::map<std::string, std::string>& entries() const { return values_; }
  bool empty() const { return values_.empty(); }

  // The smallest key (in byte order) that begins with `prefix` and ends with
  // "." followed by `name`; nullptr when there is none. With `skipScene`,
  // keys ending in ".scene" do not count. For "entity." and "item." a name
  // longer than kMaxName finds nothing.
  const std::string* keyEndingWith(std::string_view prefix, std::string_view name, bool skipScene = false) const;
  // The value of that key, or nullptr.
  const std::string* valueEndingWith(std::string_view prefix, std::string_view name, bool skipScene = false) const;

 private:
  std::map<std::string, std::string> values_;
  // For keys beginning "entity." or "item.": the text after each "." of the
  // key, up to kMaxName bytes long → the smallest such key. Views into the
  // keys of values_, whose nodes never move.
  std::unordered_map<std::string_view, const std::string*> entity_, entityNoScene_, item_;
};

struct Catalog {
  std::string FileName;                     // "fileName"
  std::string ModID;                        // "modId"
  std::string ModName;                      // "modName"
  std::string Version;                      // "version"
  std::string Authors;                      // "authors"
  std::string Kind;                         // "kind": "", "bbmodel" or "pack"
  std::string Warning;                      // "warning", left out when empty
  std::int64_t Entries = 0;                 // "entries"
  std::int64_t SizeBytes = 0;               // "sizeBytes"
  std::map<std::string, TexInfo> Textures;  // "textures": keys in byte order
  // "copyGroups", left out when empty: hash → the paths of every texture
  // with it, in byte order, for groups too large to list with each member
  // (each member then names its group in "copyGroup" instead of "copies").
  std::map<std::string, std::vector<std::string>> CopyGroups;
  std::vector<ModelInfo> Models;  // "models": [] when none
  LangTable Lang;                 // not sent
};

nlohmann::ordered_json toJson(const ModelSlot& s);
nlohmann::ordered_json toJson(const ModelInfo& m);
nlohmann::ordered_json toJson(const TexInfo& t);
// "tab" and "filePath" belong to the tab that shows the file (see catalogJson).
nlohmann::ordered_json toJson(const Catalog& c, std::string_view tab = {}, std::string_view filePath = {});

// Rank of a category: character 0, creature 1, prop 2, scene 3, bbmodel 5,
// bbs 6, anything else 4.
int catOrder(std::string_view category);

// Stable sort of c.Models: by category rank, then by the lower-cased
// (Unicode) text of display followed by id, byte by byte.
void sortModels(Catalog& c);

// The name shown for a model: from the language table when a key names it,
// else made from its id. Uses m.StoneOf, m.ID and m.Category.
std::string displayName(const Catalog& c, const ModelInfo& m);

}  // namespace pelterra

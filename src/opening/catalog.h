// The catalogue of an opened file: the mod's identity, every texture under
// assets/<namespace>/textures/ and every model the engine can read. Built
// once by buildCatalog when a file is opened, adjusted by its opener, then
// only read. The JSON form (toJson) is what the page reads: field order and
// keys are fixed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace pelterra {

struct Jar;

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
  std::vector<std::string> Copies;    // "copies": textures with the same hash; null when empty
  std::string Kind;                   // "kind": "texture", "item", "gui" or "skin"
};

struct ModelSlot {
  int Index = 0;                   // "index"
  std::string Texture;             // "texture": entry path (may name no known texture)
  std::vector<std::string> Bones;  // "bones": [] when empty
  int Quads = 0;                   // "quads"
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
};

// The merged English language table, with the lookups that display names
// and categories need answered without a walk over every key.
class LangTable {
 public:
  // Sets a key (a later value replaces an earlier one).
  void set(const std::string& key, std::string value);
  const std::map<std::string, std::string>& entries() const { return values_; }
  bool empty() const { return values_.empty(); }

  // The smallest key (in byte order) that begins with `prefix` and ends with
  // "." followed by `name`; nullptr when there is none. With `skipScene`,
  // keys ending in ".scene" do not count.
  const std::string* keyEndingWith(std::string_view prefix, std::string_view name, bool skipScene = false) const;
  // The value of that key, or nullptr.
  const std::string* valueEndingWith(std::string_view prefix, std::string_view name, bool skipScene = false) const;

 private:
  std::map<std::string, std::string> values_;
  // For keys beginning "entity." or "item.": the text after each "." of the
  // key → the smallest such key.
  std::unordered_map<std::string, std::string> entity_, entityNoScene_, item_;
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
  std::vector<ModelInfo> Models;            // "models": [] when none
  LangTable Lang;                           // not sent
};

nlohmann::ordered_json toJson(const ModelSlot& s);
nlohmann::ordered_json toJson(const ModelInfo& m);
nlohmann::ordered_json toJson(const TexInfo& t);
// "tab" and "filePath" belong to the tab that shows the file (see catalogJson).
nlohmann::ordered_json toJson(const Catalog& c, std::string_view tab = {}, std::string_view filePath = {});

// Builds the catalogue of an opened file whose entries (zip and virtual)
// are complete. Never fails: entries that cannot be read are skipped.
Catalog buildCatalog(const Jar& jar);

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

// Opened files. Every file the studio opens (a mod jar, a standalone
// Blockbench model, a folder or zip of models, a dropped bundle) becomes one
// Jar: an archive image in memory, its entries by name, in-memory
// ("virtual") entries that shadow archive entries, and the catalogue.
//
// Lifetime and threads: a Jar is built by one opener on one thread, then
// filed in a tab and from then on only read, by any number of requests at
// once without a lock. The one exception is the rebuild of a kept Blockbench
// document, which holds `mu` for writing (see bbdoc).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/catalog.h"
#include "files/zip.h"
#include "util/result.h"

namespace pelterra {

// Records that other modules define; an opened file only holds them.
struct bbDoc;       // a kept Blockbench document (convert/bbdoc.h)
struct folderPack;  // a folder, models zip or bundle (files/pack.h)

// Per converted inner .bbmodel, kept under its model name.
struct bbInnerMeta {
  std::string base;       // file base name without extension, in its own case
  bool humanoid = false;  // the converter's verdict
  std::string entry;      // entry path of the .bbmodel file
  std::shared_ptr<bbDoc> doc;
};

// Hash and equality that let maps keyed by std::string be searched with a
// string_view, without building a string per lookup.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

struct Jar {
  // Taken for writing only while a kept Blockbench document is rebuilt.
  mutable std::shared_mutex mu;

  std::string FilePath;  // where the file was opened from; set by the opening endpoint
  // Where the last save of this tab wrote (empty before any): "overwrite"
  // writes there, since that is the file the page now shows. Guarded by the
  // App's lock.
  std::string SavedPath;
  std::string FileName;  // the name shown for the file
  // The opened file's bytes. Shared with `zr` so that replacing Raw (a
  // standalone .bbmodel keeps its document here) leaves the reader intact.
  std::shared_ptr<const std::string> Raw = std::make_shared<const std::string>();
  zip::Reader zr;
  // Every central-directory entry by exact name (the later of two equal
  // names wins). Pointers into zr.entries().
  TextMap<const zip::Entry*> files;
  // Zip entry names in directory order (duplicates included), then virtual
  // paths in the order first filed.
  std::vector<std::string> order;
  pelterra::Catalog Catalog;

  std::shared_ptr<bbDoc> BB;  // the document of a standalone .bbmodel
  // In-memory entries ("virtual" in the file model; a C++ keyword here).
  TextMap<std::string> virtuals;
  std::vector<std::shared_ptr<bbDoc>> bbInner;  // inner .bbmodel documents, in the order found
  std::map<std::string, bbInnerMeta> bbMeta;    // by model name
  std::shared_ptr<folderPack> pack;             // set for folders, models zips and bundles
  std::map<std::string, std::string> bbsSrc;    // BBS model id → pack path of its model.bbs.json

  Jar() = default;
  Jar(const Jar&) = delete;
  Jar& operator=(const Jar&) = delete;

  // The bytes of an entry: a virtual entry first, then the zip entry of that
  // exact name (read and checked whole each time; nothing is cached). A
  // directory entry reads as empty. Errors: the zip reader's text, or
  // "not found: <path>".
  [[nodiscard]] Result<std::string> Read(std::string_view path) const;

  // The zip entry of that exact name, or nullptr.
  const zip::Entry* entry(std::string_view name) const;

  // Makes `bytes` the opened archive: Raw and zr, `files` from its central
  // directory and, when `listInOrder`, its names appended to `order`.
  // Errors are the zip reader's.
  [[nodiscard]] Status loadZip(std::shared_ptr<const std::string> bytes, bool listInOrder);
};

// Files an in-memory entry (replacing earlier bytes under the same path; a
// new path is appended to `order`). Only while the record is being built.
void addVirtual(Jar& jar, const std::string& path, std::string bytes);

// Opens a mod jar from its bytes: the archive, the Blockbench documents
// inside, then the catalogue. Errors: "this is not a valid .jar / zip file:
// <reason>", or "no textures (assets/*/textures/*.png) were found in this jar".
[[nodiscard]] Result<std::shared_ptr<Jar>> OpenJar(std::string name, std::shared_ptr<const std::string> bytes);
[[nodiscard]] Result<std::shared_ptr<Jar>> OpenJar(std::string name, std::string bytes);

// Takes display names, categories and humanoid flags of models converted
// from inner .bbmodel files from their bbMeta records, then re-sorts.
void applyInnerBBMeta(Jar& jar);

// The catalogue as the page receives it.
inline nlohmann::ordered_json catalogJson(const Jar& jar) { return toJson(jar.Catalog); }

}  // namespace pelterra

// Opened files. Every file the studio opens (a mod jar, a standalone
// Blockbench model, a folder or zip of models, a dropped bundle) becomes one
// Jar: an archive image in memory, its entries by name, in-memory
// ("virtual") entries that shadow archive entries, and the catalogue. This
// file holds the record only; the openers that fill it are in
// opening/open.h, opening/blockbench.h and opening/model_pack.h.
//
// One owner: an opener builds the record on one thread and hands it over
// finished as a std::shared_ptr<const Jar>; nothing changes it afterwards,
// so any number of requests read it at once without a lock. What changes
// per tab after opening (where the file lives, where it was last saved) is
// the engine's tab record. Code outside the openers asks the record
// questions (kind(), holds(), Read(), bytes() ...) rather than reading its
// fields. The one exception is the rebuild of a kept Blockbench document,
// which holds `mu` for writing (see buildKept).
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/zip.h"
#include "opening/catalog.h"
#include "util/result.h"
#include "util/shared_bytes.h"

namespace pelterra {

// A kept Blockbench document (convert/bbdoc.h); an opened file only holds it.
struct bbDoc;

// Pack-relative path → bytes: the files of a folder, models zip or bundle
// (read by opening/model_pack.h).
using FileSet = std::map<std::string, std::string>;

// The real files behind an opened folder, models zip or bundle: what saving,
// exporting and renaming a pack need to find them.
struct folderPack {
  std::string root;                          // folder read from; empty for a zip or a bundle
  std::map<std::string, std::string> real;   // virtual entry → pack path (PNGs and .bbmodel files)
  bool zip = false;                          // came from a zip; the Jar's Raw is that zip
  std::map<std::string, std::string> dupOf;  // pack path of a skipped duplicate → pack path of its original
  FileSet files;                             // every file read
};

// Per converted inner .bbmodel, kept under its model name.
struct bbInnerMeta {
  std::string base;       // file base name without extension, in its own case
  bool humanoid = false;  // the converter's verdict
  std::string entry;      // entry path of the .bbmodel file
  std::shared_ptr<bbDoc> doc;
  // A project in a mod jar whose textures are none of the jar's own: its
  // author's design file, not a model the game draws.
  bool design = false;
};

// Hash and equality that let maps keyed by std::string be searched with a
// string_view, without building a string per lookup.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

// What an opened file is, which decides how it is saved.
enum class OpenedKind {
  ModJar,       // a mod jar (or anything opened as one)
  Blockbench,   // a standalone .bbmodel document
  ModelsZip,    // a zip of models, saved as a zip
  ModelFolder,  // a folder of models or a dropped bundle, written back file by file
};

struct Jar {
  // Taken for writing only while a kept Blockbench document is rebuilt.
  mutable std::shared_mutex mu;

  // ---- questions asked of a finished record

  OpenedKind kind() const;
  // A models zip, folder or bundle.
  bool isPack() const { return pack != nullptr; }
  // True when the record holds an entry (archive or virtual) of that exact name.
  bool holds(std::string_view path) const { return virtuals.contains(path) || files.contains(path); }
  // The name shown for the file.
  const std::string& fileName() const { return FileName; }
  // The opened file's bytes as saving starts from them: the archive, or for
  // a standalone .bbmodel its document.
  std::string_view bytes() const { return Raw.view; }
  const zip::Reader& archive() const { return zr; }
  const pelterra::Catalog& catalog() const { return Catalog; }
  // The pack's real files; null unless isPack().
  const folderPack* packInfo() const { return pack.get(); }
  // The document of a standalone .bbmodel; null for any other kind.
  bbDoc* document() const { return BB.get(); }
  // Inner .bbmodel documents, in the order found.
  const std::vector<std::shared_ptr<bbDoc>>& innerDocuments() const { return bbInner; }
  // The record of a model converted from an inner .bbmodel, or null.
  const bbInnerMeta* innerModel(const std::string& id) const;
  // The pack path of the model.bbs.json a BBS model id came from, or null.
  const std::string* bbsSource(const std::string& id) const;

  // The bytes of an entry: a virtual entry first, then the zip entry of that
  // exact name (read and checked whole each time; nothing is cached). A
  // directory entry reads as empty. Errors: the zip reader's text, or
  // "not found: <path>".
  [[nodiscard]] Result<std::string> Read(std::string_view path) const;
  // The archive entry of that exact name only (what saving writes; a
  // virtual entry of the same name is passed over).
  [[nodiscard]] Result<std::string> readStored(std::string_view path) const;

  // The zip entry of that exact name, or nullptr.
  const zip::Entry* entry(std::string_view name) const;

  // ---- filled by the openers while the record is built

  std::string FileName;  // the name shown for the file
  // The opened file's bytes. Separate from `zr` so that a standalone
  // .bbmodel keeps its document here while the reader reads its synthetic
  // archive.
  SharedBytes Raw;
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

  // Makes `bytes` the opened archive: Raw and zr (sharing the bytes' owner,
  // never copying them), `files` from its central directory and, when
  // `listInOrder`, its names appended to `order`. Errors are the zip reader's.
  [[nodiscard]] Status loadZip(SharedBytes bytes, bool listInOrder);
};

// Files an in-memory entry (replacing earlier bytes under the same path; a
// new path is appended to `order`). Only while the record is being built.
void addVirtual(Jar& jar, const std::string& path, std::string bytes);

// The catalogue as the page receives it; the tab's identifier and the
// file's location belong to the tab, not to the opened file.
inline nlohmann::ordered_json catalogJson(const Jar& jar, std::string_view tab, std::string_view filePath) {
  return toJson(jar.catalog(), tab, filePath);
}

}  // namespace pelterra

// Blockbench documents kept by an opened file: a standalone .bbmodel opened
// as a small synthetic jar, .bbmodel files inside jars and packs converted
// into virtual entries, and the rebuild that writes replaced textures back
// into a document as embedded PNGs.
//
// Thread safety: a kept document is read-only except while it is rebuilt.
// `bbDoc::build` edits `raw` in place and restores it before returning, so
// the owner's `Jar::mu` must be held for writing around it; BuildBBModel,
// buildKept and expandRepl take that lock themselves. Opening and
// loadInnerBBModels touch only a Jar no other thread sees yet.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "util/doc.h"
#include "util/result.h"

namespace pelterra {

struct Jar;

// Entry path → new bytes: the user's replacements, or the entries to write.
using Replacements = std::map<std::string, std::string>;

// What a rebuild gives: the document's new bytes and how many distinct
// textures received new images.
struct bbBuilt {
  std::string bytes;
  int replaced = 0;
};

// One kept Blockbench document. Made by convertBBModel (bbmodel.h).
struct bbDoc {
  // The whole document as read, numbers kept as their decimal text.
  Doc raw;
  // Entry path of every embedded texture's PNG → its index in "textures".
  std::map<std::string, std::size_t> texPaths;
  // Each texture's "source" text as read (empty when it was not text), by
  // texture index.
  std::vector<std::string> origSrc;
  // Entry path of the .bbmodel inside a jar or pack; empty when standalone.
  std::string entry;

  // The document with every replaced texture (looked up by its entry path in
  // texPaths) embedded as a PNG data URL, its "width"/"height" set from the
  // image header where the texture has those keys; compact JSON with the
  // numbers as read. `raw` is the same afterwards as before. The caller holds
  // the owning Jar's `mu` for writing (see buildKept).
  [[nodiscard]] Result<bbBuilt> build(const Replacements& repl);
};

// Opens a standalone .bbmodel (`name` is its file name or path) as an opened
// file whose entries are its textures, its quad model and a descriptor.
// Errors: the converter's (convertBBModel), or the jar opener's.
[[nodiscard]] Result<std::shared_ptr<const Jar>> OpenBBModel(const std::string& name, std::string bytes);

// Rebuilds the standalone document of `jar` (jar.BB) under jar.mu.
// Error: "not a .bbmodel" when the opened file has none.
[[nodiscard]] Result<bbBuilt> BuildBBModel(const Jar& jar, const Replacements& repl);

// Rebuilds one kept document of `jar` (its BB, or the doc of a bbMeta
// record) under jar.mu; for exporting a single model.
[[nodiscard]] Result<bbBuilt> buildKept(const Jar& jar, bbDoc& doc, const Replacements& repl);

// Converts every .bbmodel entry of `jar` under assets/<namespace>/: files
// their textures and quad models as virtual entries and records each
// document in jar.bbInner and jar.bbMeta. Called while the record is built,
// after its entries are known and before its catalogue. Documents that cannot
// be read or converted are skipped.
void loadInnerBBModels(Jar& jar);

// Turns the user's replacements (keyed by entry paths of `jar`) into the
// entries that really change: pack entries mapped to their real files,
// virtual entries dropped, .bbmodel paths never copied as given, every inner
// document using a replaced texture rebuilt under its own entry, and a
// pack's skipped duplicates given the bytes of the file they copy.
// Error: a document's rebuild error.
[[nodiscard]] Result<Replacements> expandRepl(const Jar& jar, const Replacements& repl);

}  // namespace pelterra

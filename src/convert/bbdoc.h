// A Blockbench document kept for saving, and the rebuild that writes
// replaced textures back into it as embedded PNGs.
//
// Thread safety: a kept document is read-only except while it is rebuilt.
// `bbDoc::build` edits `raw` in place and restores it before returning, so
// its owner serialises builds (an opened file does so in buildKept,
// opening/blockbench.h).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "util/doc.h"
#include "util/result.h"

namespace pelterra {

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
  // numbers as read. `raw` is the same afterwards as before. The caller
  // holds its owner's lock for writing (see buildKept).
  [[nodiscard]] Result<bbBuilt> build(const Replacements& repl);
};

}  // namespace pelterra

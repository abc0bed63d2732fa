// A kept Blockbench document: the parsed .bbmodel with what is needed to
// write new textures back into it. Made by convertBBModel (bbmodel.h) and
// owned by the opened file that exposes its textures.
//
// Thread safety: rebuilding with new textures edits `raw` in place for the
// length of the build, so the owner serialises builds (the opened file's
// write lock); reads of the other fields need no lock once made.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "util/doc.h"

namespace pelterra {

struct BbDoc {
  // The whole document as read, numbers kept as their decimal text.
  Doc raw;
  // Entry path of every embedded texture's PNG → its index in "textures".
  std::map<std::string, std::size_t> texPaths;
  // Each texture's "source" text as read (empty when it was not text), by
  // texture index: lets a build put back what a replacement changed.
  std::vector<std::string> origSrc;
  // Entry path of the .bbmodel inside a jar or pack; empty when standalone.
  std::string entry;
};

}  // namespace pelterra

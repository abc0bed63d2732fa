// Exporting models and textures out of an opened file: the bytes of the
// exported files, as a file set, a zip or files written into a folder. In an
// export's file set, the first part of a path is the export's top-level name
// (a folder, or a single file).
//
// A model leaves in the form it came in: a Blockbench model as its document
// with the new textures embedded, a BBS model as its whole folder, a model of
// a mod jar as the PNGs of its texture slots. Unsaved replacements apply.
//
// Thread safety: the opened file is only read (building a kept Blockbench
// document takes its write lock for the length of the build).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "opening/model_pack.h"
#include "util/result.h"
#include "write/rebuild.h"

namespace pelterra {

struct Jar;

// `text` usable as one file or folder name: each of < > : " | ? * / and
// backslash becomes "_", white space is trimmed at both ends, and a result
// that is empty or only dots becomes "model".
std::string safeName(std::string_view text);

// The files of one model (the last of that id in catalogue order).
// Errors: "unknown model <id>", "nothing to export for <display name>", or
// the error of building a Blockbench document.
[[nodiscard]] Result<FileSet> exportModel(const Jar& jar, const std::string& id, const Replacements& replacements);

// The files of several models merged, in the order given. A top-level name
// that an earlier model already used gets " (2)", " (3)" … before its
// extension. The first model that fails fails the whole export.
[[nodiscard]] Result<FileSet> exportModels(const Jar& jar, const std::vector<std::string>& ids,
                                           const Replacements& replacements);

// A zip with one Deflate entry per file, in ascending byte order of the
// paths, each dated `unixNow` (the current time when not given: DOS local
// time plus an extended timestamp), without folder entries.
[[nodiscard]] Result<std::string> zipFiles(const FileSet& files);
[[nodiscard]] Result<std::string> zipFiles(const FileSet& files, std::int64_t unixNow);

// Writes every file under `folder` (folders made as needed, each file
// replaced whole through a temporary file, without backup). A path that is
// not a safe relative path fails with "unsafe path <path>" before anything
// is written. The first failure stops; files written before it stay.
[[nodiscard]] Status writeFilesTo(const std::string& folder, const FileSet& files);

// A zip of every texture of the catalogue in ascending path order, each with
// its replacement's bytes or else the opened file's, dated like `zipFiles`;
// a texture that cannot be read is left out.
[[nodiscard]] Result<std::string> TexturesZip(const Jar& jar, const Replacements& replacements);
[[nodiscard]] Result<std::string> TexturesZip(const Jar& jar, const Replacements& replacements, std::int64_t unixNow);

}  // namespace pelterra

// Model packs: collections of loose models opened as one file (not resource
// packs, which src/write/ makes and applies): a folder on disk, the folder
// of a single model.bbs.json, a zip that holds models rather than a mod, or
// a set of files dropped on the window. The files are read into a file set
// (pack-relative path → bytes; FileSet and the record's folderPack are in
// opening/jar.h), and OpenFolderPack maps every kept model and skin into the
// assets/ layout as virtual entries of a Jar, so the catalogue builder and
// the model readers treat them like a mod's entries:
//
//   assets/bbs/textures/<path>          a PNG beside a kept BBS model
//   assets/bbs/bbmodels/<path>          a kept .bbmodel (converted by loadInnerBBModels)
//   assets/bbs/pelterra_bbs/<id>.json   the quad model converted from a BBS model
//
// Paths in a file set are "/"-separated and relative to the pack. Paths that
// could name something outside the pack's folder (a ".." part, absolute, a
// drive letter, a NUL) never enter a file set or a pack, so writing a pack
// back can only write inside the chosen folder.
//
// Threads: everything here works on data no other thread sees yet.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "opening/jar.h"
#include "util/result.h"
#include "util/shared_bytes.h"

namespace pelterra {

// Bounds on what a pack may read. Every byte read stays in memory for the
// life of the tab, and the skins and documents filed as the opened file's
// entries are held a second time there, so these bound memory: twice the
// total stays well inside what one open may cost. Tests shrink them.
struct PackLimits {
  std::uint64_t maxFile = 64ull << 20;   // 67,108,864 bytes
  std::uint64_t maxTotal = 96ull << 20;  // 100,663,296 bytes
};

// Reads a models folder: every .bbs.json and .bbmodel file (below maxFile),
// and the .png and .json files (at most maxFile) that lie directly in a
// folder holding one of them. Subfolders are walked depth-first in name
// order when `recurse` is set, except folders whose name begins ".pelterra"
// (backups). Unreadable folders and files are skipped.
// Error: "this folder is too big — open a smaller sub-folder" once more than
// maxTotal bytes have been read.
[[nodiscard]] Result<FileSet> readPackDir(const std::string& root, bool recurse);
[[nodiscard]] Result<FileSet> readPackDir(const std::string& root, bool recurse, const PackLimits& limits);

// The .json, .bbmodel and .png entries of a zip (declared size at most
// maxFile), under their exact names. Folders, "__MACOSX/" entries, unsafe
// names and entries that cannot be read are left out. Errors: the zip
// reader's, or "this zip is too big to open at once" once more than maxTotal
// bytes have been read.
[[nodiscard]] Result<FileSet> filesFromZip(std::string_view zipBytes);
[[nodiscard]] Result<FileSet> filesFromZip(std::string_view zipBytes, const PackLimits& limits);

// True when a zip should be opened as a mod jar rather than as a pack: it
// has mod metadata or class files, holds no loose model (a .bbs.json, or a
// .bbmodel outside assets/), or is no zip at all (the jar opener then says
// what is wrong with it).
bool zipLooksLikeMod(std::string_view zipBytes);

// Opens a file set as a pack named `name`. `root` is the folder it was read
// from (empty when none); `zipBytes` the models zip it came from (null when
// not a zip), kept as the Jar's bytes (shared, never copied) so that saving
// can rebuild it.
// Duplicate models (same bytes, and for a BBS model the same skins beside
// it) are shown once; the catalogue then carries the warning
// "<n> duplicate model(s) skipped — each model is shown once".
// Errors: the zip reader's; "no model.bbs.json or .bbmodel files were found
// here"; "no skins were found in these models".
[[nodiscard]] Result<std::shared_ptr<const Jar>> OpenFolderPack(std::string name, std::string root, FileSet files,
                                                                std::optional<SharedBytes> zipBytes);

}  // namespace pelterra

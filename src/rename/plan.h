// Planning and applying renames: which of a model's names are worth renaming,
// what a rename would touch, and carrying it out on a rebuilt archive or on a
// model folder on disk.
//
// These work on a plain view of the opened file (RenameSource) rather than on
// the opened-file record itself, so they can be fed from a mod jar, a model
// folder or a models zip alike.
//
// Thread safety: no state is kept between calls; the reader callbacks must be
// safe to call from the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rename/renames.h"
#include "util/result.h"

namespace pelterra {

// Reads one entry of the opened file by its path (virtual entries included).
using EntryReader = std::function<Result<std::string>(std::string_view path)>;

// What rename planning needs of an opened file.
struct RenameSource {
  // Archive entry paths, in entry order.
  std::vector<std::string> entries;
  EntryReader read;
  // A model folder or models zip: renames touch paths only.
  bool pack = false;
  // For a pack: the "/"-separated paths of its files, relative to its top.
  std::vector<std::string> packFiles;
};

// One model of the catalogue, as candidate search needs it.
struct CandidateModel {
  std::string id;
  // The texture path of each of the model's slots.
  std::vector<std::string> texturePaths;
  // Set for a BBS model of a pack: its display name, whose words replace
  // the names taken from the id.
  std::optional<std::string> packDisplayName;
};

struct NameCandidate {
  std::string name;
  int code = 0;   // replacements the name gets in class files
  int files = 0;  // files whose path would change
};

// The common words never offered as candidates.
bool isCommonWord(std::string_view name);

// Names of one model worth renaming: its id first (when it occurs anywhere),
// then by uses in class files, most first. A name found in no path and no
// class file is not offered.
std::vector<NameCandidate> nameCandidates(const RenameSource& source, const CandidateModel& model);

// {"candidates": [...]} with each candidate as {"code", "files", "name"};
// the list is null when there is none.
nlohmann::ordered_json candidatesJson(const std::vector<NameCandidate>& candidates);

struct RenameReport {
  int files = 0;                     // files whose path changes
  int code = 0;                      // replacements inside class files
  int text = 0;                      // replacements inside text entries
  std::vector<std::string> samples;  // up to six "old → new"
};

// {"files", "code", "text", "samples"} in that order; samples null when empty.
nlohmann::ordered_json reportJson(const RenameReport& report);

// What `renames` would touch. For a pack (the caller adds the paths marker)
// only its file paths count and samples are full paths; for a mod jar every
// renamed entry counts, samples are last path elements, and class and text
// entries are rewritten to count replacements.
// Errors: "can't rename: %s already exists" when a new path is an existing
// entry or file; an entry's rewrite error ("<path>: <error>").
[[nodiscard]] Result<RenameReport> previewRename(const RenameSource& source, const Renames& renames);

// One entry of an archive about to be rebuilt with renames.
struct ZipEntryIn {
  std::string name;  // ends with "/" for a directory
};

// One entry to write into the renamed archive, in order.
struct PlannedZipEntry {
  std::size_t source = 0;  // index of the input entry it comes from
  std::string name;        // the name to write it under
  bool directory = false;  // stored, no data, sizes and CRC zero, header fields of `source` kept
  std::string bytes;       // a file's new contents, to be Deflated with the time now, extra field dropped
};

// Reads the input entry with the given index.
using IndexedEntryReader = std::function<Result<std::string>(std::size_t index)>;

// Plans the renamed archive entry by entry in archive order: directories get
// their name through replaceTokens and are kept once per new name; files go
// through transformEntry. Errors: a read error as it is, a rewrite error,
// "can't rename: two files would be called %s".
[[nodiscard]] Result<std::vector<PlannedZipEntry>> planZipRenames(std::span<const ZipEntryIn> entries,
                                                                  const IndexedEntryReader& read,
                                                                  const Renames& renames);

// Entries larger than this are never inflated by a rename. A text entry
// this size is no mod's own (and the class format keeps compiled classes
// far below kClassCap).
inline constexpr std::uint64_t kRenameTextCap = 32ull << 20;

// Rewrites an archive that saving has just built with `renames` applied:
// planZipRenames over its entries, written out in archive order. A
// directory keeps its header fields and is stored with no data; a file is
// Deflated with the time now (DOS local time and an extended timestamp), its
// other header fields kept and its extra field dropped, except a file over
// kRenameTextCap whose content the renames keep (Renames::rewritesContent),
// which is copied as it is stored, under its new name, without being
// inflated. The archive comment is not carried over. Errors: the archive's or an entry's read
// error, a rewrite error, "can't rename: two files would be called %s",
// "can't rename: %s is too large to rewrite (%d MiB, over %d MiB)" for a
// class entry over kClassCap or a text entry over kRenameTextCap; nothing is
// returned then.
[[nodiscard]] Result<std::string> applyRenamesToZip(std::shared_ptr<const std::string> archive, const Renames& renames);
[[nodiscard]] Result<std::string> applyRenamesToZip(std::string archive, const Renames& renames);

// Renames the parts of a model folder on disk that `renames` changes in the
// pack's file paths (`files`, relative, "/"-separated). Only the outermost
// changing part of each path is renamed, once; its contents move with it.
// Errors: "can't rename: %s already exists", an unsafe file path, or the
// system's error for a failed rename. Renames done before an error stay done.
[[nodiscard]] Status renamePackOnDisk(const std::string& folder, std::span<const std::string> files,
                                      const Renames& renames);

}  // namespace pelterra

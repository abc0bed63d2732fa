// Rebuilding an opened archive with replaced entries, writing files through
// a temporary file, and backup copies of files about to be replaced.
//
// Nothing here changes the opened file: builds read it and make new bytes.
// Thread safety: any number of builds of one opened file may run at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "convert/bbdoc.h"
#include "util/byte_chain.h"
#include "util/result.h"

namespace pelterra {

struct Jar;

// The rebuilt archive. Its unchanged entries are borrowed from the opened
// file (see ByteChain): it is valid while that file is open.
struct BuiltArchive {
  ByteChain bytes;
  int replaced = 0;
};

// Turns the user's replacements (keyed by entry paths of `jar`) into the
// entries that really change: pack entries mapped to their real files,
// virtual entries dropped, .bbmodel paths never copied as given, every inner
// document using a replaced texture rebuilt under its own entry, and a
// pack's skipped duplicates given the bytes of the file they copy.
// Error: a document's rebuild error.
[[nodiscard]] Result<Replacements> expandRepl(const Jar& jar, const Replacements& repl);

// Rebuilds the opened archive with the user's replacements: they are first
// expanded into the entries that really change (a texture of an inner
// Blockbench model rewrites that model's document, virtual entries have no
// bytes of their own to write), then written by buildJar. `replaced` is the
// number of replacements given when at least one entry got new bytes, else 0.
[[nodiscard]] Result<BuiltArchive> BuildJar(const Jar& jar, const Replacements& replacements);

// Writes a new archive from the opened one, walking its entries in directory
// order (virtual entries are never written, nor the archive comment):
// - an entry named in `expanded` gets its stored header with method Deflate,
//   the time `unixNow` (DOS local time plus an extended timestamp; the old
//   extra field dropped) and the new bytes;
// - a directory is written stored, with no data and no data descriptor;
// - every other entry is copied raw: header and compressed bytes unchanged.
// `replaced` counts the entries written with new bytes.
// Errors: "copy <name>: <reason>" for an entry that cannot be copied; the
// writer's error for an entry that cannot be made.
[[nodiscard]] Result<BuiltArchive> buildJar(const Jar& jar, const Replacements& expanded, std::int64_t unixNow);

// What writing changed files into a folder did: the files written, the
// backup folder used (empty when no file needed a backup), and the error
// that stopped it, if any (files written before it stay written).
struct PackWrite {
  int written = 0;
  std::string backupFolder;
  Status status;
};

// Writes each file of `files` (folder-relative "/"-separated path → bytes)
// into `folder`: a file whose bytes are already there is skipped; a file
// that differs is first copied to `folder`/.pelterra-backup/<stamp>/<path>
// (stamp of `unixNow`); each file goes through a temporary file beside it.
// Errors: "unsafe path <path>" for a path that could leave the folder,
// "could not back up <path>: <reason>", the system's error for a write.
PackWrite writeChangedFiles(const std::string& folder, const Replacements& files, std::int64_t unixNow);

// Writes a model folder's changed files into `folder` (its root, or another
// folder with the same layout): the user's replacements are expanded into
// the pack's real files (skipped duplicates and rebuilt Blockbench documents
// included), then written by writeChangedFiles with the time now.
// Errors: the expansion's (nothing written), else writeChangedFiles'.
PackWrite writePackChanges(const Jar& jar, const Replacements& replacements, const std::string& folder);

// The local time of `unixSeconds` as "YYYYMMDD-hhmmss", e.g. "20250309-140507".
std::string backupStamp(std::int64_t unixSeconds);

// Copies the file at `path` aside before it is replaced: to "<path>.bak"
// when nothing is there yet, else to "<path>.<stamp>.bak", else to
// "<path>.<stamp>-2.bak", "-3" …, so no backup ever replaces another, written through a
// temporary file. Gives the copy's path, or empty text when the file could
// not be read or the copy written (nothing is left behind then).
std::string makeBackup(const std::string& path);

// Writes `bytes` to a temporary file of its own beside the target
// ("<target>.<unique>.pttmp"), flushes it to the disk and renames it over
// the target, so the target is either replaced whole or left as it was.
// Stale temporary files of earlier, interrupted saves are removed first; on
// failure the temporary file is removed. `beforeRename` runs between the
// flush and the rename (see platform/temp_files.h).
// Errors: "cannot write <target>: the folder <folder> does not exist", the
// system's ("open …", "write …", "rename …"), beforeRename's.
[[nodiscard]] Status writeThroughTemp(const std::string& target, std::string_view bytes);
[[nodiscard]] Status writeThroughTemp(const std::string& target, const ByteChain& bytes,
                                      const std::function<Status()>& beforeRename = {});

}  // namespace pelterra

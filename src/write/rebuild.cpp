/*
 * Puts replacement bytes back where they belong, either in a new archive or in the files of a
 * folder. Callers name paths as the opened jar shows them; expandRepl maps these to real entries,
 * rebuilds model documents and updates duplicates. Its result feeds buildJar or writeChangedFiles,
 * which expect paths already expanded. Files on disk are written through writeThroughTemp, and old
 * content that could be read is backed up before a folder's file is replaced.
 */
#include "write/rebuild.h"

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>

#include "files/zip.h"
#include "opening/blockbench.h"
#include "opening/jar.h"
#include "opening/model_pack.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/temp_files.h"
#include "util/paths.h"
#include "util/safe_path.h"
#include "util/text.h"
#include "util/unix_time.h"

namespace pelterra {
namespace {

// symlink_status looks at the link itself, so a dangling link also counts as taken and makeBackup
// does not choose its name.
bool pathExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(nativePath(path), ec));
}

}  // namespace

Result<BuiltArchive> BuildJar(const Jar& jar, const Replacements& replacements) {
  int given = static_cast<int>(replacements.size());
  Result<Replacements> expanded = expandRepl(jar, replacements);
  if (!expanded) return std::unexpected(expanded.error());
  Result<BuiltArchive> built = buildJar(jar, *expanded, unixNow());
  if (!built) return built;
  // buildJar counts entries written, which expansion changes: two textures inside one model
  // document are one entry. The caller is told how many replacements it gave, or 0 when no entry
  // was replaced.
  built->replaced = built->replaced > 0 ? given : 0;
  return built;
}

// The keys of expanded are matched against existing entries, so a path the archive lacks adds
// nothing, and the entries keep their order.
Result<BuiltArchive> buildJar(const Jar& jar, const Replacements& expanded, std::int64_t now) {
  zip::DosTime dos = zip::localDosTime(now);
  // Unchanged entries stay where they are in the opened file; the writer's
  // own buffer gets the headers, small entries and the new data.
  constexpr std::size_t kBorrowFrom = 1024;
  zip::Writer out(zip::WriterOptions{.borrowFrom = kBorrowFrom});
  std::size_t ownBytes = 0;
  for (const auto& [path, bytes] : expanded) ownBytes += bytes.size();
  for (const zip::Entry& e : jar.archive().entries()) {
    // A zip holds name and extra field in the local header and again in the central directory, but
    // the comment in the latter alone. Their fixed parts take 30 and 46 bytes, so 128 leaves some
    // room.
    ownBytes += 2 * (e.name.size() + e.extra.size()) + e.comment.size() + 128;
    if (e.compressedSize < kBorrowFrom) ownBytes += e.compressedSize;
  }
  out.reserve(ownBytes);
  BuiltArchive built;
  for (const zip::Entry& e : jar.archive().entries()) {
    if (auto it = expanded.find(e.name); it != expanded.end()) {
      zip::FileHeader h = e;
      h.method = zip::kDeflate;
      h.modTime = dos.time;
      h.modDate = dos.date;
      h.modified = now;
      // Extra fields can carry old times or sizes, and the old checksum and sizes describe bytes
      // that are being replaced.
      h.extra.clear();
      h.crc32 = 0;
      h.compressedSize = h.uncompressedSize = 0;
      if (Status st = out.add(h, it->second); !st) return std::unexpected(st.error());
      ++built.replaced;
    } else if (e.isDir()) {
      zip::FileHeader h = e;
      h.method = zip::kStore;
      h.modified.reset();
      h.crc32 = 0;
      h.compressedSize = h.uncompressedSize = 0;
      // The flag announces sizes after the data, which an empty entry with zero sizes does not
      // need. The cast is there because ~ widens to int.
      h.flags &= static_cast<std::uint16_t>(~zip::kFlagDataDescriptor);
      if (Status st = out.add(h, ""); !st) return std::unexpected(st.error());
    } else if (Status st = out.copy(jar.archive(), e); !st) {
      return fail(fmt::format("copy {}: {}", e.name, st.error().text));
    }
  }
  Result<ByteChain> bytes = out.finishChain();
  if (!bytes) return std::unexpected(bytes.error());
  built.bytes = std::move(*bytes);
  return built;
}

// Padded fields, largest unit first, make the stamps sort by local time, and there is no colon,
// which Windows forbids in file names.
std::string backupStamp(std::int64_t unixSeconds) {
  platform::LocalTime t = platform::localTime(unixSeconds);
  return fmt::format("{:04d}{:02d}{:02d}-{:02d}{:02d}{:02d}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// Gives the backup's path, or "" when the file cannot be read or the copy cannot be written, so
// callers must test for it. For a.jar the names tried are a.jar.bak, then one with the stamp, then
// "-2", "-3" after the stamp.
std::string makeBackup(const std::string& path) {
  Result<std::string> bytes = platform::readWholeFile(path);
  if (!bytes) return "";
  // A name is chosen and filled under one lock, so two saves of this process
  // never pick the same one; a reply names its backup, which must then stay.
  static std::mutex naming;
  std::lock_guard lock(naming);
  std::string backup = path + ".bak";
  const std::string stamp = backupStamp(unixNow());
  for (int n = 1; pathExists(backup); ++n)
    backup = n == 1 ? fmt::format("{}.{}.bak", path, stamp) : fmt::format("{}.{}-{}.bak", path, stamp, n);
  // Through a temporary file, so an interrupted copy never sits under a
  // backup's name (or replaces a good older one).
  if (!writeThroughTemp(backup, *bytes)) return "";
  return backup;
}

// Stops at the first failure without undoing anything: files before it stay changed and are
// counted in written, and status holds the error.
PackWrite writeChangedFiles(const std::string& folder, const Replacements& files, std::int64_t now) {
  PackWrite out;
  const std::string stamp = backupStamp(now);
  const std::filesystem::path backupRoot = nativePath(folder) / ".pelterra-backup" / nativePath(stamp);
  for (const auto& [path, bytes] : files) {
    if (!isSafeRelativePath(path)) {
      out.status = fail("unsafe path " + quote(path));
      return out;
    }
    const std::filesystem::path target = joinRelative(folder, path);
    std::error_code ec;
    if (Result<std::string> old = platform::readWholeFile(utf8Text(target)); old) {
      // Equal bytes mean no write, no backup and no count.
      if (*old == bytes) continue;
      const std::filesystem::path copy = joinRelative(utf8Text(backupRoot), path);
      std::filesystem::create_directories(copy.parent_path(), ec);  // a failure shows in the write
      if (Status st = writeThroughTemp(utf8Text(copy), *old); !st) {
        out.status = fail(fmt::format("could not back up {}: {}", path, st.error().text));
        return out;
      }
      // Set after a copy has been written, so an empty backupFolder means that nothing was backed
      // up.
      if (out.backupFolder.empty()) out.backupFolder = utf8Text(backupRoot);
    }
    std::filesystem::create_directories(target.parent_path(), ec);
    if (Status st = writeThroughTemp(utf8Text(target), bytes); !st) {
      out.status = st;
      return out;
    }
    ++out.written;
  }
  return out;
}

PackWrite writePackChanges(const Jar& jar, const Replacements& replacements, const std::string& folder) {
  Result<Replacements> expanded = expandRepl(jar, replacements);
  if (!expanded) return PackWrite{0, "", std::unexpected(expanded.error())};
  return writeChangedFiles(folder, *expanded, unixNow());
}

Status writeThroughTemp(const std::string& target, std::string_view bytes) {
  return platform::replaceThroughTemp(target, std::span<const std::string_view>(&bytes, 1));
}

Status writeThroughTemp(const std::string& target, const ByteChain& bytes,
                        const std::function<Status()>& beforeRename) {
  return platform::replaceThroughTemp(target, bytes.parts(), beforeRename);
}

Result<Replacements> expandRepl(const Jar& jar, const Replacements& repl) {
  // Where a path is written: a pack's real file, nowhere for any other
  // virtual entry (it has no file of its own), else the entry itself.
  auto resolve = [&](const std::string& path) -> std::optional<std::string> {
    if (jar.pack) {
      if (auto it = jar.pack->real.find(path); it != jar.pack->real.end()) return it->second;
    }
    if (jar.virtuals.contains(path)) return std::nullopt;
    return path;
  };

  Replacements out;
  for (const auto& [path, bytes] : repl) {
    if (endsWithNoCase(path, ".bbmodel")) continue;  // a document is only ever written rebuilt
    std::optional<std::string> target = resolve(path);
    if (!target || endsWithNoCase(*target, ".bbmodel")) continue;
    out[*target] = bytes;
  }

  for (const std::shared_ptr<bbDoc>& doc : jar.bbInner) {
    bool used = false;
    for (const auto& entry : doc->texPaths) {
      // Looked up in repl, which has the paths as given, while out holds resolved targets and
      // lacks virtual entries without a file.
      if (repl.contains(entry.first)) {
        used = true;
        break;
      }
    }
    if (!used) continue;
    Result<bbBuilt> built = buildKept(jar, *doc, repl);
    if (!built) return std::unexpected(built.error());
    if (std::optional<std::string> target = resolve(doc->entry)) out[*target] = std::move(built->bytes);
  }

  if (jar.pack) {
    // Runs after the documents are rebuilt, so their duplicates get the new bytes too. The copies
    // are gathered before any goes into out, so the order of dupOf does not matter.
    std::vector<std::pair<std::string, std::string>> copies;
    for (const auto& [dup, original] : jar.pack->dupOf)
      if (auto it = out.find(original); it != out.end()) copies.emplace_back(dup, it->second);
    for (auto& [dup, bytes] : copies) out[dup] = std::move(bytes);
  }
  return out;
}

}  // namespace pelterra

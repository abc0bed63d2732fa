/*
 * Finds the names worth offering for a model, previews what a set of renames would change, and
 * carries the renames out on a zip archive or a folder. Candidates come from ids, display names
 * and texture names, and stay only when a trial rename finds them somewhere. Zip renames run
 * through planEach, which hands each finished entry to a sink: planZipRenames collects them, while
 * applyRenamesToZip writes them into a new archive in memory. Only renamePackOnDisk changes files
 * on disk.
 */
#include "rename/plan.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <system_error>
#include <unordered_set>

#include "files/patterns.h"
#include "files/zip.h"
#include "opening/size_caps.h"
#include "util/paths.h"
#include "util/safe_path.h"
#include "util/text.h"
#include "util/unix_time.h"

namespace pelterra {

namespace {

namespace fs = std::filesystem;

// Only used to find where a name occurs; never written anywhere.
constexpr std::string_view kTrialName = "zzzzqq";

// A report quotes at most this many renames; its counts go on past them.
constexpr std::size_t kMaxSamples = 6;

std::string sample(std::string_view from, std::string_view to) { return fmt::format("{} → {}", from, to); }

// The last element of an entry name as a person reads it: a folder entry
// ("data/wolf/") by its own name with the slash ("wolf/"), not by the empty
// text after the slash.
std::string shownElement(std::string_view path) {
  if (!path.ends_with('/') || path.size() < 2) return std::string(entryLastPart(path));
  return std::string(entryLastPart(path.substr(0, path.size() - 1))) + "/";
}

// A texture's file name as a candidate: without ".png" and without a trailing
// "_" followed by digits (wolf_king_2.png gives wolf_king).
std::string textureStem(std::string_view path) {
  std::string_view name = entryLastPart(path);
  if (name.ends_with(".png")) name.remove_suffix(4);
  std::size_t digits = 0;
  while (digits < name.size() && name[name.size() - 1 - digits] >= '0' && name[name.size() - 1 - digits] <= '9')
    ++digits;
  // The digits go only when a "_" stands before them: wolf2.png keeps its 2, and 12.png, all
  // digits, stays 12.
  if (digits > 0 && digits < name.size() && name[name.size() - 1 - digits] == '_') name.remove_suffix(digits + 1);
  return std::string(name);
}

// Splits on runs of ASCII white space (the space, and tab through carriage return), so leading,
// trailing or doubled spaces give no empty words.
std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size()) {
    while (i < text.size() && space(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !space(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// The raw candidate list of a model, before filtering.
std::vector<std::string> rawCandidates(const CandidateModel& model) {
  std::vector<std::string> names;
  if (model.packDisplayName) {
    // The filtered word is not checked here; nameCandidates still puts it through isValidName.
    for (const auto& word : splitWords(*model.packDisplayName)) names.push_back(patterns::nameFilter(word));
  } else {
    names.push_back(model.id);
    std::string_view id = model.id;
    // For wolf_king this adds wolf and king after the whole id; for a_wolf only wolf, since parts
    // under three characters are skipped. An id without "_" is its own single part and is not
    // added twice. `end` is capped at the id's size, so the step past it ends the loop after the
    // last part.
    for (std::size_t start = 0; start <= id.size();) {
      std::size_t end = std::min(id.find('_', start), id.size());
      std::string_view part = id.substr(start, end - start);
      if (part.size() >= 3 && part != id) names.emplace_back(part);
      start = end + 1;
    }
  }
  for (const auto& path : model.texturePaths) {
    std::string stem = textureStem(path);
    if (isValidName(stem)) names.push_back(std::move(stem));
  }
  return names;
}

// Builds a rename of one name only, so that what it counts belongs to that name. For a pack it
// carries the paths marker, as the renames in applySaveRenames do.
Renames singlePair(std::string from, std::string to, bool pathsOnly) {
  Renames pair{{std::move(from), std::move(to)}};
  return pathsOnly ? pair.withPathsMarker() : pair;
}

// The returned views point into `path`, which must outlive them. There is at least one part, and a
// trailing slash gives an empty last one: "a/b/" splits into "a", "b" and "".
std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) break;
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  parts.push_back(path.substr(start));
  return parts;
}

// The first `n` parts joined by "/".
std::string joinParts(const std::vector<std::string_view>& parts, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n && i < parts.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(parts[i]);
  }
  return out;
}

}  // namespace

// Matches the whole name exactly: "old" is common, "old_wolf" is not. nameCandidates drops such
// names even when the word is the model's full id, because replacing them would hit unrelated
// text.
bool isCommonWord(std::string_view name) {
  static constexpr std::array<std::string_view, 16> kCommonWords = {
      "old",  "new",  "big",   "small",   "the",   "mini", "full", "base",
      "main", "skin", "model", "texture", "stone", "dark", "red",  "blue"};
  return std::ranges::find(kCommonWords, name) != kCommonWords.end();
}

std::vector<NameCandidate> nameCandidates(const RenameSource& source, const CandidateModel& model) {
  std::vector<NameCandidate> candidates;
  std::unordered_set<std::string> seen;
  for (auto& name : rawCandidates(model)) {
    // `insert` copies the name, so it can still be moved into the candidate below. The first
    // occurrence fixes a name's place in the list, which later decides ties in the sort.
    if (!seen.insert(name).second || !isValidName(name) || isCommonWord(name)) continue;
    candidates.push_back(NameCandidate{std::move(name)});
  }
  if (candidates.empty()) return candidates;

  std::vector<Renames> trials;
  trials.reserve(candidates.size());
  for (const auto& c : candidates) trials.push_back(singlePair(c.name, std::string(kTrialName), source.pack));

  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // `files` counts paths, not replacements: a path that holds the name twice adds one. `code`
    // below adds up the replacements inside each class instead.
    for (const auto& path : source.packFiles)
      if (trials[i].replaceTokens(path).count > 0) ++candidates[i].files;
    for (const auto& path : source.entries)
      if (trials[i].entryPath(path).count > 0) ++candidates[i].files;
  }
  // Each class is read once and tried with every name.
  for (const auto& path : source.entries) {
    if (!path.ends_with(".class")) continue;
    auto bytes = source.read(path);
    // A class that cannot be read or parsed adds nothing to the counts; the search goes on without
    // it.
    if (!bytes) continue;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      auto cls = trials[i].renameClass(*bytes);
      if (cls) candidates[i].code += cls->count;
    }
  }

  std::erase_if(candidates, [](const NameCandidate& c) { return c.files + c.code == 0; });
  std::ranges::stable_sort(candidates, [&](const NameCandidate& a, const NameCandidate& b) {
    bool aOwn = a.name == model.id, bOwn = b.name == model.id;
    // The model's own id comes first whatever its counts, then the names by falling code count.
    // With the id wolf and code counts king 9, fur 9 and wolf 2, the order is wolf, king, fur; the
    // stable sort keeps king before fur.
    if (aOwn != bOwn) return aOwn;
    return a.code > b.code;
  });
  return candidates;
}

nlohmann::ordered_json candidatesJson(const std::vector<NameCandidate>& candidates) {
  // Starts as null and becomes an array with the first push_back, so an empty list is written as
  // null and not as [].
  nlohmann::ordered_json list = nullptr;
  for (const auto& c : candidates) {
    nlohmann::ordered_json item;
    item["code"] = c.code;
    item["files"] = c.files;
    item["name"] = c.name;
    list.push_back(std::move(item));
  }
  nlohmann::ordered_json out;
  out["candidates"] = std::move(list);
  return out;
}

nlohmann::ordered_json reportJson(const RenameReport& report) {
  nlohmann::ordered_json out;
  out["files"] = report.files;
  out["code"] = report.code;
  out["text"] = report.text;
  out["samples"] = report.samples.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(report.samples);
  return out;
}

Result<RenameReport> previewRename(const RenameSource& source, const Renames& renames) {
  RenameReport report;
  // Holds views into the strings of `source`, which stay unchanged for the length of this call.
  std::unordered_set<std::string_view> existing;
  for (const auto& path : source.entries) existing.insert(path);
  for (const auto& path : source.packFiles) existing.insert(path);

  // For a pack only the file paths are previewed, so `code` and `text` stay zero and no content is
  // read.
  if (source.pack) {
    Renames pairs = renames.withoutPathsMarker();
    for (const auto& path : source.packFiles) {
      Replaced renamed = pairs.replaceTokens(path);
      if (renamed.text == path) continue;
      // The two texts differ at this point, so a hit is another existing path and not this one.
      if (existing.contains(renamed.text)) return fail(fmt::format("can't rename: {} already exists", renamed.text));
      ++report.files;
      if (report.samples.size() < kMaxSamples) report.samples.push_back(sample(path, renamed.text));
    }
    return report;
  }

  for (const auto& path : source.entries) {
    Replaced renamed = renames.entryPath(path);
    if (renamed.text != path) {
      if (existing.contains(renamed.text)) return fail(fmt::format("can't rename: {} already exists", renamed.text));
      ++report.files;
      if (report.samples.size() < kMaxSamples)
        report.samples.push_back(sample(shownElement(path), shownElement(renamed.text)));
    }
    bool isClass = path.ends_with(".class");
    // Entries that are neither classes nor text can change only in their path, which is counted
    // above, so they are not read.
    if (!isClass && !isTextEntry(path)) continue;
    auto bytes = source.read(path);
    if (!bytes) continue;
    auto entry = renames.transformEntry(path, *bytes);
    if (!entry) return std::unexpected(entry.error());
    // Only what changed inside the entry: the path's own replacements are not content.
    int inside = entry->count - renamed.count;
    (isClass ? report.code : report.text) += inside;
  }
  return report;
}

namespace {

// planZipRenames one entry at a time: each planned entry goes to `sink` as
// soon as it is made, so a caller that writes it out holds one entry's bytes
// at a time rather than the whole unpacked archive.
// With `copy` set, a file whose bytes the renames keep and that `copy`
// takes is not read: `copy` writes it under its new name.
using StoredCopy = std::function<std::optional<Status>(std::size_t index, const std::string& name)>;
Status planEach(std::span<const ZipEntryIn> entries, const IndexedEntryReader& read, const Renames& renames,
                const std::function<Status(PlannedZipEntry&&)>& sink, const StoredCopy& copy = nullptr) {
  // Kept apart because the two are treated differently when names meet: directories merge, files
  // fail.
  std::unordered_set<std::string> directories, files;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].name;
    if (name.ends_with("/")) {
      std::string renamed = renames.replaceTokens(name).text;
      // With wolf to fox, "data/wolf/" and "data/fox/" both end up as "data/fox/"; the second is
      // dropped, since a directory entry has no content to lose.
      if (!directories.insert(renamed).second) continue;
      if (Status st = sink(PlannedZipEntry{i, std::move(renamed), true, {}}); !st) return st;
      continue;
    }
    if (copy && !renames.rewritesContent(name)) {
      std::string renamed = renames.entryPath(name).text;
      // An empty result means `copy` did not take the entry, which then goes on to be read below.
      // A result that holds an error ends the run, and one that holds success means the entry is
      // already written.
      if (std::optional<Status> copied = copy(i, renamed)) {
        if (!*copied) return *copied;
        // This runs after the copy was written. On a clash the error ends the run, and
        // applyRenamesToZip returns it without finishing its archive.
        if (!files.insert(renamed).second)
          return fail(fmt::format("can't rename: two files would be called {}", renamed));
        continue;
      }
    }
    auto bytes = read(i);
    if (!bytes) return std::unexpected(bytes.error());
    auto entry = renames.transformEntry(name, *bytes);
    if (!entry) return std::unexpected(entry.error());
    // Two files under one name would hide one of them, so this is an error. A file name that the
    // input already holds twice fails here as well, even when no rename touches it.
    if (!files.insert(entry->path).second)
      return fail(fmt::format("can't rename: two files would be called {}", entry->path));
    if (Status st = sink(PlannedZipEntry{i, std::move(entry->path), false, std::move(entry->bytes)}); !st) return st;
  }
  return {};
}

}  // namespace

// Keeps the bytes of all the planned files in memory at once. It passes no `copy`, so each file is
// read, changed or not.
Result<std::vector<PlannedZipEntry>> planZipRenames(std::span<const ZipEntryIn> entries, const IndexedEntryReader& read,
                                                    const Renames& renames) {
  std::vector<PlannedZipEntry> plan;
  plan.reserve(entries.size());
  Status st = planEach(entries, read, renames, [&](PlannedZipEntry&& e) -> Status {
    plan.push_back(std::move(e));
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return plan;
}

Result<std::string> applyRenamesToZip(std::shared_ptr<const std::string> archive, const Renames& renames) {
  auto reader = zip::Reader::open(std::move(archive));
  if (!reader) return std::unexpected(reader.error());
  // A reference into `reader`, which must therefore live until the last entry is written.
  const std::vector<zip::Entry>& entries = reader->entries();
  std::vector<ZipEntryIn> names;
  names.reserve(entries.size());
  // Same order and count as `entries`, so an index from planEach means the same entry in both; the
  // lambdas below rely on that.
  for (const auto& e : entries) names.push_back(ZipEntryIn{e.name});
  // One moment for the whole archive, so its entries agree.
  const std::int64_t now = unixNow();
  const zip::DosTime dos = zip::localDosTime(now);

  zip::Writer writer;
  auto write = [&](PlannedZipEntry&& planned) -> Status {
    // Starts from the old entry's header, so whatever is not set below carries over.
    zip::FileHeader header = entries[planned.source];
    header.name = std::move(planned.name);
    if (planned.directory) {
      header.method = zip::kStore;
      // A directory is stored with no data, so no descriptor follows it; with the flag left on, a
      // reader would expect one. Its stored times are kept.
      header.flags &= static_cast<std::uint16_t>(~zip::kFlagDataDescriptor);
      return writer.add(header, "");
    }
    header.method = zip::kDeflate;
    // Extra fields can carry times of their own, which would disagree with the new time set below.
    header.extra.clear();
    header.modified = now;
    header.modTime = dos.time;
    header.modDate = dos.date;
    return writer.add(header, planned.bytes);
  };
  // A large file whose bytes stay is copied as stored rather than inflated
  // and compressed again.
  auto copy = [&](std::size_t i, const std::string& name) -> std::optional<Status> {
    // Up to this cap an entry takes the ordinary way through `read` and is compressed again. That
    // also gives it the new time, while a copied entry keeps its old one.
    if (entries[i].uncompressedSize <= kRenameTextCap) return std::nullopt;
    Result<zip::Reader::RawEntry> raw = reader->raw(entries[i]);
    if (!raw) return std::unexpected(raw.error());
    zip::FileHeader header = entries[i];
    header.name = name;
    header.modified.reset();  // its stored times and extra fields stay as they are
    return writer.addRaw(header, raw->data, raw->localExtra);
  };
  auto read = [&](std::size_t i) -> Result<std::string> {
    const zip::Entry& e = entries[i];
    const std::uint64_t cap = e.name.ends_with(".class") ? kClassCap : kRenameTextCap;
    // Checked against the size the archive states, before anything is inflated. The message rounds
    // that size up, so an entry one byte over 16 MiB is shown as 17 MiB and not as equal to a 16
    // MiB cap.
    if (e.uncompressedSize > cap)
      return fail(fmt::format("can't rename: {} is too large to rewrite ({} MiB, over {} MiB)", e.name,
                              (e.uncompressedSize + (1 << 20) - 1) >> 20, cap >> 20));
    return reader->read(e);
  };
  Status st = planEach(names, read, renames, write, copy);
  if (!st) return std::unexpected(st.error());
  return writer.finish();
}

// Moves the bytes into shared ownership, so the archive is not copied on the way to the other
// overload.
Result<std::string> applyRenamesToZip(std::string archive, const Renames& renames) {
  return applyRenamesToZip(std::make_shared<const std::string>(std::move(archive)), renames);
}

Status renamePackOnDisk(const std::string& folder, std::span<const std::string> files, const Renames& renames) {
  Renames pairs = renames.withoutPathsMarker();
  // Old prefix -> new prefix, each handled once, in a fixed order.
  std::map<std::string, std::string> moves;
  for (const auto& path : files) {
    std::string renamed = pairs.replaceTokens(path).text;
    if (renamed == path) continue;
    auto oldParts = splitPath(path), newParts = splitPath(renamed);
    // Finds the first part that differs, stopping at the last part at the latest. With wolf to
    // fox, "models/wolf/skin.png" and "models/fox/skin.png" differ at index 1, so the move is
    // "models/wolf" to "models/fox".
    std::size_t differ = 0;
    while (differ + 1 < oldParts.size() && differ + 1 < newParts.size() && oldParts[differ] == newParts[differ])
      ++differ;
    // Files in one folder give the same old prefix again and again; `emplace` keeps the first, so
    // the folder is moved once, with everything in it.
    moves.emplace(joinParts(oldParts, differ + 1), joinParts(newParts, differ + 1));
  }
  for (const auto& [from, to] : moves) {
    // Both ends are checked before they are joined to `folder`, because either could otherwise
    // name a place outside it.
    if (!isSafeRelativePath(from) || !isSafeRelativePath(to))
      return fail(fmt::format("can't rename: unsafe path {}", quote(from)));
    fs::path source = joinRelative(folder, from), target = joinRelative(folder, to);
    std::error_code ec;
    // symlink_status: a dangling link still occupies the name.
    if (fs::exists(fs::symlink_status(target, ec))) return fail(fmt::format("can't rename: {} already exists", to));
    // A rename can replace an existing file without an error on some systems, which is why the
    // target is looked up first.
    fs::rename(source, target, ec);
    if (ec) return fail(fmt::format("rename {} {}: {}", utf8Text(source), utf8Text(target), ec.message()));
  }
  return {};
}

}  // namespace pelterra

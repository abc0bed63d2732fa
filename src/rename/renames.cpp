/*
 * Applies a fixed set of old-to-new name pairs to entry paths, text and class files. The
 * constructor sorts the pairs into two lists, raw names and title-cased forms, which the const
 * methods only read. transformEntry joins the parts: entryPath settles the new path, then the
 * content goes through renameClass, through replaceTokens or is copied. rewritesContent repeats
 * its tests on the path alone, so the two must change together.
 */
#include "rename/renames.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "opening/catalog.h"
#include "rename/token_scan.h"
#include "util/text.h"

namespace pelterra {

namespace {

void orderLongestFirst(std::vector<std::pair<std::string, std::string>>& pairs) {
  // An underscore counts as a token boundary, so with wolf applied before big_wolf, "big_wolf"
  // would already have lost its second half and the longer pair would find nothing.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

Replaced replaceAll(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view text) {
  Replaced r;
  r.count = rename_detail::replaceAllTokens(pairs, text, r.text);
  // replaceAllTokens leaves its output alone when nothing matched, so without this copy the caller
  // would get an empty text.
  if (r.count == 0) r.text.assign(text);
  return r;
}

}  // namespace

// The marker is looked up in pairs_, as the parameter has been moved from by then; this relies on
// pairs_ being declared before pathsOnly_.
Renames::Renames(std::map<std::string, std::string> pairs)
    : pairs_(std::move(pairs)), pathsOnly_(pairs_.contains(std::string(kPathsMarker))) {
  for (const auto& [from, to] : pairs_) {
    if (from == kPathsMarker) continue;
    ordered_.emplace_back(from, to);
    std::string shown = titleCase(from);
    if (!shown.empty()) display_.emplace_back(std::move(shown), titleCase(to));
  }
  orderLongestFirst(ordered_);
  orderLongestFirst(display_);
}

Renames Renames::withPathsMarker() const {
  auto pairs = pairs_;
  pairs[std::string(kPathsMarker)] = "1";
  return Renames(std::move(pairs));
}

Renames Renames::withoutPathsMarker() const {
  auto pairs = pairs_;
  pairs.erase(std::string(kPathsMarker));
  return Renames(std::move(pairs));
}

bool isValidName(std::string_view name) {
  if (name.size() < 2 || name.size() > 40) return false;
  return std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

Status Renames::validate() const {
  for (const auto& [from, to] : pairs_) {
    // The marker holds a zero byte and would fail isValidName.
    if (from == kPathsMarker) continue;
    if (!isValidName(from) || !isValidName(to))
      return fail(fmt::format("names may only use a-z, 0-9 and _ (got {} → {})", quote(from), quote(to)));
  }
  return {};
}

Replaced Renames::replaceTokens(std::string_view text) const { return replaceAll(ordered_, text); }

Replaced Renames::replaceDisplay(std::string_view text) const { return replaceAll(display_, text); }

bool isTextEntry(std::string_view path) {
  static constexpr std::array<std::string_view, 8> kSuffixes = {".json", ".toml",       ".mcmeta", ".txt",
                                                                ".lang", ".properties", ".cfg",    ".mcfunction"};
  return std::ranges::any_of(kSuffixes, [&](std::string_view s) { return endsWithNoCase(path, s); });
}

namespace {

// Entries whose path and content renaming leaves alone: the jar's manifest,
// signatures and service lists, which name classes, not characters.
bool isLockedMetaEntry(std::string_view path) { return path.starts_with("META-INF/") && !path.ends_with(".toml"); }

}  // namespace

Replaced Renames::entryPath(std::string_view path) const {
  // Tested first, so with the marker even class files and locked META-INF entries get a new path.
  if (hasPathsMarker()) return replaceTokens(path);
  // A class file must stay where its type name says: the class loader finds
  // com.example.wolf.WolfEntity only at com/example/wolf/WolfEntity.class,
  // and renameClass keeps type names as they are.
  if (isLockedMetaEntry(path) || path.ends_with(".class")) return Replaced{std::string(path), 0};
  return replaceTokens(path);
}

bool Renames::rewritesContent(std::string_view path) const {
  if (hasPathsMarker() || isLockedMetaEntry(path)) return false;
  return path.ends_with(".class") || isTextEntry(path);
}

Result<TransformedEntry> Renames::transformEntry(std::string_view path, std::string_view bytes) const {
  Replaced newPath = entryPath(path);
  TransformedEntry out{std::move(newPath.text), {}, newPath.count};
  if (hasPathsMarker() || isLockedMetaEntry(path)) {
    out.bytes.assign(bytes);
    return out;
  }
  if (path.ends_with(".class")) {
    auto cls = renameClass(bytes);
    if (!cls) return wrap(std::string(path), cls.error());
    out.bytes = std::move(cls->bytes);
    out.count += cls->count;
    return out;
  }
  if (isTextEntry(path)) {
    Replaced text = replaceTokens(bytes);
    if (path.find("/lang/") != std::string_view::npos) {
      // Runs on the result of the first pass, which is case-sensitive and leaves "Big Wolf" alone.
      // With big_wolf to red_fox, "entity.big_wolf": "Big Wolf" becomes "entity.red_fox": "Red
      // Fox", one replacement from each pass, so the content adds 2.
      Replaced shown = replaceDisplay(text.text);
      text.count += shown.count;
      text.text = std::move(shown.text);
    }
    out.bytes = std::move(text.text);
    out.count += text.count;
    return out;
  }
  out.bytes.assign(bytes);
  return out;
}

}  // namespace pelterra

// The fixed text patterns of the catalogue and of id making, as small
// linear scanners. Each one matches exactly what its regular expression in
// the comment matches (RE2 syntax: `\s` is [\t\n\f\r ], `\d` is [0-9]).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelterra::patterns {

// (?m)^\s*KEY\s*=\s*"([^"]+)" — the first match in `text`, group 1.
// KEY is one of the mods.toml keys (modId, displayName, version, authors).
std::optional<std::string_view> tomlString(std::string_view text, std::string_view key);

// "([a-z0-9_.\-]+:)?([a-z0-9_./\-]+)" — every match, left to right, without
// overlap. `ns` is group 1 without its ":" (hasNs false when group 1 did not
// take part), `path` is group 2.
struct ResourceLocation {
  std::string_view ns;
  bool hasNs = false;
  std::string_view path;
};
std::vector<ResourceLocation> resourceLocations(std::string_view text);
// The same, each match handed to `visit` as it is found, with nothing kept.
void forEachResourceLocation(std::string_view text, const std::function<void(const ResourceLocation&)>& visit);

// [ -~]{5,} — every maximal run of at least five printable ASCII bytes.
std::vector<std::string_view> printableRuns(std::string_view bytes);
// The same, each run handed to `visit` as it is found, with nothing kept.
void forEachPrintableRun(std::string_view bytes, const std::function<void(std::string_view)>& visit);

// ^s\d\d_ — a scene model id.
bool isSceneId(std::string_view id);

// The name-pattern filter: `text` lower-cased (Unicode), then every run of
// bytes outside [a-z0-9_.\-] replaced by one "_".
std::string nameFilter(std::string_view text);

}  // namespace pelterra::patterns

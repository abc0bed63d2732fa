#include "write/mods_folder.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

#include "files/patterns.h"
#include "files/zip.h"
#include "opening/size_caps.h"
#include "platform/files.h"
#include "platform/unicode.h"
#include "util/json_read.h"
#include "util/paths.h"
#include "util/unix_time.h"
#include "write/rebuild.h"

namespace pelterra {
namespace {

// The text of one metadata entry, or nothing when it is missing, unreadable
// or declares more than the catalogue's metadata cap (nothing is inflated
// then: every jar of the folder passes through here).
std::string entryText(const zip::Reader& archive, std::string_view name) {
  for (const zip::Entry& e : archive.entries()) {
    if (e.name != name) continue;
    if (e.uncompressedSize > kMetadataCap) return {};
    Result<std::string> bytes = archive.read(e);
    return bytes ? std::move(*bytes) : std::string();
  }
  return {};
}

// "modId" of every [[mods]] table; the [[dependencies.*]] tables name other
// mods' ids and are left out.
void tomlModIds(std::string_view toml, std::set<std::string>& ids) {
  std::size_t at = 0;
  while (at < toml.size()) {
    std::size_t end = toml.find('\n', at);
    if (end == std::string_view::npos) end = toml.size();
    std::string_view line = toml.substr(at, end - at);
    at = end + 1;
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line.substr(first).rfind("[[mods]]", 0) != 0) continue;
    // The table runs to the next table header.
    std::size_t tableEnd = at;
    while (tableEnd < toml.size()) {
      std::size_t next = toml.find('\n', tableEnd);
      if (next == std::string_view::npos) next = toml.size();
      std::string_view l = toml.substr(tableEnd, next - tableEnd);
      std::size_t f = l.find_first_not_of(" \t\r");
      if (f != std::string_view::npos && l[f] == '[') break;
      tableEnd = next + 1;
    }
    std::string_view table = toml.substr(at, std::min(tableEnd, toml.size()) - at);
    if (std::optional<std::string_view> id = patterns::tomlString(table, "modId")) ids.emplace(*id);
    at = tableEnd;
  }
}

// The text at `path` (object members) of a JSON document, if it is text.
// Text that is no JSON, or nests too deep, gives nothing: another jar's
// metadata only decides whether it is the same mod.
std::string jsonText(const std::string& text, std::initializer_list<const char*> path) {
  Result<nlohmann::json> read = readJsonLenient(text, "mod metadata");
  if (!read) return {};
  const nlohmann::json* at = &*read;
  for (const char* key : path) {
    if (at->is_discarded() || !at->is_object()) return {};
    auto it = at->find(key);
    if (it == at->end()) return {};
    at = &*it;
  }
  return at->is_string() ? at->get<std::string>() : std::string();
}

bool endsWithJar(const std::string& name) {
  return name.size() > 4 && platform::foldCase(name.substr(name.size() - 4)) == ".jar";
}

std::set<std::string> idsOfFile(const std::string& path) {
  Result<std::string> bytes = platform::readWholeFile(path);
  if (!bytes) return {};
  Result<zip::Reader> archive = zip::Reader::open(std::make_shared<const std::string>(std::move(*bytes)));
  return archive ? declaredModIds(*archive) : std::set<std::string>();
}

}  // namespace

std::set<std::string> declaredModIds(const zip::Reader& archive) {
  std::set<std::string> ids;
  tomlModIds(entryText(archive, "META-INF/mods.toml"), ids);
  tomlModIds(entryText(archive, "META-INF/neoforge.mods.toml"), ids);
  if (std::string id = jsonText(entryText(archive, "fabric.mod.json"), {"id"}); !id.empty()) ids.insert(id);
  if (std::string id = jsonText(entryText(archive, "quilt.mod.json"), {"quilt_loader", "id"}); !id.empty())
    ids.insert(id);
  return ids;
}

Result<std::vector<MovedJar>> moveAsideOtherCopies(const std::string& installed, std::int64_t unixNow) {
  Result<std::string> bytes = platform::readWholeFile(installed);
  if (!bytes) return std::unexpected(bytes.error());
  Result<zip::Reader> archive = zip::Reader::open(std::make_shared<const std::string>(std::move(*bytes)));
  if (!archive) return std::vector<MovedJar>{};
  return moveAsideOtherCopies(installed, declaredModIds(*archive), unixNow);
}

Result<std::vector<MovedJar>> moveAsideOtherCopies(const std::string& installed, const std::set<std::string>& ids,
                                                   std::int64_t unixNow) {
  if (ids.empty()) return std::vector<MovedJar>{};
  const std::filesystem::path target = nativePath(installed);
  const std::filesystem::path targetName = target.filename();
  std::vector<std::filesystem::path> others;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), ec)) {
    std::error_code typeError;
    if (!entry.is_regular_file(typeError) || !endsWithJar(utf8Text(entry.path().filename()))) continue;
    // The target itself, which may not be there yet: a jar already under its
    // name (on a system that ignores letter case, under any case of it) is
    // replaced by the install, not moved aside.
    if (entry.path().filename() == targetName || std::filesystem::equivalent(entry.path(), target, typeError)) continue;
    others.push_back(entry.path());
  }
  std::sort(others.begin(), others.end());

  std::vector<MovedJar> moved;
  for (const std::filesystem::path& other : others) {
    const std::set<std::string> theirs = idsOfFile(utf8Text(other));
    if (std::none_of(theirs.begin(), theirs.end(), [&](const std::string& id) { return ids.contains(id); })) continue;
    // Never rename over an earlier copy moved aside.
    std::filesystem::path aside = other;
    aside += ".disabled";
    for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(aside, ec)); ++n) {
      aside = other;
      aside += n == 1 ? fmt::format(".{}.disabled", backupStamp(unixNow))
                      : fmt::format(".{}-{}.disabled", backupStamp(unixNow), n);
    }
    std::error_code renameError;
    std::filesystem::rename(other, aside, renameError);
    if (renameError) return fail(fmt::format("could not move {} aside: {}", utf8Text(other), renameError.message()));
    moved.push_back({utf8Text(other), utf8Text(aside)});
  }
  return moved;
}

Result<std::vector<MovedJar>> moveAsideOtherCopies(const std::string& installed) {
  return moveAsideOtherCopies(installed, unixNow());
}

}  // namespace pelterra

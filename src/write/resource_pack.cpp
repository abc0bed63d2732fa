#include "write/resource_pack.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "convert/bbdoc.h"
#include "files/patterns.h"
#include "files/zip.h"
#include "opening/jar.h"
#include "opening/png_match.h"
#include "opening/size_caps.h"
#include "platform/files.h"
#include "util/json_read.h"
#include "util/paths.h"
#include "util/safe_path.h"
#include "util/text.h"
#include "write/export.h"

namespace pelterra {
namespace {

using ordered_json = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr std::string_view kPackTooBig = "this pack is too big to read at once";

bool isPng(std::string_view bytes) { return bytes.starts_with("\x89PNG\r\n\x1a\n"); }

// "assets/<ns>/lang/<file>": a language file of the mod or pack.
bool isLangPath(std::string_view path) {
  if (!path.starts_with("assets/")) return false;
  std::size_t ns = path.find('/', 7);
  if (ns == std::string_view::npos || !path.substr(ns).starts_with("/lang/")) return false;
  std::string_view file = path.substr(ns + 6);
  return !file.empty() && file.find('/') == std::string_view::npos &&
         (endsWithNoCase(file, ".json") || endsWithNoCase(file, ".lang"));
}

// The text of a metadata entry, empty when the mod has none or it is over
// the metadata cap (the catalogue has left it out too).
std::string meta(const Jar& jar, std::string_view path) {
  Result<std::string> r = readCapped(jar, path, kMetadataCap);
  return r ? std::move(*r) : std::string();
}

std::string tomlField(const std::string& text, std::string_view key) {
  std::size_t mods = text.find("[[mods]]");
  std::string_view from = std::string_view(text).substr(mods == std::string::npos ? 0 : mods);
  std::optional<std::string_view> v = patterns::tomlString(from, key);
  if (!v) v = patterns::tomlString(text, key);
  return v && !v->starts_with("${") ? std::string(*v) : std::string();
}

// A JSON metadata entry of the mod as an object; an empty object when the
// mod has none or it is no JSON object. Error: nesting too deep, naming it.
Result<nlohmann::json> metaJson(const Jar& jar, std::string_view path) {
  Result<nlohmann::json> doc = readJsonLenient(meta(jar, path), path);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_object()) return nlohmann::json::object();
  return std::move(*doc);
}

// The members of a top-level JSON object in document order, each with its
// text, or none when its value is not a string. Language files are flat, so
// this is all that is read of them: no tree is built.
class StringMembers {
 public:
  using json = nlohmann::json;
  std::vector<std::pair<std::string, std::optional<std::string>>> members;
  bool rootIsObject = false;

  bool null() { return scalar(std::nullopt); }
  bool boolean(bool) { return scalar(std::nullopt); }
  bool number_integer(json::number_integer_t) { return scalar(std::nullopt); }
  bool number_unsigned(json::number_unsigned_t) { return scalar(std::nullopt); }
  bool number_float(json::number_float_t, const json::string_t&) { return scalar(std::nullopt); }
  bool string(json::string_t& v) { return scalar(std::move(v)); }
  bool binary(json::binary_t&) { return false; }
  bool key(json::string_t& k) {
    if (depth_ == 1) key_ = std::move(k);
    return true;
  }
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  bool scalar(std::optional<std::string> v) {
    if (depth_ == 1) members.emplace_back(std::move(key_), std::move(v));
    return true;
  }
  bool open(bool object) {
    if (depth_ == 0) rootIsObject = object;
    if (depth_ == 1) members.emplace_back(std::move(key_), std::nullopt);
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  std::size_t depth_ = 0;
  std::string key_;
};

// A language file's string entries, each key once at its first place with
// its last value, as a decoded object has them; a key whose last value is
// not a string is left out. Text that is no JSON object gives none. Error:
// nesting too deep, naming the file.
Result<std::vector<std::pair<std::string, std::string>>> langStrings(std::string_view text, std::string_view path) {
  StringMembers r;
  if (std::optional<JsonFault> fault = readJsonSax(text, r)) {
    if (fault->tooDeep) return fail(std::string(path) + ": " + fault->what);
    return std::vector<std::pair<std::string, std::string>>{};
  }
  if (!r.rootIsObject) return std::vector<std::pair<std::string, std::string>>{};
  std::vector<std::pair<std::string, std::optional<std::string>>> unique;
  std::unordered_map<std::string_view, std::size_t> at;
  // Reserved whole so that the keys `at` points into never move.
  unique.reserve(r.members.size());
  for (auto& [key, value] : r.members) {
    if (auto it = at.find(key); it != at.end()) {
      unique[it->second].second = std::move(value);
      continue;
    }
    unique.emplace_back(std::move(key), std::move(value));
    at.emplace(unique.back().first, unique.size() - 1);
  }
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& [key, value] : unique)
    if (value) out.emplace_back(std::move(key), std::move(*value));
  return out;
}

std::string jsonText(const nlohmann::json& obj, std::initializer_list<const char*> keys) {
  const nlohmann::json* v = &obj;
  for (const char* k : keys) {
    if (!v->is_object() || !v->contains(k)) return {};
    v = &(*v)[k];
  }
  return v->is_string() ? v->get<std::string>() : std::string();
}

// An icon given as a path, or as sizes → paths (the largest taken).
std::string iconPath(const nlohmann::json& icon) {
  if (icon.is_string()) return icon.get<std::string>();
  if (!icon.is_object()) return {};
  std::string best;
  long bestSize = -1;
  for (const auto& [size, path] : icon.items()) {
    if (!path.is_string()) continue;
    long n = std::strtol(size.c_str(), nullptr, 10);
    if (n > bestSize) bestSize = n, best = path.get<std::string>();
  }
  return best;
}

// The mod's JSON metadata, read once for the pack.
struct ModJson {
  nlohmann::json fabric, quilt;
};

Result<ModJson> modJson(const Jar& jar) {
  Result<nlohmann::json> fabric = metaJson(jar, "fabric.mod.json");
  if (!fabric) return std::unexpected(fabric.error());
  Result<nlohmann::json> quilt = metaJson(jar, "quilt.mod.json");
  if (!quilt) return std::unexpected(quilt.error());
  return ModJson{std::move(*fabric), std::move(*quilt)};
}

// The mod's logo as a PNG, or empty.
std::string modLogo(const Jar& jar, const ModJson& mod) {
  std::vector<std::string> candidates;
  for (std::string_view toml : {"META-INF/neoforge.mods.toml", "META-INF/mods.toml"})
    if (std::string logo = tomlField(meta(jar, toml), "logoFile"); !logo.empty()) candidates.push_back(logo);
  const nlohmann::json& fabric = mod.fabric;
  if (fabric.contains("icon")) candidates.push_back(iconPath(fabric["icon"]));
  const nlohmann::json& quilt = mod.quilt;
  if (quilt.contains("quilt_loader") && quilt["quilt_loader"].is_object() &&
      quilt["quilt_loader"].contains("metadata") && quilt["quilt_loader"]["metadata"].is_object() &&
      quilt["quilt_loader"]["metadata"].contains("icon"))
    candidates.push_back(iconPath(quilt["quilt_loader"]["metadata"]["icon"]));
  for (std::string path : candidates) {
    while (path.starts_with('/')) path.erase(0, 1);
    if (path.empty()) continue;
    if (Result<std::string> bytes = readCapped(jar, path, kTextureCap); bytes && isPng(*bytes)) return *bytes;
  }
  return {};
}

std::string modVersion(const Jar& jar, const ModJson& mod) {
  if (!jar.catalog().Version.empty() && !jar.catalog().Version.starts_with("${")) return jar.catalog().Version;
  if (std::string v = tomlField(meta(jar, "META-INF/neoforge.mods.toml"), "version"); !v.empty()) return v;
  return jsonText(mod.quilt, {"quilt_loader", "version"});
}

std::string modName(const Jar& jar, const nlohmann::json& quilt) {
  if (!jar.catalog().ModName.empty()) return jar.catalog().ModName;
  if (std::string n = tomlField(meta(jar, "META-INF/neoforge.mods.toml"), "displayName"); !n.empty()) return n;
  if (std::string n = jsonText(quilt, {"quilt_loader", "metadata", "name"}); !n.empty()) return n;
  if (!jar.catalog().ModID.empty()) return jar.catalog().ModID;
  return std::string(withoutExtension(jar.FileName));
}

// A language file with only the entries that the renames change, or empty
// text when none changes. JSON keeps the file's order; .lang files keep
// their lines. Error: JSON nesting too deep, naming the file.
Result<std::string> changedLang(const std::string& path, const std::string& text, const Renames& renames, int& keys) {
  auto rename = [&](const std::string& value) {
    Replaced shown = renames.replaceDisplay(renames.replaceTokens(value).text);
    return shown.text;
  };
  if (endsWithNoCase(path, ".lang")) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      start = end == std::string::npos ? text.size() : end + 1;
      std::size_t eq = line.find('=');
      if (eq == std::string::npos || line.starts_with('#')) continue;
      std::string value = line.substr(eq + 1);
      if (std::string renamed = rename(value); renamed != value) {
        out += line.substr(0, eq + 1) + renamed + "\n";
        ++keys;
      }
    }
    return out;
  }
  Result<std::vector<std::pair<std::string, std::string>>> entries = langStrings(text, path);
  if (!entries) return std::unexpected(entries.error());
  ordered_json out = ordered_json::object();
  for (const auto& [key, value] : *entries)
    if (std::string renamed = rename(value); renamed != value) out[key] = std::move(renamed);
  if (out.empty()) return std::string();
  keys += static_cast<int>(out.size());
  return out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// A zipped pack folder: every file under one top folder that holds
// pack.mcmeta. Its files are taken from inside it: the folder's name with
// its "/", or "" when the pack is not wrapped so.
std::string wrappingFolder(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::unordered_set<std::string_view> all(names.begin(), names.end());
  if (all.contains("pack.mcmeta")) return {};
  const std::string& first = *std::min_element(names.begin(), names.end());
  std::size_t slash = first.find('/');
  if (slash == std::string::npos) return {};
  const std::string top = first.substr(0, slash + 1);
  if (!all.contains(top + "pack.mcmeta")) return {};
  for (const std::string& name : names)
    if (!name.starts_with(top)) return {};
  return top;
}

// Reads the files of a pack whose bytes `wanted` asks for, up to the pack
// caps; the others are listed with no bytes. `names` are the files' paths
// in the pack as stored, `read(i)` the bytes of the i-th, `size(i)` its size
// before reading.
Result<FileSet> readWanted(const std::vector<std::string>& names, const std::function<std::uint64_t(std::size_t)>& size,
                           const std::function<Result<std::string>(std::size_t)>& read, const PackFileFilter& wanted) {
  const std::string top = wrappingFolder(names);
  FileSet files;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string path = names[i].substr(top.size());
    if (!(wanted ? wanted(path) : usedPackFile(path))) {
      files.insert_or_assign(std::move(path), std::string());
      continue;
    }
    const std::uint64_t cap = isLangPath(path) ? kLangCap : kPackFileCap;
    if (size(i) > cap) return fail(std::string(kPackTooBig));
    Result<std::string> bytes = read(i);
    if (!bytes) return wrap(names[i], bytes.error());
    if (bytes->size() > cap) return fail(std::string(kPackTooBig));
    total += bytes->size();
    if (total > kPackTotalCap) return fail(std::string(kPackTooBig));
    files.insert_or_assign(std::move(path), std::move(*bytes));
  }
  return files;
}

// The name a display text gives as a rename target: lower case, every run
// of characters other than a-z and 0-9 one "_", no "_" at either end.
std::string nameFromDisplay(std::string_view text) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (gap && !out.empty()) out.push_back('_');
      out.push_back(c);
      gap = false;
    } else {
      gap = true;
    }
  }
  return out;
}

}  // namespace

std::string packModName(const Jar& jar) {
  Result<nlohmann::json> quilt = metaJson(jar, "quilt.mod.json");
  return modName(jar, quilt ? *quilt : nlohmann::json::object());
}

std::string resourcePackFileName(const Jar& jar) { return safeName(packModName(jar) + " reskin") + ".zip"; }

Result<ResourcePack> buildResourcePack(const Jar& jar, const Replacements& replacements, const Renames& renames,
                                       std::int64_t unixNow) {
  if (Status st = renames.validate(); !st) return std::unexpected(st.error());
  Result<Replacements> expanded = expandRepl(jar, replacements);
  if (!expanded) return std::unexpected(expanded.error());

  Result<ModJson> mod = modJson(jar);
  if (!mod) return std::unexpected(mod.error());
  ResourcePack pack;
  pack.modName = modName(jar, mod->quilt);
  FileSet files;
  for (auto& [path, bytes] : *expanded) {
    if (!path.starts_with("assets/") || !isSafeRelativePath(path)) {
      pack.skipped.push_back(path);
      continue;
    }
    files.emplace(path, std::move(bytes));
    ++pack.textures;
  }
  if (!renames.empty()) {
    for (const std::string& path : jar.order) {
      if (!isLangPath(path) || files.contains(path) || !jar.entry(path)) continue;
      // Over the cap the catalogue has not read it either.
      Result<std::string> text = readCapped(jar, path, kLangCap);
      if (!text) continue;
      Result<std::string> changed = changedLang(path, *text, renames, pack.langKeys);
      if (!changed) return std::unexpected(changed.error());
      if (changed->empty()) continue;
      files.emplace(path, std::move(*changed));
      pack.langFiles.push_back(path);
    }
  }
  if (files.empty())
    return fail(
        "nothing to put in a resource pack: no changed texture is under assets/ and no rename changes a translation");

  const MetaReader read = [&jar](std::string_view p) { return readCapped(jar, p, kMetadataCap); };
  pack.format = choosePackFormat(declaredMinecraft(read));
  std::string version = modVersion(jar, *mod);
  std::string description = pack.modName + (version.empty() ? "" : " " + version) + " reskin, made with Pelterra";

  zip::Writer w;
  auto add = [&](const std::string& name, std::string_view bytes) {
    return w.add(zip::freshEntry(name, unixNow), bytes);
  };
  if (Status st = add("pack.mcmeta", packMcmeta(pack.format, description).dump(2) + "\n"); !st)
    return std::unexpected(st.error());
  if (std::string logo = modLogo(jar, *mod); !logo.empty())
    if (Status st = add("pack.png", logo); !st) return std::unexpected(st.error());
  for (const auto& [path, bytes] : files)
    if (Status st = add(path, bytes); !st) return std::unexpected(st.error());
  Result<std::string> zipped = w.finish();
  if (!zipped) return std::unexpected(zipped.error());
  pack.bytes = std::move(*zipped);
  return pack;
}

bool usedPackFile(std::string_view path) {
  return (endsWithNoCase(path, ".png") && path != "pack.png") ||
         (isLangPath(path) && entryLastPart(path) == "en_us.json");
}

PackFileFilter appliedPackFiles(const Jar& jar) {
  return [&jar](std::string_view path) {
    if (isLangPath(path)) return entryLastPart(path) == "en_us.json";
    return endsWithNoCase(path, ".png") && jar.catalog().Textures.contains(std::string(path));
  };
}

Result<FileSet> packFilesFromZip(std::string_view zipBytes, const PackFileFilter& wanted) {
  if (zipBytes.size() > kPackZipCap) return fail(std::string(kPackTooBig));
  zip::ReaderOptions options;
  options.maxEntrySize = kPackFileCap;
  Result<zip::Reader> zr = zip::Reader::open(std::make_shared<const std::string>(zipBytes), options);
  if (!zr) return std::unexpected(zr.error());
  std::vector<const zip::Entry*> kept;
  std::vector<std::string> names;
  for (const zip::Entry& e : zr->entries()) {
    if (e.isDir() || asciiLower(e.name).starts_with("__macosx/") || !isSafeRelativePath(e.name)) continue;
    kept.push_back(&e);
    names.push_back(e.name);
  }
  return readWanted(
      names, [&](std::size_t i) { return kept[i]->uncompressedSize; },
      [&](std::size_t i) { return zr->read(*kept[i]); }, wanted);
}

Result<FileSet> readPackSource(const std::string& path, const PackFileFilter& wanted) {
  std::error_code ec;
  const fs::path root = nativePath(path);
  if (!fs::is_directory(root, ec)) {
    // A zip is read whole; only the files wanted are inflated from it.
    if (std::uint64_t size = fs::file_size(root, ec); !ec && size > kPackZipCap) return fail(std::string(kPackTooBig));
    Result<std::string> bytes = platform::readWholeFile(path);
    if (!bytes) return std::unexpected(bytes.error());
    return packFilesFromZip(*bytes, wanted);
  }
  std::vector<std::string> names;
  std::vector<fs::path> paths;
  std::vector<std::uint64_t> sizes;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  if (ec) return fail("open " + path + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return fail("read " + path + ": " + ec.message());
    const fs::path& p = it->path();
    if (it->is_directory(ec)) {
      if (utf8Text(p.filename()).starts_with(".pelterra")) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(ec)) continue;
    std::string rel = utf8Text(p.lexically_relative(root));
    for (char& c : rel)
      if (c == '\\') c = '/';
    if (!isSafeRelativePath(rel)) continue;
    std::uint64_t size = it->file_size(ec);
    names.push_back(std::move(rel));
    paths.push_back(p);
    sizes.push_back(ec ? 0 : size);
  }
  return readWanted(
      names, [&](std::size_t i) { return sizes[i]; },
      [&](std::size_t i) { return platform::readWholeFile(utf8Text(paths[i])); }, wanted);
}

Result<PackMatch> matchResourcePack(const Jar& jar, const FileSet& pack) {
  PackMatch m;
  const Catalog& cat = jar.catalog();
  for (const auto& [path, bytes] : pack) {
    if (path == "pack.mcmeta" || path == "pack.png") continue;
    if (endsWithNoCase(path, ".png")) {
      if (cat.Textures.contains(path)) {
        Result<std::string> old = readCapped(jar, path, kTextureCap);
        if (old && *old == bytes) ++m.unchanged;
        else m.textures[path] = bytes;
      } else if (jar.holds(path)) {
        m.skipped.push_back(path);
      } else {
        m.unmatched.push_back(path);
      }
      continue;
    }
    if (isLangPath(path)) {
      bool matched = jar.holds(path);
      if (entryLastPart(path) == "en_us.json") {
        // The mod's own names; over the cap the catalogue has not read them either.
        std::map<std::string, std::string> mine;
        if (Result<std::string> own = readCapped(jar, path, kLangCap)) {
          auto strings = langStrings(*own, path);
          if (!strings) return std::unexpected(strings.error());
          for (auto& [key, value] : *strings) mine.insert_or_assign(std::move(key), std::move(value));
        }
        auto strings = langStrings(bytes, path);
        if (!strings) return std::unexpected(strings.error());
        // In key order, as a decoded object lists them: of two keys naming one model the later one counts.
        const std::map<std::string, std::string> theirs(std::make_move_iterator(strings->begin()),
                                                        std::make_move_iterator(strings->end()));
        for (const auto& [key, shown] : theirs) {
          if (!(key.starts_with("entity.") || key.starts_with("item."))) continue;
          for (const ModelInfo& model : cat.Models) {
            if (!model.StoneOf.empty() || !key.ends_with("." + model.ID)) continue;
            matched = true;
            if (auto it = mine.find(key); it != mine.end() && it->second == shown) break;
            std::string name = nameFromDisplay(shown);
            if (isValidName(name) && name != model.ID) m.renames[model.ID] = name;
            break;
          }
        }
      }
      if (!matched) m.unmatched.push_back(path);
      continue;
    }
    if (jar.holds(path)) m.skipped.push_back(path);
    else m.unmatched.push_back(path);
  }
  return m;
}

PngMatch matchLoosePngs(const Jar& jar, const FileSet& files) {
  PngMatch m;
  for (const auto& [path, bytes] : files) {
    if (!endsWithNoCase(path, ".png") || path == "pack.png") continue;
    std::string target = matchPngToTexture(jar.catalog(), path);
    if (target.empty()) m.unmatched.push_back(path);
    else m.textures[target] = bytes;
  }
  return m;
}

}  // namespace pelterra

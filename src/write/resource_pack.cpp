#include "write/resource_pack.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "convert/bbdoc.h"
#include "opening/jar.h"
#include "files/patterns.h"
#include "opening/png_match.h"
#include "files/zip.h"
#include "platform/files.h"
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

// The text of a metadata entry, empty when the mod has none.
std::string meta(const Jar& jar, std::string_view path) {
  Result<std::string> r = jar.Read(path);
  return r ? *r : std::string();
}

std::string tomlField(const std::string& text, std::string_view key) {
  std::size_t mods = text.find("[[mods]]");
  std::string_view from = std::string_view(text).substr(mods == std::string::npos ? 0 : mods);
  std::optional<std::string_view> v = patterns::tomlString(from, key);
  if (!v) v = patterns::tomlString(text, key);
  return v && !v->starts_with("${") ? std::string(*v) : std::string();
}

nlohmann::json parsed(const std::string& text) {
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  return doc.is_object() ? doc : nlohmann::json::object();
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

// The mod's logo as a PNG, or empty.
std::string modLogo(const Jar& jar) {
  std::vector<std::string> candidates;
  for (std::string_view toml : {"META-INF/neoforge.mods.toml", "META-INF/mods.toml"})
    if (std::string logo = tomlField(meta(jar, toml), "logoFile"); !logo.empty()) candidates.push_back(logo);
  nlohmann::json fabric = parsed(meta(jar, "fabric.mod.json"));
  if (fabric.contains("icon")) candidates.push_back(iconPath(fabric["icon"]));
  nlohmann::json quilt = parsed(meta(jar, "quilt.mod.json"));
  if (quilt.contains("quilt_loader") && quilt["quilt_loader"].is_object() &&
      quilt["quilt_loader"].contains("metadata") && quilt["quilt_loader"]["metadata"].is_object() &&
      quilt["quilt_loader"]["metadata"].contains("icon"))
    candidates.push_back(iconPath(quilt["quilt_loader"]["metadata"]["icon"]));
  for (std::string path : candidates) {
    while (path.starts_with('/')) path.erase(0, 1);
    if (path.empty()) continue;
    if (Result<std::string> bytes = jar.Read(path); bytes && isPng(*bytes)) return *bytes;
  }
  return {};
}

std::string modVersion(const Jar& jar) {
  if (!jar.catalog().Version.empty() && !jar.catalog().Version.starts_with("${")) return jar.catalog().Version;
  if (std::string v = tomlField(meta(jar, "META-INF/neoforge.mods.toml"), "version"); !v.empty()) return v;
  return jsonText(parsed(meta(jar, "quilt.mod.json")), {"quilt_loader", "version"});
}

// A language file with only the entries that the renames change, or empty
// text when none changes. JSON keeps the file's order; .lang files keep
// their lines.
std::string changedLang(const std::string& path, const std::string& text, const Renames& renames, int& keys) {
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
  ordered_json doc = ordered_json::parse(text, nullptr, false);
  if (!doc.is_object()) return {};
  ordered_json out = ordered_json::object();
  for (const auto& [key, value] : doc.items()) {
    if (!value.is_string()) continue;
    const std::string v = value.get<std::string>();
    if (std::string renamed = rename(v); renamed != v) out[key] = renamed;
  }
  if (out.empty()) return {};
  keys += static_cast<int>(out.size());
  return out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// A zipped pack folder: every file under one top folder that holds
// pack.mcmeta. The files are taken from inside it.
FileSet unwrapTopFolder(FileSet files) {
  if (files.empty() || files.contains("pack.mcmeta")) return files;
  const std::string& first = files.begin()->first;
  std::size_t slash = first.find('/');
  if (slash == std::string::npos) return files;
  const std::string top = first.substr(0, slash + 1);
  if (!files.contains(top + "pack.mcmeta")) return files;
  for (const auto& [path, bytes] : files)
    if (!path.starts_with(top)) return files;
  FileSet inner;
  for (auto& [path, bytes] : files) inner.emplace(path.substr(top.size()), std::move(bytes));
  return inner;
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
  if (!jar.catalog().ModName.empty()) return jar.catalog().ModName;
  if (std::string n = tomlField(meta(jar, "META-INF/neoforge.mods.toml"), "displayName"); !n.empty()) return n;
  if (std::string n = jsonText(parsed(meta(jar, "quilt.mod.json")), {"quilt_loader", "metadata", "name"}); !n.empty())
    return n;
  if (!jar.catalog().ModID.empty()) return jar.catalog().ModID;
  return std::string(withoutExtension(jar.FileName));
}

std::string resourcePackFileName(const Jar& jar) { return safeName(packModName(jar) + " reskin") + ".zip"; }

Result<ResourcePack> buildResourcePack(const Jar& jar, const Replacements& replacements, const Renames& renames,
                                       std::int64_t unixNow) {
  if (Status st = renames.validate(); !st) return std::unexpected(st.error());
  Result<Replacements> expanded = expandRepl(jar, replacements);
  if (!expanded) return std::unexpected(expanded.error());

  ResourcePack pack;
  pack.modName = packModName(jar);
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
      Result<std::string> text = jar.Read(path);
      if (!text) continue;
      std::string changed = changedLang(path, *text, renames, pack.langKeys);
      if (changed.empty()) continue;
      files.emplace(path, std::move(changed));
      pack.langFiles.push_back(path);
    }
  }
  if (files.empty())
    return fail(
        "nothing to put in a resource pack: no changed texture is under assets/ and no rename changes a translation");

  const MetaReader read = [&jar](std::string_view p) { return jar.Read(p); };
  pack.format = choosePackFormat(declaredMinecraft(read));
  std::string version = modVersion(jar);
  std::string description = pack.modName + (version.empty() ? "" : " " + version) + " reskin, made with Pelterra";

  zip::Writer w;
  auto add = [&](const std::string& name, std::string_view bytes) {
    return w.add(zip::freshEntry(name, unixNow), bytes);
  };
  if (Status st = add("pack.mcmeta", packMcmeta(pack.format, description).dump(2) + "\n"); !st)
    return std::unexpected(st.error());
  if (std::string logo = modLogo(jar); !logo.empty())
    if (Status st = add("pack.png", logo); !st) return std::unexpected(st.error());
  for (const auto& [path, bytes] : files)
    if (Status st = add(path, bytes); !st) return std::unexpected(st.error());
  Result<std::string> zipped = w.finish();
  if (!zipped) return std::unexpected(zipped.error());
  pack.bytes = std::move(*zipped);
  return pack;
}

Result<FileSet> packFilesFromZip(std::string_view zipBytes) {
  const PackLimits limits;
  Result<zip::Reader> zr = zip::Reader::open(std::make_shared<const std::string>(zipBytes));
  if (!zr) return std::unexpected(zr.error());
  FileSet files;
  std::uint64_t total = 0;
  for (const zip::Entry& e : zr->entries()) {
    if (e.isDir() || asciiLower(e.name).starts_with("__macosx/") || !isSafeRelativePath(e.name)) continue;
    if (e.uncompressedSize > limits.maxFile) return fail(std::string(kPackTooBig));
    Result<std::string> bytes = zr->read(e);
    if (!bytes) return wrap(e.name, bytes.error());
    total += bytes->size();
    if (total > limits.maxTotal) return fail(std::string(kPackTooBig));
    files.insert_or_assign(e.name, std::move(*bytes));
  }
  return unwrapTopFolder(std::move(files));
}

Result<FileSet> readPackSource(const std::string& path) {
  std::error_code ec;
  const fs::path root = nativePath(path);
  if (!fs::is_directory(root, ec)) {
    Result<std::string> bytes = platform::readWholeFile(path);
    if (!bytes) return std::unexpected(bytes.error());
    return packFilesFromZip(*bytes);
  }
  const PackLimits limits;
  FileSet files;
  std::uint64_t total = 0;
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
    if (it->file_size(ec) > limits.maxFile) return fail(std::string(kPackTooBig));
    Result<std::string> bytes = platform::readWholeFile(utf8Text(p));
    if (!bytes) return std::unexpected(bytes.error());
    total += bytes->size();
    if (total > limits.maxTotal) return fail(std::string(kPackTooBig));
    files.emplace(std::move(rel), std::move(*bytes));
  }
  return unwrapTopFolder(std::move(files));
}

PackMatch matchResourcePack(const Jar& jar, const FileSet& pack) {
  PackMatch m;
  const Catalog& cat = jar.catalog();
  for (const auto& [path, bytes] : pack) {
    if (path == "pack.mcmeta" || path == "pack.png") continue;
    if (endsWithNoCase(path, ".png")) {
      if (cat.Textures.contains(path)) {
        Result<std::string> old = jar.Read(path);
        if (old && *old == bytes)
          ++m.unchanged;
        else
          m.textures[path] = bytes;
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
        nlohmann::json mine = nlohmann::json::object();
        if (Result<std::string> own = jar.Read(path)) mine = parsed(*own);
        const nlohmann::json theirs = parsed(bytes);
        for (const auto& [key, value] : theirs.items()) {
          if (!value.is_string() || !(key.starts_with("entity.") || key.starts_with("item."))) continue;
          for (const ModelInfo& model : cat.Models) {
            if (!model.StoneOf.empty() || !key.ends_with("." + model.ID)) continue;
            matched = true;
            const std::string shown = value.get<std::string>();
            if (mine.contains(key) && mine[key].is_string() && mine[key].get<std::string>() == shown) break;
            std::string name = nameFromDisplay(shown);
            if (isValidName(name) && name != model.ID) m.renames[model.ID] = name;
            break;
          }
        }
      }
      if (!matched) m.unmatched.push_back(path);
      continue;
    }
    if (jar.holds(path))
      m.skipped.push_back(path);
    else
      m.unmatched.push_back(path);
  }
  return m;
}

PngMatch matchLoosePngs(const Jar& jar, const FileSet& files) {
  PngMatch m;
  for (const auto& [path, bytes] : files) {
    if (!endsWithNoCase(path, ".png") || path == "pack.png") continue;
    std::string target = matchPngToTexture(jar.catalog(), path);
    if (target.empty())
      m.unmatched.push_back(path);
    else
      m.textures[target] = bytes;
  }
  return m;
}

}  // namespace pelterra

#include "convert/bbdoc.h"

#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "convert/bbmodel.h"
#include "files/catalog.h"
#include "files/jar.h"
#include "files/pack.h"
#include "files/size_caps.h"
#include "files/patterns.h"
#include "files/zip.h"
#include "util/base64.h"
#include "util/text.h"

namespace pelterra {
namespace {

constexpr std::string_view kDataUrlPrefix = "data:image/png;base64,";

// The last element of a path that may use "/" or "\" as separators.
std::string_view lastElement(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// A file name without its extension (from its last ".").
std::string_view withoutExtension(std::string_view file) {
  const std::size_t dot = file.rfind('.');
  return dot == std::string_view::npos ? file : file.substr(0, dot);
}

// Puts back every texture member a build changed, also when the build is
// left by an exception, so the kept document never drifts.
class TextureRestore {
 public:
  explicit TextureRestore(Doc* textures) : textures_(textures) {}
  TextureRestore(const TextureRestore&) = delete;
  TextureRestore& operator=(const TextureRestore&) = delete;
  ~TextureRestore() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      Doc* texture = textures_->at(it->index);
      if (Doc* value = texture ? texture->find(it->key) : nullptr) *value = std::move(it->value);
    }
  }

  // Replaces an existing member of texture `index`, remembering the old
  // value. A missing member is left missing: a build never adds keys.
  bool replace(std::size_t index, std::string_view key, Doc value) {
    Doc* texture = textures_->at(index);
    Doc* member = texture ? texture->find(key) : nullptr;
    if (!member) return false;
    saved_.push_back({index, key, std::move(*member)});
    *member = std::move(value);
    return true;
  }

 private:
  struct Saved {
    std::size_t index;
    std::string_view key;  // always a string literal
    Doc value;
  };
  Doc* textures_;
  std::vector<Saved> saved_;
};

Result<bbBuilt> buildDocument(bbDoc& doc, const Replacements& repl) {
  Doc* textures = doc.raw.find("textures");
  if (!textures || !textures->isArray()) return bbBuilt{writeDoc(doc.raw), 0};
  const std::size_t count = textures->size();

  // Texture index → its new image. texPaths holds one path per index.
  std::map<std::size_t, const std::string*> fresh;
  for (const auto& [path, index] : doc.texPaths) {
    if (index >= count) continue;
    if (auto r = repl.find(path); r != repl.end()) fresh[index] = &r->second;
  }

  bbBuilt out;
  TextureRestore restore(textures);
  for (std::size_t i = 0; i < count; ++i) {
    const Doc* texture = textures->at(i);
    if (!texture->isObject()) continue;
    if (auto f = fresh.find(i); f != fresh.end()) {
      const std::string& png = *f->second;
      std::string url;
      url.reserve(kDataUrlPrefix.size() + (png.size() + 2) / 3 * 4);
      url += kDataUrlPrefix;
      url += base64Encode(png);
      if (!restore.replace(i, "source", Doc::string(std::move(url)))) continue;
      ++out.replaced;
      // Bytes without a readable header keep the size the document had.
      if (Result<PngSize> size = decodePNGSize(png)) {
        restore.replace(i, "width", Doc::number(size->width));
        restore.replace(i, "height", Doc::number(size->height));
      }
    } else if (i < doc.origSrc.size()) {
      // Only a text source has an original to go back to; a source that was
      // missing or of another type is left as it is.
      const Doc* source = texture->find("source");
      if (source && source->isString() && source->str() != doc.origSrc[i])
        restore.replace(i, "source", Doc::string(doc.origSrc[i]));
    }
  }
  out.bytes = writeDoc(doc.raw);
  return out;
}

// Adds one deflated entry to the synthetic archive of a standalone document.
Status addEntry(zip::Writer& w, const std::string& name, std::string_view data) {
  zip::FileHeader h;
  h.name = name;
  h.method = zip::kDeflate;
  return w.add(h, data);
}

}  // namespace

Result<bbBuilt> bbDoc::build(const Replacements& repl) {
  // Only allocation can throw here; the document is restored on the way out.
  try {
    return buildDocument(*this, repl);
  } catch (const std::exception& e) {
    return fail(std::string("this .bbmodel could not be written: ") + e.what());
  }
}

Result<std::shared_ptr<const Jar>> OpenBBModel(const std::string& name, std::string bytes) {
  const std::string base(lastElement(name));
  const std::string display(withoutExtension(base));
  std::string id = patterns::nameFilter(display);
  if (id.empty()) id = "model";

  Result<BbResult> conv = convertBBModel(
      bytes, [](std::string_view file) { return "assets/bbmodel/textures/qon/" + std::string(file); },
      [](std::string_view file) { return std::string(file); });
  if (!conv) return std::unexpected(conv.error());

  // A small mod-like archive, so that the jar opener and the catalogue treat
  // the document like any other opened file.
  std::string toml = "modLoader=\"blockbench\"\n[[mods]]\nmodId=\"bbmodel\"\nversion=\"bbmodel\"\ndisplayName=\"";
  for (char c : display)
    if (c != '"') toml += c;
  toml += "\"\n";
  zip::Writer w;
  for (const auto& [path, png] : conv->pngs)
    if (Status st = addEntry(w, path, png); !st) return std::unexpected(st.error());
  if (Status st = addEntry(w, "assets/bbmodel/qon_models/" + id + ".json", conv->qon); !st)
    return std::unexpected(st.error());
  if (Status st = addEntry(w, "META-INF/mods.toml", toml); !st) return std::unexpected(st.error());
  Result<std::string> archive = w.finish();
  if (!archive) return std::unexpected(archive.error());

  Result<std::shared_ptr<Jar>> opened = buildJarRecord(base, SharedBytes::of(std::move(*archive)));
  if (!opened) return std::unexpected(opened.error());
  Jar& jar = **opened;
  jar.BB = std::move(conv->doc);
  // The reader keeps its own hold on the archive; Raw is what gets saved.
  jar.Raw = SharedBytes::of(std::move(bytes));
  Catalog& c = jar.Catalog;
  c.Kind = "bbmodel";
  c.SizeBytes = static_cast<std::int64_t>(jar.Raw.size());
  c.Version.clear();
  if (conv->skipped > 0)
    c.Warning =
        std::to_string(conv->skipped) + " texture(s) are stored outside this .bbmodel and cannot be changed here";
  for (ModelInfo& m : c.Models) {
    m.Display = display;
    if (conv->humanoid) {
      m.Humanoid = true;
      m.Category = "character";
    }
  }
  return std::shared_ptr<const Jar>(std::move(*opened));
}

Result<bbBuilt> buildKept(const Jar& jar, bbDoc& doc, const Replacements& repl) {
  std::unique_lock lock(jar.mu);
  return doc.build(repl);
}

Result<bbBuilt> BuildBBModel(const Jar& jar, const Replacements& repl) {
  if (!jar.BB) return fail("not a .bbmodel");
  return buildKept(jar, *jar.BB, repl);
}

void loadInnerBBModels(Jar& jar) {
  // Entries filed on the way (the converted textures) are not candidates.
  const std::vector<std::string> snapshot = jar.order;
  // A name listed twice (a duplicate zip entry, a virtual entry over a zip
  // entry) is one file: converting it twice would show it twice and let two
  // rebuilds race for the same entry on save.
  std::set<std::string_view> seen;
  for (const std::string& path : snapshot) {
    if (!path.starts_with("assets/") || !endsWithNoCase(path, ".bbmodel")) continue;
    const std::size_t nsEnd = path.find('/', 7);
    if (nsEnd == std::string::npos) continue;  // fewer than three parts
    if (!seen.insert(path).second) continue;
    const std::string ns = path.substr(7, nsEnd - 7);
    const std::string base(withoutExtension(lastElement(path)));
    std::string model = patterns::nameFilter(base);
    if (model.empty()) model = "model";
    while (jar.bbMeta.contains(model)) model += "_";

    Result<std::string> bytes = readCapped(jar, path, kBlockbenchCap);
    if (!bytes) continue;
    const std::string folder = "textures/bbmodel/" + model + "/";
    Result<BbResult> conv = convertBBModel(
        *bytes, [&](std::string_view file) { return "assets/" + ns + "/" + folder + std::string(file); },
        [&](std::string_view file) { return ns + ":" + folder + std::string(file); });
    if (!conv) continue;

    conv->doc->entry = path;
    for (auto& [texPath, png] : conv->pngs) addVirtual(jar, texPath, std::move(png));
    addVirtual(jar, "assets/" + ns + "/pelterra_bbmodels/" + model + ".json", std::move(conv->qon));
    jar.bbInner.push_back(conv->doc);
    jar.bbMeta[model] = bbInnerMeta{base, conv->humanoid, path, std::move(conv->doc)};
  }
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
    std::vector<std::pair<std::string, std::string>> copies;
    for (const auto& [dup, original] : jar.pack->dupOf)
      if (auto it = out.find(original); it != out.end()) copies.emplace_back(dup, it->second);
    for (auto& [dup, bytes] : copies) out[dup] = std::move(bytes);
  }
  return out;
}

}  // namespace pelterra

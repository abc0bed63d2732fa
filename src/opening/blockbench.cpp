#include "opening/blockbench.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "convert/bbmodel.h"
#include "files/patterns.h"
#include "files/png.h"
#include "files/zip.h"
#include "opening/size_caps.h"
#include "platform/unicode.h"
#include "util/parallel.h"
#include "util/paths.h"
#include "util/text.h"

namespace pelterra {
namespace {

// The textures a mod jar's game draws (its archive's assets/<ns>/textures/
// PNGs), for finding the textures of a Blockbench project inside the jar
// among them.
class AssetTextures {
 public:
  explicit AssetTextures(const Jar& jar) : jar_(jar) {
    for (const zip::Entry& e : jar.archive().entries()) {
      const std::string& p = e.name;
      if (!isAssetTexture(p) || !jar.files.contains(p)) continue;
      std::vector<std::string>& same = byName_[platform::lowerCase(entryLastPart(p))];
      if (std::find(same.begin(), same.end(), p) == same.end()) same.push_back(p);
    }
    for (auto& [name, paths] : byName_) std::sort(paths.begin(), paths.end());
  }

  // The asset texture that texture `t` of the project at `entry` (in
  // namespace `ns`) stands for, the first rule that finds one deciding: the
  // path it was saved at (from its part "assets" on, or its relative path
  // from the project's folder), then its file name (in the project's
  // namespace first, then the first in path order), then the picture of its
  // embedded image (Blockbench encodes images anew, so their bytes differ
  // from the file's; the first in path order).
  std::optional<std::string> find(const BbTextureInfo& t, std::string_view entry, std::string_view ns) {
    for (std::string_view saved : {t.relativePath, t.path}) {
      if (saved.empty()) continue;
      std::string path(saved);
      std::replace(path.begin(), path.end(), '\\', '/');
      if (std::optional<std::string> p = fromAssetsPart(path)) return p;
      if (std::optional<std::string> p = relativeTo(entryFolder(entry), path)) return p;
    }
    for (std::string_view named : {lastPartOfAnyPath(t.path), t.name}) {
      if (named.empty()) continue;
      std::string name = platform::lowerCase(named);
      if (!name.ends_with(".png")) name += ".png";
      auto same = byName_.find(name);
      if (same == byName_.end()) continue;
      const std::string prefix = "assets/" + std::string(ns) + "/";
      for (const std::string& p : same->second)
        if (p.starts_with(prefix)) return p;
      return same->second.front();
    }
    if (t.png) return samePicture(*t.png);
    return std::nullopt;
  }

 private:
  static bool isAssetTexture(std::string_view p) {
    if (!p.starts_with("assets/") || !endsWithNoCase(p, ".png")) return false;
    // As the catalogue has it: assets/<ns>/textures/…/<name>.png.
    const std::size_t nsEnd = p.find('/', 7);
    if (nsEnd == std::string_view::npos || nsEnd == 7) return false;
    const std::string_view rest = p.substr(nsEnd + 1);
    return rest.starts_with("textures/") && rest.size() > 9;
  }
  bool known(const std::string& p) const { return isAssetTexture(p) && jar_.files.contains(p); }

  // "…/assets/<ns>/textures/…" from its last part "assets" on.
  std::optional<std::string> fromAssetsPart(const std::string& path) const {
    for (std::size_t at = path.rfind("assets/"); at != std::string::npos;
         at = at == 0 ? std::string::npos : path.rfind("assets/", at - 1)) {
      if (at != 0 && path[at - 1] != '/') continue;
      std::string p = path.substr(at);
      if (known(p)) return p;
    }
    return std::nullopt;
  }
  // `relative` from `folder`, with "." and ".." parts taken.
  std::optional<std::string> relativeTo(std::string_view folder, const std::string& relative) const {
    std::vector<std::string> parts;
    auto take = [&](std::string_view text) {
      std::size_t start = 0;
      while (start <= text.size()) {
        std::size_t slash = std::min(text.find('/', start), text.size());
        std::string_view part = text.substr(start, slash - start);
        if (part == "..") {
          if (parts.empty()) return false;
          parts.pop_back();
        } else if (!part.empty() && part != ".") {
          parts.emplace_back(part);
        }
        start = slash + 1;
      }
      return true;
    };
    if (relative.starts_with('/') || !take(folder) || !take(relative)) return std::nullopt;
    std::string p;
    for (const std::string& part : parts) p += (p.empty() ? "" : "/") + part;
    if (known(p)) return p;
    return std::nullopt;
  }

  // The asset texture that shows the same picture as `png`.
  std::optional<std::string> samePicture(const std::string& png) {
    Result<PngPixels> wanted = decodePNGPixels(png, kComparedPixels);
    if (!wanted) return std::nullopt;
    if (!sized_) indexSizes();
    auto same = bySize_.find({wanted->width, wanted->height});
    if (same == bySize_.end()) return std::nullopt;
    for (Candidate& c : same->second) {
      if (!c.decoded) {
        c.decoded = true;
        if (Result<std::string> bytes = readCapped(jar_, c.path, kTextureCap)) {
          if (Result<PngPixels> pixels = decodePNGPixels(*bytes, kComparedPixels)) c.pixels = std::move(*pixels);
        }
      }
      if (samePixels(c.pixels, *wanted)) return c.path;
    }
    return std::nullopt;
  }

  // Every asset texture by its size, read once and only when a picture is
  // looked for.
  void indexSizes() {
    sized_ = true;
    std::vector<std::string> paths;
    for (const auto& [name, same] : byName_) paths.insert(paths.end(), same.begin(), same.end());
    std::sort(paths.begin(), paths.end());
    std::vector<std::optional<PngSize>> sizes(paths.size());
    forEachIndex(paths.size(), [&](std::size_t i) {
      Result<std::string> bytes = readCapped(jar_, paths[i], kTextureCap);
      if (!bytes) return;
      if (Result<PngSize> size = decodePNGSize(*bytes)) sizes[i] = *size;
    });
    for (std::size_t i = 0; i < paths.size(); ++i)
      if (sizes[i] && static_cast<std::uint64_t>(sizes[i]->width) * sizes[i]->height <= kComparedPixels)
        bySize_[{sizes[i]->width, sizes[i]->height}].push_back({paths[i], false, {}});
  }

  // Pictures larger than this are not compared (real design-file textures are far smaller).
  static constexpr std::uint64_t kComparedPixels = 1u << 22;

  struct Candidate {
    std::string path;
    bool decoded = false;  // when first compared
    PngPixels pixels;      // none (0 × 0) when it does not decode
  };

  const Jar& jar_;
  std::map<std::string, std::vector<std::string>> byName_;  // lower-cased file name → paths
  bool sized_ = false;
  std::map<std::pair<int, int>, std::vector<Candidate>> bySize_;  // in path order
};

// About what converting a document and keeping its tree cost: its text,
// and a node for every value (each value but the first follows a "," or
// opens a "[" or "{"; the odd one inside a string only adds to the guess).
std::uint64_t keptDocumentCost(std::string_view text) {
  std::uint64_t values = 1;
  for (char ch : text) values += ch == ',' || ch == '[' || ch == '{';
  return text.size() + 128 * values;
}

}  // namespace

Result<bbBuilt> buildKept(const Jar& jar, bbDoc& doc, const Replacements& repl) {
  std::unique_lock lock(jar.mu);
  return doc.build(repl);
}

Result<bbBuilt> BuildBBModel(const Jar& jar, const Replacements& repl) {
  if (!jar.BB) return fail("not a .bbmodel");
  return buildKept(jar, *jar.BB, repl);
}

void loadInnerBBModels(Jar& jar, OpenBudget* budget) {
  // Entries filed on the way (the converted textures) are not candidates.
  const std::vector<std::string> snapshot = jar.order;
  // In a mod jar a project is its author's design file: where its textures
  // are the game's own, the game's files are what a reskin changes. In a
  // folder or zip of models the projects are the models themselves.
  std::optional<AssetTextures> assets;  // made when the first project is met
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
    const std::string base(withoutExtension(entryLastPart(path)));
    std::string model = patterns::nameFilter(base);
    if (model.empty()) model = "model";
    while (jar.bbMeta.contains(model)) model += "_";

    std::vector<std::string> notes;
    Result<std::string> bytes = readCapped(jar, path, kBlockbenchCap, &notes, budget);
    if (!bytes) {
      // Over its cap it goes quietly, as ever; the open's budget says why.
      if (budget && declaredSize(jar, path) <= kBlockbenchCap)
        for (std::string& note : notes) budget->noteSkipped(std::move(note));
      continue;
    }
    if (budget && !budget->charge(keptDocumentCost(*bytes))) {
      budget->noteSkipped(overBudgetNote(path));
      continue;
    }
    const std::string folder = "textures/bbmodel/" + model + "/";
    TextureLink link;
    if (!jar.pack) {
      if (!assets) assets.emplace(jar);
      link = [&](const BbTextureInfo& t) -> std::optional<LinkedTexture> {
        std::optional<std::string> found = assets->find(t, path, ns);
        if (!found) return std::nullopt;
        // "assets/<ns>/<rest>" as the quad model's "<ns>:<rest>".
        const std::size_t slash = found->find('/', 7);
        std::string ref = found->substr(7, slash - 7) + ":" + found->substr(slash + 1);
        return LinkedTexture{std::move(*found), std::move(ref)};
      };
    }
    Result<BbResult> conv = convertBBModel(
        *bytes, [&](std::string_view file) { return "assets/" + ns + "/" + folder + std::string(file); },
        [&](std::string_view file) { return ns + ":" + folder + std::string(file); }, link);
    if (!conv) continue;

    conv->doc->entry = path;
    for (auto& [texPath, png] : conv->pngs) addVirtual(jar, texPath, std::move(png));
    addVirtual(jar, "assets/" + ns + "/pelterra_bbmodels/" + model + ".json", std::move(conv->qon));
    jar.bbInner.push_back(conv->doc);
    jar.bbMeta[model] = bbInnerMeta{base, conv->humanoid, path, std::move(conv->doc), !jar.pack && conv->linked == 0};
  }
}

}  // namespace pelterra

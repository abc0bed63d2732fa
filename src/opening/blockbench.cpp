#include "opening/blockbench.h"

#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "convert/bbmodel.h"
#include "files/patterns.h"
#include "files/zip.h"
#include "opening/catalog.h"
#include "opening/size_caps.h"
#include "util/text.h"
#include "util/paths.h"

namespace pelterra {
namespace {

// Adds one deflated entry to the synthetic archive of a standalone document.
Status addEntry(zip::Writer& w, const std::string& name, std::string_view data) {
  zip::FileHeader h;
  h.name = name;
  h.method = zip::kDeflate;
  return w.add(h, data);
}

// About what converting a document and keeping its tree cost: its text,
// and a node for every value (each value but the first follows a "," or
// opens a "[" or "{"; the odd one inside a string only adds to the guess).
std::uint64_t keptDocumentCost(std::string_view text) {
  std::uint64_t values = 1;
  for (char ch : text) values += ch == ',' || ch == '[' || ch == '{';
  return text.size() + 128 * values;
}

}  // namespace

Result<std::shared_ptr<const Jar>> OpenBBModel(const std::string& name, std::string bytes) {
  const std::string base(lastPartOfAnyPath(name));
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

void loadInnerBBModels(Jar& jar, OpenBudget* budget) {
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

}  // namespace pelterra

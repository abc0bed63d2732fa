/*
 * Turns a path or a block of bytes into a finished record with its catalogue. A path is looked up
 * on disk first; folders go straight to the model pack opener, and a plain file is read and passed
 * on as bytes. Bytes are sorted by name and content between the document converter, the jar opener
 * and the pack opener. A standalone document is packed into an in-memory zip, built through the
 * same step as a jar, then adjusted while its record is still mutable.
 */
#include "opening/open.h"

#include <filesystem>
#include <system_error>

#include "convert/bbmodel.h"
#include "files/patterns.h"
#include "files/zip.h"
#include "opening/blockbench.h"
#include "opening/budget.h"
#include "opening/catalog_builder.h"
#include "opening/model_pack.h"
#include "platform/files.h"
#include "util/paths.h"
#include "util/text.h"

namespace pelterra {
namespace fs = std::filesystem;

namespace {

// A folder's own name, also for "." or a path ending in a separator.
std::string folderName(const std::string& folder) {
  std::error_code ec;
  fs::path abs = fs::absolute(nativePath(folder), ec);
  if (ec) abs = nativePath(folder);
  abs = abs.lexically_normal();
  // Normalising "/home/x/." leaves "/home/x/", which has no last name, so one step up gives
  // "/home/x" and the name "x".
  if (!abs.has_filename()) abs = abs.parent_path();
  return utf8Text(abs.filename());
}

std::string systemError(const std::string& path, const std::error_code& ec) { return path + ": " + ec.message(); }

// Adds one deflated entry to the synthetic archive of a standalone document.
Status addEntry(zip::Writer& w, const std::string& name, std::string_view data) {
  zip::FileHeader h;
  h.name = name;
  h.method = zip::kDeflate;
  return w.add(h, data);
}

}  // namespace

void applyInnerBBMeta(Jar& jar) {
  for (ModelInfo& m : jar.Catalog.Models) {
    auto meta = jar.bbMeta.find(m.ID);
    // A matching ID is not enough: the path must also lie under the converted models' folder, so a
    // model from elsewhere in the jar with the same ID keeps its own name and category.
    if (meta == jar.bbMeta.end() || m.Path.find("/pelterra_bbmodels/") == std::string::npos) continue;
    const std::string& base = meta->second.base;
    m.Display = titleCase(base);
    if (m.ID.starts_with("scene_")) {
      m.Category = "scene";
      std::string_view rest = base;
      if (rest.starts_with("scene_")) rest.remove_prefix(6);
      m.Display = "Scene \u00b7 " + titleCase(rest);
    } else if (meta->second.humanoid) {
      m.Humanoid = true;
      m.Category = "character";
    }
    // Runs after both branches, so it replaces "scene" or "character", while a humanoid flag set
    // above stays.
    if (meta->second.design) m.Category = "bbmodel";
  }
  sortModels(jar.Catalog);
}

Result<std::shared_ptr<Jar>> buildJarRecord(std::string name, SharedBytes bytes) {
  auto jar = std::make_shared<Jar>();
  jar->FileName = std::move(name);
  if (Status st = jar->loadZip(std::move(bytes), true); !st)
    return fail("this is not a valid .jar / zip file: " + st.error().text);
  OpenBudget budget;
  // One budget serves both steps, so what the inner documents use up is no longer there for the
  // catalogue. The metadata step comes last because it edits the catalogue's models.
  loadInnerBBModels(*jar, &budget);
  jar->Catalog = buildCatalog(*jar, budget);
  applyInnerBBMeta(*jar);
  if (jar->Catalog.Textures.empty()) return fail("no textures (assets/*/textures/*.png) were found in this jar");
  return jar;
}

Result<std::shared_ptr<const Jar>> OpenJar(std::string name, SharedBytes bytes) {
  Result<std::shared_ptr<Jar>> built = buildJarRecord(std::move(name), std::move(bytes));
  if (!built) return std::unexpected(built.error());
  return std::shared_ptr<const Jar>(std::move(*built));
}

Result<std::shared_ptr<const Jar>> OpenJar(std::string name, std::string bytes) {
  return OpenJar(std::move(name), SharedBytes::of(std::move(bytes)));
}

Result<std::shared_ptr<const Jar>> OpenBBModel(const std::string& name, std::string bytes) {
  const std::string base(lastPartOfAnyPath(name));
  const std::string display(withoutExtension(base));
  std::string id = patterns::nameFilter(display);
  // Without this, a name that the filter empties would give an entry called just ".json".
  if (id.empty()) id = "model";

  // `bytes` is not moved here because it becomes the record's Raw below. The first callback puts
  // "skin.png" at "assets/bbmodel/textures/qon/skin.png"; the second leaves the name as it is.
  Result<BbResult> conv = convertBBModel(
      bytes, [](std::string_view file) { return "assets/bbmodel/textures/qon/" + std::string(file); },
      [](std::string_view file) { return std::string(file); });
  if (!conv) return std::unexpected(conv.error());

  // A small mod-like archive, so that the jar opener and the catalogue treat
  // the document like any other opened file.
  std::string toml = "modLoader=\"blockbench\"\n[[mods]]\nmodId=\"bbmodel\"\nversion=\"bbmodel\"\ndisplayName=\"";
  // A quote inside the name would end the TOML string early, so quotes are dropped.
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
  // Only the document is moved out of `conv`; its skipped count and humanoid flag are still read
  // below.
  jar.BB = std::move(conv->doc);
  // The reader keeps its own hold on the archive; Raw is what gets saved.
  jar.Raw = SharedBytes::of(std::move(bytes));
  Catalog& c = jar.Catalog;
  c.Kind = "bbmodel";
  // Counts the document the user opened, not the synthetic archive.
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

Result<std::shared_ptr<const Jar>> openAny(const std::string& name, std::string bytes) {
  if (endsWithNoCase(name, ".bbs.json")) {
    return fail(
        "a model.bbs.json keeps its skins next to it \u2014 use Open (or drop its whole folder) so Pelterra can read "
        "the PNGs too");
  }
  // Has to come before the zip test: a document is not a zip, so it would end up in the jar opener
  // and be reported as a broken one.
  if (isBBModel(name, bytes)) return OpenBBModel(name, std::move(bytes));
  SharedBytes shared = SharedBytes::of(std::move(bytes));
  // The cheap checks come first, so zipLooksLikeMod only sees data of five bytes or more that
  // starts with "PK".
  if (shared.size() < 5 || !shared.view.starts_with("PK") || zipLooksLikeMod(shared.view)) {
    return OpenJar(name, shared);
  }
  Result<FileSet> files = filesFromZip(shared.view);
  if (!files) return std::unexpected(files.error());
  // The folder is empty because the pack came from bytes, and the zip itself goes along; packs
  // read from disk pass their folder and no bytes.
  return OpenFolderPack(name, "", std::move(*files), shared);
}

Result<std::shared_ptr<const Jar>> openPathAny(const std::string& path) {
  std::error_code ec;
  fs::file_status st = fs::status(nativePath(path), ec);
  if (ec || !fs::exists(st)) {
    // A missing path can be reported through the status alone, so an error code is filled in to
    // give the message a reason.
    if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return fail(systemError(path, ec));
  }
  if (fs::is_directory(st)) {
    Result<FileSet> files = readPackDir(path, true);
    if (!files) return std::unexpected(files.error());
    return OpenFolderPack(folderName(path), path, std::move(*files), std::nullopt);
  }
  if (endsWithNoCase(path, ".bbs.json")) {
    const std::string folder = nativeFolder(path);
    Result<FileSet> files = readPackDir(folder, false);
    if (!files) return std::unexpected(files.error());
    return OpenFolderPack(folderName(folder), folder, std::move(*files), std::nullopt);
  }
  Result<std::string> bytes = platform::readWholeFile(path);
  if (!bytes) return std::unexpected(bytes.error());
  return openAny(nativeLastPart(path), std::move(*bytes));
}

}  // namespace pelterra

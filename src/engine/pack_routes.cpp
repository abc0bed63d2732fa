#include "engine/pack_routes.h"

#include <filesystem>
#include <system_error>

#include "engine/save.h"
#include "engine/tabs.h"
#include "opening/jar.h"
#include "util/base64.h"
#include "util/paths.h"
#include "util/unix_time.h"
#include "write/resource_pack.h"

namespace pelterra {
namespace {

namespace fs = std::filesystem;
using platform::FileFilter;

nlohmann::ordered_json cancelled() { return nlohmann::ordered_json{{"cancelled", true}}; }

// The game instance's resourcepacks folder: the mods folder's sibling.
std::string packsFolderBeside(const std::string& mods) {
  fs::path p = nativePath(mods).lexically_normal();
  if (p.filename().empty()) p = p.parent_path();
  return utf8Text(p.parent_path() / "resourcepacks");
}

nlohmann::ordered_json listOrNull(const std::vector<std::string>& v) {
  return v.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(v);
}

}  // namespace

Result<ApiValue> savePackMode(App& app, const HttpRequest& req, const OpenTab& tab, const Replacements& replacements,
                              const Renames& renames) {
  const Jar& jar = *tab.file;
  if (jar.kind() == OpenedKind::Blockbench) return fail("a Blockbench model cannot be saved as a resource pack");
  Result<ResourcePack> pack = buildResourcePack(jar, replacements, renames, unixNow());
  if (!pack) return std::unexpected(pack.error());

  platform::Desktop& desktop = *app.desktop;
  std::string mods, filePath;
  {
    std::lock_guard lock(app.mu);
    mods = app.cfg.modsFolder;
    filePath = tab.location();
  }
  const std::string name = resourcePackFileName(jar);
  std::string target, backup;
  if (req.param("pick") == "1") {
    std::string folder = mods.empty() ? utf8Text(nativePath(filePath).parent_path()) : packsFolderBeside(mods);
    platform::DlgRes d = desktop.saveFileDialog("Save resource pack", name,
                                                {FileFilter{"Resource pack (*.zip)", "*.zip"}}, "zip", folder);
    if (!d.ok) return cancelled();
    target = d.path;
    // Only a pack this save would replace by default is copied aside; the
    // dialog has asked about any other file.
  } else {
    mods = modsFolderOrAsk(app, false);
    if (mods.empty()) return cancelled();
    const std::string folder = packsFolderBeside(mods);
    std::error_code ec;
    fs::create_directories(nativePath(folder), ec);
    if (ec) return fail("could not create " + folder + ": " + ec.message());
    target = utf8Text(nativePath(folder) / nativePath(name));
    if (fs::is_regular_file(nativePath(target), ec)) backup = makeBackup(target);
  }
  if (Status st = writeThroughTemp(target, pack->bytes); !st) return std::unexpected(st.error());

  nlohmann::ordered_json reply;
  reply["path"] = target;
  reply["replaced"] = pack->textures;
  reply["backup"] = backup;
  reply["bytes"] = pack->bytes.size();
  reply["pack"] = true;
  reply["langKeys"] = pack->langKeys;
  reply["packFormat"] = pack->format.packFormat;
  reply["minFormat"] = pack->format.minFormat;
  reply["maxFormat"] = pack->format.maxFormat;
  reply["note"] = pack->format.note;
  reply["skipped"] = listOrNull(pack->skipped);
  return reply;
}

Result<ApiValue> apiApplyPack(App& app, const HttpRequest& req, HttpReply&) {
  std::shared_ptr<OpenTab> tab = app.tabOf(req.param("tab"));
  if (!tab) return fail("no mod jar is loaded");
  const Jar& jar = *tab->file;
  Result<FileSet> files = FileSet{};
  std::string name = req.param("name");
  if (!req.body.empty()) {
    files = packFilesFromZip(req.body, appliedPackFiles(jar));
  } else {
    std::string mods;
    {
      std::lock_guard lock(app.mu);
      mods = app.cfg.modsFolder;
    }
    const std::string folder = mods.empty() ? "" : packsFolderBeside(mods);
    platform::DlgRes d =
        req.param("folder") == "1"
            ? app.desktop->pickFolderDialog("Choose a resource pack folder", folder)
            : app.desktop->fileDialog(false, "Choose a resource pack", "",
                                      {FileFilter{"Resource pack (*.zip)", "*.zip"}, FileFilter{"All files", "*.*"}},
                                      "", folder);
    if (!d.ok) return cancelled();
    name = nativeLastPart(d.path);
    files = readPackSource(d.path, appliedPackFiles(jar));
  }
  if (!files) return std::unexpected(files.error());
  Result<PackMatch> matched = matchResourcePack(jar, *files);
  if (!matched) return std::unexpected(matched.error());
  const PackMatch& m = *matched;

  nlohmann::ordered_json textures = nlohmann::ordered_json::object();
  for (const auto& [path, bytes] : m.textures) textures[path] = "data:image/png;base64," + base64Encode(bytes);
  nlohmann::ordered_json renames = nlohmann::ordered_json::object();
  for (const auto& [from, to] : m.renames) renames[from] = to;
  nlohmann::ordered_json reply;
  reply["name"] = name;
  reply["textures"] = std::move(textures);
  reply["unchanged"] = m.unchanged;
  reply["renames"] = std::move(renames);
  reply["unmatched"] = m.unmatched;
  reply["skipped"] = m.skipped;
  return reply;
}

}  // namespace pelterra

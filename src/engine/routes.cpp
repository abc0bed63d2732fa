// The route table and the frame's own small routes.

#include "engine/app.h"
#include "engine/mcskin.h"
#include "engine/pack_routes.h"
#include "engine/path_checks.h"
#include "engine/rename_routes.h"
#include "engine/save.h"
#include "engine/server.h"
#include "engine/tabs.h"
#include "pelterra_version.h"

namespace pelterra {
namespace {

// The lock is held for the whole reply, so the settings and the catalogue belong to the same
// moment. With no current tab, "catalog" is null.
Result<ApiValue> apiInfo(App& app, const HttpRequest&, HttpReply&) {
  std::lock_guard lock(app.mu);
  nlohmann::ordered_json j;
  j["version"] = kVersion;
  j["config"] = toJson(app.cfg);
  j["catalog"] = app.current ? app.current->catalogJson() : nlohmann::ordered_json(nullptr);
  j["native"] = true;
  return j;
}

// Needs no lock or state of its own: callApi stamps the ping before it runs a handler.
Result<ApiValue> apiPing(App&, const HttpRequest&, HttpReply&) { return nlohmann::ordered_json{{"ok", true}}; }

// The lock spans reading, merging and storing, so no change made under it by another request is
// lost in between.
Result<ApiValue> apiConfig(App& app, const HttpRequest& req, HttpReply&) {
  std::lock_guard lock(app.mu);
  // Asked for (GET): the settings as stored, changed by nothing.
  if (req.method == "GET") return toJson(app.cfg);
  Result<Config> decoded = decodeConfigRequest(req.body);
  if (!decoded) return std::unexpected(decoded.error());
  // The page can neither change the recent list nor clear the mods folder.
  decoded->recent = app.cfg.recent;
  if (decoded->modsFolder.empty()) decoded->modsFolder = app.cfg.modsFolder;
  // Checked only when it differs from the stored folder, so a stored folder that has since gone
  // does not block other settings. A failure returns before app.cfg is touched.
  if (decoded->modsFolder != app.cfg.modsFolder)
    if (Status st = checkModsFolder(decoded->modsFolder); !st) return std::unexpected(st.error());
  app.cfg = *decoded;
  app.saveCfg();
  return toJson(app.cfg);
}

}  // namespace

// Connections keep pointers to these entries while handlers run, so the table must stay unchanged
// once built. Being listed makes a path need the token; a body limit of 0 means kDefaultBodyLimit.
const std::vector<Route>& apiRoutes() {
  static const std::vector<Route> routes = {
      {"/api/info", apiInfo},
      {"/api/ping", apiPing},
      {"/api/config", apiConfig, kJsonBodyLimit},
      {"/api/open", apiOpen, std::size_t{1} << 30},
      {"/api/openpath", apiOpenPath},
      {"/api/openfolder", apiOpenFolder},
      {"/api/openbundle", apiOpenBundle, std::size_t{3} << 30},
      {"/api/closetab", apiCloseTab},
      {"/api/file", apiFile},
      {"/api/blockmodel", apiBlockModel},
      {"/api/save", apiSave, kSaveBodyLimit},
      {"/api/export", apiExport, kSaveBodyLimit},
      {"/api/names", apiNames},
      {"/api/renamepreview", apiRenamePreview},
      {"/api/savepng", apiSavePng, kSavePngBodyLimit},
      {"/api/pickpng", apiPickPng},
      {"/api/pickmods", apiPickMods},
      {"/api/reveal", apiReveal},
      {"/api/openurl", apiOpenUrl},
      {"/api/mcskin", apiMcSkin},
      {"/api/applypack", apiApplyPack, kSaveBodyLimit},
  };
  return routes;
}

}  // namespace pelterra

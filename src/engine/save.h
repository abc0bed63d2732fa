// The routes that turn the page's pending edits into files: saving the
// opened file, exporting models, saving one texture as a PNG; and the small
// routes around them: choosing a PNG or the mods folder, showing a file in
// the file manager, opening a web address.
//
// Every route runs on its request's thread; the App's lock is taken only to
// copy or store settings and the recent list, never across a dialog, a build
// or a write.
#pragma once

#include <map>
#include <string>

#include "engine/app.h"
#include "util/result.h"
#include "write/rebuild.h"

namespace pelterra {

// Request bodies of "/api/save" and "/api/export" are read up to this size.
inline constexpr std::size_t kSaveBodyLimit = std::size_t{1} << 30;
// One PNG as base64 text: far above the largest texture a mod ships.
inline constexpr std::size_t kSavePngBodyLimit = std::size_t{64} << 20;

// Image texts (a data URL, whose part after the first "," is used, or bare
// Base64) to bytes. Error: "bad image data for <path>" for the first entry
// that is not Base64.
[[nodiscard]] Result<Replacements> decodeImages(const std::map<std::string, std::string>& texts);

// The mods folder from the settings; when there is none, the stored one is gone
// or not a full path, or `ask` is true, the user chooses one, which is stored.
// Empty when the dialog is cancelled.
std::string modsFolderOrAsk(App& app, bool ask);

// "/api/save": body {"mode", "replacements", "renames"}; query tab, pick.
// Replies "path", "replaced", "backup" and "bytes" (or "folder" for a model
// folder written in place); {"cancelled": true} when a dialog is cancelled.
// A save that wrote the tab's file (not a textures zip, not a folder other
// than the tab's own) refiles the tab with the file as written, and the
// reply's "catalog" is that tab's new catalogue: the replacements and
// renames sent are in it, and later saves build on it.
Result<ApiValue> apiSave(App& app, const HttpRequest& req, HttpReply& res);
// "/api/export": body {"models", "as", "replacements"}; query tab.
Result<ApiValue> apiExport(App& app, const HttpRequest& req, HttpReply& res);
// "/api/savepng": body {"name", "data"}.
Result<ApiValue> apiSavePng(App& app, const HttpRequest& req, HttpReply& res);
// "/api/pickpng": the chosen file as {"name", "data"}.
Result<ApiValue> apiPickPng(App& app, const HttpRequest& req, HttpReply& res);
// "/api/pickmods": stores and replies the chosen "modsFolder".
Result<ApiValue> apiPickMods(App& app, const HttpRequest& req, HttpReply& res);
// "/api/reveal": query p, shown selected in the file manager.
Result<ApiValue> apiReveal(App& app, const HttpRequest& req, HttpReply& res);
// "/api/openurl": query u, opened in the browser when it is an https address.
Result<ApiValue> apiOpenUrl(App& app, const HttpRequest& req, HttpReply& res);

}  // namespace pelterra

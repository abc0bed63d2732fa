// Resource packs through the API: the "pack" mode of "/api/save" (the
// user's replacements and renames as a resource pack beside the game's mods
// folder) and "/api/applypack" (a pack read back onto an opened mod).
//
// Both run on the request's thread; the App's lock is taken only to copy or
// store the mods folder.
#pragma once

#include <memory>

#include "engine/app.h"
#include "rename/renames.h"
#include "util/result.h"
#include "write/rebuild.h"

namespace pelterra {

// "/api/save" with mode "pack", after the request was decoded and its
// replacements checked against the opened file. Writes to
// "<mods folder>/../resourcepacks/<mod name> reskin.zip" (the mods folder
// asked for when none is configured; an existing pack copied aside first),
// or, with query pick=1, where the save dialog says. Replies "path",
// "replaced" (textures written), "backup", "bytes", "pack" true, "langKeys",
// "packFormat", "minFormat", "maxFormat", "note" (why the newest format was
// used, or empty) and "skipped" (replacements outside assets/).
Result<ApiValue> savePackMode(App& app, const HttpRequest& req, const OpenTab& tab, const Replacements& replacements,
                              const Renames& renames);

// "/api/applypack": query tab; the pack as the request body (a zip), or
// with none the open dialog (query folder=1: the folder dialog). Replies
// "name", "textures" (texture path → PNG data URL, only those that differ),
// "unchanged", "renames" (model id → new name), "unmatched" and "skipped"
// (pack files that match nothing, or match an entry that is no texture).
Result<ApiValue> apiApplyPack(App& app, const HttpRequest& req, HttpReply& res);

}  // namespace pelterra

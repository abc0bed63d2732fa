// Tabs of opened files and the routes that open, close and read them
// (the openers themselves are opening/open.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/app.h"
#include "opening/jar.h"
#include "util/result.h"

namespace pelterra {

// Where a file that arrived as bytes probably lives: the first candidate
// folder (recent files' folders, the mods folder, its usual place, the
// home's Downloads and Desktop) holding a file of that name and size.
std::string guessPath(const std::string& name, std::uintmax_t size, const std::vector<std::string>& recent,
                      const std::string& modsFolder);

// Route handlers.
Result<ApiValue> apiOpen(App& app, const HttpRequest& req, HttpReply& res);
Result<ApiValue> apiOpenPath(App& app, const HttpRequest& req, HttpReply& res);
Result<ApiValue> apiOpenFolder(App& app, const HttpRequest& req, HttpReply& res);
Result<ApiValue> apiOpenBundle(App& app, const HttpRequest& req, HttpReply& res);
Result<ApiValue> apiCloseTab(App& app, const HttpRequest& req, HttpReply& res);
Result<ApiValue> apiFile(App& app, const HttpRequest& req, HttpReply& res);
// GET /api/blockmodel?tab=&id=: the block or item model `id` of the tab as
// the preview draws it (JSON); an error when the tab holds no such model.
Result<ApiValue> apiBlockModel(App& app, const HttpRequest& req, HttpReply& res);

}  // namespace pelterra

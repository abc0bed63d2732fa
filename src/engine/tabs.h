// Tabs of opened files and the routes that open, close and read them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/app.h"
#include "files/jar.h"
#include "util/result.h"

namespace pelterra {

// Opens a file given as its bytes: a Blockbench document, a mod jar (also
// anything that is not a zip, so that its reader names the fault) or a zip
// of models. `name` is the file's last name.
[[nodiscard]] Result<std::shared_ptr<const Jar>> openAny(const std::string& name, std::string bytes);

// Opens a path on disk: a folder of models (sub-folders included), the
// folder of a model.bbs.json (that folder only), or any other file by its
// bytes. A path that cannot be looked up or read gives the system's error.
[[nodiscard]] Result<std::shared_ptr<const Jar>> openPathAny(const std::string& path);

// The Minecraft mods folder's usual place.
std::string defaultModsDir();

// Where a file that arrived as bytes probably lives: the first candidate
// folder (recent files' folders, the mods folder, its usual place, the
// home's Downloads and Desktop) holding a file of that name and size.
std::string guessPath(const std::string& name, std::uintmax_t size, const std::vector<std::string>& recent,
                      const std::string& modsFolder);

// Route handlers.
Result<ApiValue> apiOpen(App& app, const httplib::Request& req, httplib::Response& res);
Result<ApiValue> apiOpenPath(App& app, const httplib::Request& req, httplib::Response& res);
Result<ApiValue> apiOpenFolder(App& app, const httplib::Request& req, httplib::Response& res);
Result<ApiValue> apiOpenBundle(App& app, const httplib::Request& req, httplib::Response& res);
Result<ApiValue> apiCloseTab(App& app, const httplib::Request& req, httplib::Response& res);
Result<ApiValue> apiFile(App& app, const httplib::Request& req, httplib::Response& res);

}  // namespace pelterra

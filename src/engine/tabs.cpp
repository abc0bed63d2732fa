#include "engine/tabs.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/server.h"
#include "opening/model_pack.h"
#include "opening/models.h"
#include "opening/open.h"
#include "platform/paths.h"
#include "util/base64.h"
#include "util/json_read.h"
#include "util/paths.h"
#include "util/text.h"

namespace pelterra {
namespace fs = std::filesystem;

namespace {

const std::vector<platform::FileFilter> kOpenFilters = {
    {"Mods and models (*.jar;*.zip;*.bbmodel;*.bbs.json)", "*.jar;*.zip;*.bbmodel;*.bbs.json"},
    {"Mod jars (*.jar)", "*.jar"},
    {"Zip of models (*.zip)", "*.zip"},
    {"Blockbench models (*.bbmodel)", "*.bbmodel"},
    {"BBS models (*.bbs.json)", "*.bbs.json"},
    {"All files", "*.*"},
};

// Files the opened file in a new tab, remembers where it came from when
// that is known, and replies its catalogue.
Result<ApiValue> fileAndReply(App& app, std::shared_ptr<const Jar> jar, const std::string& openedFrom) {
  std::lock_guard lock(app.mu);
  std::shared_ptr<OpenTab> tab = app.addTab(std::move(jar), openedFrom);
  if (!openedFrom.empty()) app.addRecent(openedFrom);
  return tab->catalogJson();
}

nlohmann::ordered_json cancelled() { return nlohmann::ordered_json{{"cancelled", true}}; }

}  // namespace

std::string guessPath(const std::string& name, std::uintmax_t size, const std::vector<std::string>& recent,
                      const std::string& modsFolder) {
  std::vector<std::string> candidates;
  for (const std::string& r : recent) candidates.push_back(utf8Text(nativePath(r).parent_path()));
  candidates.push_back(modsFolder);
  candidates.push_back(platform::defaultModsDir());
  std::string home = platform::homeDir();
  if (!home.empty()) {
    candidates.push_back(utf8Text(nativePath(home) / "Downloads"));
    candidates.push_back(utf8Text(nativePath(home) / "Desktop"));
  }
  std::vector<std::string> tried;
  for (const std::string& dir : candidates) {
    if (dir.empty() || std::find(tried.begin(), tried.end(), dir) != tried.end()) continue;
    tried.push_back(dir);
    fs::path p = nativePath(dir) / nativePath(name);
    std::error_code ec;
    if (fs::is_regular_file(p, ec) && fs::file_size(p, ec) == size && !ec) return utf8Text(p);
  }
  return "";
}

Result<ApiValue> apiOpen(App& app, const HttpRequest& req, HttpReply&) {
  std::string name = req.param("name");
  name = name.empty() ? "mod.jar" : std::string(lastPartOfAnyPath(name));
  // The body becomes the opened file's buffer, not a copy of it.
  std::string bytes = takeBody(req);
  std::size_t received = bytes.size();
  Result<std::shared_ptr<const Jar>> jar = openAny(name, std::move(bytes));
  if (!jar) return std::unexpected(jar.error());

  std::vector<std::string> recent;
  std::string modsFolder;
  {
    std::lock_guard lock(app.mu);
    if (app.cfg.recent) recent = *app.cfg.recent;
    modsFolder = app.cfg.modsFolder;
  }
  return fileAndReply(app, std::move(*jar), guessPath(name, received, recent, modsFolder));
}

Result<ApiValue> apiOpenPath(App& app, const HttpRequest& req, HttpReply&) {
  std::string path = req.param("path");
  if (path.empty()) {
    std::string modsFolder;
    {
      std::lock_guard lock(app.mu);
      modsFolder = app.cfg.modsFolder;
    }
    platform::DlgRes r =
        app.desktop->fileDialog(false, "Open a mod (.jar), a model (.bbmodel / model.bbs.json) or a .zip of models", "",
                                kOpenFilters, "", modsFolder);
    if (!r.ok) return cancelled();
    path = r.path;
  }
  Result<std::shared_ptr<const Jar>> jar = openPathAny(path);
  if (!jar) return std::unexpected(jar.error());
  return fileAndReply(app, std::move(*jar), path);
}

Result<ApiValue> apiOpenFolder(App& app, const HttpRequest&, HttpReply&) {
  platform::DlgRes r =
      app.desktop->pickFolderDialog("Choose a folder of models (e.g. config\\bbs\\assets\\models)", "");
  if (!r.ok) return cancelled();
  Result<std::shared_ptr<const Jar>> jar = openPathAny(r.path);
  if (!jar) return std::unexpected(jar.error());
  return fileAndReply(app, std::move(*jar), r.path);
}

Result<ApiValue> apiOpenBundle(App& app, const HttpRequest& req, HttpReply&) {
  nlohmann::json body;
  {
    // Taken, not copied, and gone once parsed: with the tree's texts and
    // the decoded files it would be a third copy of every dropped file.
    std::string text = takeBody(req);
    if (text.empty()) return fail("unexpected end of JSON input");
    Result<nlohmann::json> parsed = readJson(text, "the dropped files");
    if (!parsed) return std::unexpected(parsed.error());
    body = std::move(*parsed);
  }
  if (!body.is_object()) return fail(std::string("cannot read a bundle from a JSON ") + body.type_name());
  std::string name;
  FileSet files;
  for (auto it = body.begin(); it != body.end(); ++it) {
    std::string key = asciiLower(it.key());
    if (key == "name") {
      if (!it->is_string() && !it->is_null()) return fail("cannot read \"name\": expected string");
      if (it->is_string()) name = it->get<std::string>();
    } else if (key == "files") {
      if (it->is_null()) continue;
      if (!it->is_object()) return fail("cannot read \"files\": expected object");
      for (auto f = it->begin(); f != it->end(); ++f) {
        if (!f->is_string()) return fail("cannot read \"files\": expected string values");
        Result<std::string> bytes = base64Decode(f->get_ref<const std::string&>());
        std::string().swap(f->get_ref<std::string&>());  // its Base64 text is not needed again
        if (!bytes) continue;                            // an entry that does not decode is left out
        std::string path = f.key();
        std::replace(path.begin(), path.end(), '\\', '/');
        path.erase(0, path.find_first_not_of('/'));
        files[path] = std::move(*bytes);
      }
    }
  }
  Result<std::shared_ptr<const Jar>> jar = OpenFolderPack(name, "", std::move(files), std::nullopt);
  if (!jar) return std::unexpected(jar.error());
  return fileAndReply(app, std::move(*jar), "");
}

Result<ApiValue> apiCloseTab(App& app, const HttpRequest& req, HttpReply&) {
  std::shared_ptr<OpenTab> closing;  // released after the lock, once no request uses it
  {
    std::lock_guard lock(app.mu);
    auto it = app.tabs.find(req.param("tab"));
    if (it != app.tabs.end()) {
      closing = it->second;
      if (app.current == closing) app.current.reset();
      app.tabs.erase(it);
    }
  }
  return nlohmann::ordered_json{{"ok", true}};
}

Result<ApiValue> apiFile(App& app, const HttpRequest& req, HttpReply& res) {
  std::shared_ptr<OpenTab> tab = app.tabOf(req.param("tab"));
  if (!tab) return fail("no mod jar is loaded");
  std::string path = req.param("p");
  Result<std::string> bytes = tab->file->Read(path);
  if (!bytes) return std::unexpected(bytes.error());
  std::string type = contentTypeFor(path);
  res.status = 200;
  res.setHeader("Cache-Control", "max-age=3600");
  setBody(res, std::move(*bytes), type.empty() ? "application/octet-stream" : type);
  return ApiValue{};
}

// A block or item model of the tab, resolved for the preview: its parents
// applied and its texture variables followed (opening/models.h).
Result<ApiValue> apiBlockModel(App& app, const HttpRequest& req, HttpReply& res) {
  std::shared_ptr<OpenTab> tab = app.tabOf(req.param("tab"));
  if (!tab) return fail("no mod jar is loaded");
  Result<Doc> doc = resolvedGameModel(*tab->file, req.param("id"));
  if (!doc) return std::unexpected(doc.error());
  res.status = 200;
  res.setHeader("Cache-Control", "max-age=3600");
  setBody(res, writeDoc(*doc), "application/json");
  return ApiValue{};
}

}  // namespace pelterra

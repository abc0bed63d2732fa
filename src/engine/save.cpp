#include "engine/save.h"

#include <filesystem>
#include <system_error>

#include "engine/pack_routes.h"
#include "engine/path_checks.h"
#include "engine/tabs.h"
#include "opening/blockbench.h"
#include "opening/jar.h"
#include "opening/model_pack.h"
#include "opening/open.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/unicode.h"
#include "rename/jar_rename.h"
#include "rename/renames.h"
#include "util/base64.h"
#include "util/json_body.h"
#include "util/paths.h"
#include "util/safe_path.h"
#include "util/text.h"
#include "util/unix_time.h"
#include "write/export.h"
#include "write/mods_folder.h"

namespace pelterra {
namespace {

using json = nlohmann::json;
using TextMap = std::map<std::string, std::string>;
using platform::FileFilter;

struct saveReq {
  std::string Mode;
  TextMap Replacements;
  TextMap Renames;
  std::string Name;
  std::string Data;
};

struct exportReq {
  std::vector<std::string> Models;
  std::string As;
  TextMap Replacements;
};

// Reads the members of a request object into fields by name, matching names
// without regard to ASCII case; null leaves a field as it is.
class Fields {
 public:
  explicit Fields(const json& obj) : obj_(obj) {}

  void text(const char* name, std::string& out) {
    const json* v = find(name);
    if (!v) return;
    if (!v->is_string()) return mismatch(name, "a text", *v);
    out = v->get<std::string>();
  }
  void texts(const char* name, std::vector<std::string>& out) {
    const json* v = find(name);
    if (!v) return;
    if (!v->is_array()) return mismatch(name, "a list of texts", *v);
    out.clear();
    for (const json& e : *v) {
      if (!e.is_string()) return mismatch(name, "a list of texts", e);
      out.push_back(e.get<std::string>());
    }
  }
  void textMap(const char* name, TextMap& out) {
    const json* v = find(name);
    if (!v) return;
    if (!v->is_object()) return mismatch(name, "an object of texts", *v);
    out.clear();
    for (const auto& [key, e] : v->items()) {
      if (!e.is_string()) return mismatch(name, "an object of texts", e);
      out[key] = e.get<std::string>();
    }
  }
  Status status() const { return error_ ? Status(std::unexpected(*error_)) : Status(); }

 private:
  const json* find(const char* name) const {
    if (error_) return nullptr;
    for (const auto& [key, value] : obj_.items())
      if (asciiLower(key) == asciiLower(name)) return value.is_null() ? nullptr : &value;
    return nullptr;
  }
  void mismatch(const char* name, const char* expected, const json& got) {
    error_ = Error{"cannot read " + quote(name) + ": expected " + expected + ", got " + got.type_name()};
  }

  const json& obj_;
  std::optional<Error> error_;
};

Result<saveReq> decodeSaveReq(std::string_view body) {
  Result<json> obj = parseJsonObject(body, "the request");
  if (!obj) return std::unexpected(obj.error());
  saveReq r;
  Fields f(*obj);
  f.text("mode", r.Mode);
  f.textMap("replacements", r.Replacements);
  f.textMap("renames", r.Renames);
  f.text("name", r.Name);
  f.text("data", r.Data);
  if (Status st = f.status(); !st) return std::unexpected(st.error());
  return r;
}

Result<exportReq> decodeExportReq(std::string_view body) {
  Result<json> obj = parseJsonObject(body, "the request");
  if (!obj) return std::unexpected(obj.error());
  exportReq r;
  Fields f(*obj);
  f.texts("models", r.Models);
  f.text("as", r.As);
  f.textMap("replacements", r.Replacements);
  if (Status st = f.status(); !st) return std::unexpected(st.error());
  return r;
}

nlohmann::ordered_json cancelled() { return nlohmann::ordered_json{{"cancelled", true}}; }

bool fileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(nativePath(path), ec);
}

// A failed write says what it left: the target as it was, and the backup
// copy made before it.
std::string failedWriteText(const std::string& error, const std::string& target, const std::string& backup) {
  std::string text =
      error + " (" + (fileExists(target) ? target + " was left as it was" : "nothing was written to " + target);
  if (!backup.empty()) text += "; its backup copy " + backup + " was kept";
  return text + ")";
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

Result<Replacements> decodeImages(const std::map<std::string, std::string>& texts) {
  Replacements out;
  for (const auto& [path, text] : texts) {
    std::string_view b64 = text;
    if (b64.size() >= 5 && b64.starts_with("data:")) {
      if (std::size_t comma = b64.find(','); comma != std::string_view::npos) b64 = b64.substr(comma + 1);
    }
    Result<std::string> bytes = base64Decode(b64);
    if (!bytes) return fail("bad image data for " + path);
    out.emplace(path, std::move(*bytes));
  }
  return out;
}

namespace {

// What the save-as dialog offers, per kind of opened file. A model folder
// saved as a file is a models zip.
struct SaveAsDialog {
  OpenedKind kind;
  const char* title;
  const char* nameEnding;  // after the suggested base name
  FileFilter filter;
  const char* extension;
};
const SaveAsDialog kSaveAs[] = {
    {OpenedKind::ModJar, "Save reskinned mod", "-reskinned.jar", {"Mod jar (*.jar)", "*.jar"}, "jar"},
    {OpenedKind::Blockbench,
     "Save Blockbench model",
     ".bbmodel",
     {"Blockbench model (*.bbmodel)", "*.bbmodel"},
     "bbmodel"},
    {OpenedKind::ModelsZip, "Save models zip", "-reskinned.zip", {"Zip archive (*.zip)", "*.zip"}, "zip"},
    {OpenedKind::ModelFolder, "Save models zip", "-reskinned.zip", {"Zip archive (*.zip)", "*.zip"}, "zip"},
};

const SaveAsDialog& saveAsDialogFor(OpenedKind kind) {
  for (const SaveAsDialog& d : kSaveAs)
    if (d.kind == kind) return d;
  return kSaveAs[0];
}

// One save request with what it was asked to do and where the tab's file is.
struct SaveJob {
  App& app;
  OpenTab& tab;
  const Jar& jar;
  std::string mode;
  Renames renames;
  bool pickMods = false;   // the request asked to choose the mods folder again
  std::string openedFrom;  // where the file was opened from
  std::string savedTo;     // where the last save wrote
  std::string root;        // a pack's folder
  // Where "overwrite" writes: after a save the page shows the written file.
  std::string current() const {
    if (!savedTo.empty()) return savedTo;
    return jar.kind() == OpenedKind::ModelFolder ? root : openedFrom;
  }
  void remember(const std::string& path) const {
    std::lock_guard lock(app.mu);
    tab.savedTo = path;
  }
  // After a save that wrote the tab's file at `path`: the tab is refiled
  // with the file as written, read back from `reopen`, so that what the page
  // shows (also after a reload) and what a later save builds on is that file,
  // never an older state than the one it overwrites. Gives the refiled tab's
  // catalogue; none when the file cannot be read back (the tab then keeps
  // the record it had, tied to `path`) or the tab is gone.
  std::optional<nlohmann::ordered_json> refile(const std::string& path, const std::string& reopen) const {
    Result<std::shared_ptr<const Jar>> written = openPathAny(reopen);
    std::lock_guard lock(app.mu);
    if (!written) {
      tab.savedTo = path;
      return std::nullopt;
    }
    std::shared_ptr<OpenTab> refiled = app.refileTab(tab, std::move(*written), path);
    if (!refiled) return std::nullopt;
    return refiled->catalogJson();
  }
};

// Where a save writes, and the backup made of what was there.
struct SaveTarget {
  std::string path;
  std::string backup;
  bool intoMods = false;  // a mod jar installed into the mods folder
};

// A model folder (or a dropped bundle) is written back file by file.
Result<ApiValue> saveFolder(const SaveJob& job, const Replacements& replacements) {
  std::string folder = job.current();
  if (job.mode != "overwrite" || folder.empty()) {
    platform::DlgRes d =
        job.app.desktop->pickFolderDialog("Choose where to write the changed skins (same folder layout)", job.root);
    if (!d.ok) return cancelled();
    folder = d.path;
  }
  PackWrite written = writePackChanges(job.jar, replacements, folder);
  if (!written.status) return std::unexpected(written.status.error());
  // The skins written above stay written if the renames fail.
  if (Status st = renameSavedFolder(job.jar, folder, job.renames); !st) return std::unexpected(st.error());
  // Only the changed files go to another folder, so only a folder written in
  // place is the whole of what the tab stands for.
  std::optional<nlohmann::ordered_json> catalog;
  if (!job.root.empty() && folder == job.root)
    catalog = job.refile(folder, fileExists(job.openedFrom) ? job.openedFrom : folder);
  else job.remember(folder);
  nlohmann::ordered_json reply;
  reply["path"] = folder;
  reply["replaced"] = written.written;
  reply["backup"] = written.backupFolder;
  reply["folder"] = true;
  if (catalog) reply["catalog"] = std::move(*catalog);
  return reply;
}

// The bytes a save writes: every texture as a zip ("zip"), the rebuilt
// document of a Blockbench model, or the rebuilt archive; renamed after.
Result<BuiltArchive> buildSaveOutput(const SaveJob& job, const Replacements& replacements) {
  BuiltArchive built;
  if (job.mode == "zip") {
    Result<std::string> zipped = TexturesZip(job.jar, replacements);
    if (!zipped) return std::unexpected(zipped.error());
    built.bytes = ByteChain(std::move(*zipped));
    return built;
  }
  if (job.jar.kind() == OpenedKind::Blockbench) {
    Result<bbBuilt> rebuilt = BuildBBModel(job.jar, replacements);
    if (!rebuilt) return std::unexpected(rebuilt.error());
    built.bytes = ByteChain(std::move(rebuilt->bytes));
    built.replaced = rebuilt->replaced;
  } else {
    Result<BuiltArchive> rebuilt = BuildJar(job.jar, replacements);
    if (!rebuilt) return std::unexpected(rebuilt.error());
    built = std::move(*rebuilt);
  }
  if (!job.renames.empty()) {
    Result<std::string> renamed = applySaveRenames(job.jar, built.bytes.take(), job.renames);
    if (!renamed) return std::unexpected(renamed.error());
    built.bytes = ByteChain(std::move(*renamed));
  }
  return built;
}

// Installing into the mods folder: the opened file's name joined to it.
Result<std::optional<SaveTarget>> modsTarget(const SaveJob& job) {
  const std::string& name = job.jar.fileName();
  // The name is joined to the mods folder as it is, so it must not lead
  // anywhere else.
  if (!isSafeRelativePath(name) || name.find_first_of("/\\") != std::string::npos || name == ".")
    return fail("cannot save " + quote(name) + " into the mods folder: not a plain file name");
  const std::string mods = modsFolderOrAsk(job.app, job.pickMods);
  if (mods.empty()) return std::nullopt;
  SaveTarget target{utf8Text(nativePath(mods) / nativePath(name)), "", true};
  if (fileExists(target.path)) target.backup = makeBackup(target.path);
  return target;
}

// Where a save writes, by mode; nullopt when a dialog is cancelled.
Result<std::optional<SaveTarget>> chooseSaveTarget(const SaveJob& job) {
  platform::Desktop& desktop = *job.app.desktop;
  const std::string base(withoutExtension(job.jar.fileName()));
  const std::string initialFolder = nativeFolder(job.openedFrom);
  if (job.mode == "zip") {
    platform::DlgRes d = desktop.saveFileDialog("Export all textures", base + "-textures.zip",
                                                {FileFilter{"Zip archive (*.zip)", "*.zip"}}, "zip", initialFolder);
    if (!d.ok) return std::nullopt;
    return SaveTarget{d.path, ""};
  }
  // Only mod jars are installed into the mods folder.
  if (job.mode == "mods" && job.jar.kind() == OpenedKind::ModJar) return modsTarget(job);
  if (job.mode == "overwrite") {
    const std::string current = job.current();
    if (current.empty()) return fail("the original location of this jar is unknown \u2014 use Save As");
    return SaveTarget{current, makeBackup(current)};
  }
  const SaveAsDialog& dialog = saveAsDialogFor(job.jar.kind());
  const std::string initialName =
      (job.jar.kind() == OpenedKind::Blockbench ? suggestedBBModelName(base, job.renames) : base) + dialog.nameEnding;
  platform::DlgRes d =
      desktop.saveFileDialog(dialog.title, initialName, {dialog.filter}, dialog.extension, initialFolder);
  if (!d.ok) return std::nullopt;
  SaveTarget target{d.path, ""};
  // The dialog has asked before replacing another file; only the opened
  // file itself is copied aside.
  if (fileExists(target.path) && (platform::foldCase(target.path) == platform::foldCase(job.openedFrom) ||
                                  platform::foldCase(target.path) == platform::foldCase(job.savedTo)))
    target.backup = makeBackup(target.path);
  return target;
}

// Writes the built bytes to the target and, for a saved file (not a
// textures zip), makes it the tab's file and a recent file.
Result<ApiValue> writeSave(const SaveJob& job, const SaveTarget& target, const BuiltArchive& built) {
  // Two jars of one mod id stop the game's loader: older copies go aside
  // before the new jar takes its name, so a save cut short never leaves two
  // enabled. The ids come from the opened file (saves keep its metadata).
  Result<std::vector<MovedJar>> movedAside = std::vector<MovedJar>{};
  std::function<Status()> beforeRename;
  if (target.intoMods)
    beforeRename = [&]() -> Status {
      movedAside = moveAsideOtherCopies(target.path, declaredModIds(job.jar.archive()), unixNow());
      return {};  // a copy that would not move is reported once the new jar is in
    };
  if (Status st = writeThroughTemp(target.path, built.bytes, beforeRename); !st) {
    std::string text = failedWriteText(st.error().text, target.path, target.backup);
    if (movedAside && !movedAside->empty()) {
      text += "; moved aside before the write:";
      for (const MovedJar& m : *movedAside) text += " " + m.from + " \u2192 " + m.to;
    }
    return fail(text);
  }
  if (!movedAside) return fail("installed " + target.path + ", but " + movedAside.error().text);
  std::optional<nlohmann::ordered_json> catalog;
  if (job.mode != "zip") {
    catalog = job.refile(target.path, target.path);
    std::lock_guard lock(job.app.mu);
    job.app.addRecent(target.path);
  }
  nlohmann::ordered_json reply;
  reply["path"] = target.path;
  reply["replaced"] = built.replaced;
  reply["backup"] = target.backup;
  reply["bytes"] = built.bytes.size();
  if (target.intoMods) {
    reply["modsFolder"] = nativeFolder(target.path);
    reply["movedAside"] = nlohmann::ordered_json::array();
    for (const MovedJar& m : *movedAside) reply["movedAside"].push_back({{"from", m.from}, {"to", m.to}});
  }
  if (catalog) reply["catalog"] = std::move(*catalog);
  return reply;
}

}  // namespace

Result<ApiValue> apiSave(App& app, const HttpRequest& req, HttpReply&) {
  Result<saveReq> r = decodeSaveReq(req.body);
  if (!r) return std::unexpected(r.error());
  std::shared_ptr<OpenTab> tab = app.tabOf(req.param("tab"));
  if (!tab) return fail("no mod jar is loaded");
  const Jar& jar = *tab->file;
  Result<Replacements> replacements = decodeImages(r->Replacements);
  if (!replacements) return std::unexpected(replacements.error());
  for (const auto& [path, bytes] : *replacements)
    if (!jar.holds(path)) return fail("unknown entry " + path);

  SaveJob job{app, *tab, jar, r->Mode, Renames(r->Renames)};
  // A resource pack leaves the opened file alone: only its own route writes.
  if (job.mode == "pack") return savePackMode(app, req, *tab, *replacements, job.renames);
  job.pickMods = req.param("pick") == "1";
  {
    std::lock_guard lock(app.mu);
    job.openedFrom = tab->openedFrom;
    job.savedTo = tab->savedTo;
  }
  if (const folderPack* pack = jar.packInfo()) job.root = pack->root;

  if (jar.kind() == OpenedKind::ModelFolder && job.mode != "zip") return saveFolder(job, *replacements);
  Result<BuiltArchive> built = buildSaveOutput(job, *replacements);
  if (!built) return std::unexpected(built.error());
  Result<std::optional<SaveTarget>> target = chooseSaveTarget(job);
  if (!target) return std::unexpected(target.error());
  if (!*target) return cancelled();
  return writeSave(job, **target, *built);
}

Result<ApiValue> apiExport(App& app, const HttpRequest& req, HttpReply&) {
  Result<exportReq> r = decodeExportReq(req.body);
  if (!r) return std::unexpected(r.error());
  std::shared_ptr<OpenTab> tab = app.tabOf(req.param("tab"));
  if (!tab) return fail("no mod jar is loaded");
  if (r->Models.empty()) return fail("select at least one model");
  Result<Replacements> replacements = decodeImages(r->Replacements);
  if (!replacements) return std::unexpected(replacements.error());
  Result<FileSet> files = exportModels(*tab->file, r->Models, *replacements);
  if (!files) return std::unexpected(files.error());
  platform::Desktop& desktop = *app.desktop;
  const int count = static_cast<int>(r->Models.size());

  std::string as = r->As;
  if (as == "file" && files->size() != 1) as = "folder";
  nlohmann::ordered_json reply;
  if (as == "zip") {
    std::string name = "models";
    if (r->Models.size() == 1 && !files->empty()) {
      const std::string& path = files->begin()->first;
      name = path.substr(0, path.find('/'));
      std::string ext(extensionOf(path));
      if (!ext.empty() && name.ends_with("." + ext)) name.resize(name.size() - ext.size() - 1);
    }
    platform::DlgRes d = desktop.saveFileDialog("Export models as zip", safeName(name) + ".zip",
                                                {FileFilter{"Zip archive (*.zip)", "*.zip"}}, "zip", "");
    if (!d.ok) return cancelled();
    Result<std::string> zipped = zipFiles(*files);
    if (!zipped) return std::unexpected(zipped.error());
    if (Status st = writeThroughTemp(d.path, *zipped); !st) return std::unexpected(st.error());
    reply["path"] = d.path;
    reply["count"] = count;
  } else if (as == "file") {
    const auto& [path, bytes] = *files->begin();
    std::string ext(extensionOf(path));
    platform::DlgRes d = desktop.saveFileDialog(
        "Export model", path, {FileFilter{upper(ext) + " file (*." + ext + ")", "*." + ext}}, ext, "");
    if (!d.ok) return cancelled();
    if (Status st = writeThroughTemp(d.path, bytes); !st) return std::unexpected(st.error());
    reply["path"] = d.path;
    reply["count"] = 1;
  } else {
    platform::DlgRes d = desktop.pickFolderDialog("Choose a folder to export the models into", "");
    if (!d.ok) return cancelled();
    if (Status st = writeFilesTo(d.path, *files); !st) return std::unexpected(st.error());
    reply["path"] = d.path;
    reply["count"] = count;
    reply["folder"] = true;
  }
  return reply;
}

Result<ApiValue> apiSavePng(App& app, const HttpRequest& req, HttpReply&) {
  Result<saveReq> r = decodeSaveReq(req.body);
  if (!r) return std::unexpected(r.error());
  Result<Replacements> image = decodeImages({{"x", r->Data}});
  if (!image) return std::unexpected(image.error());
  platform::DlgRes d =
      app.desktop->saveFileDialog("Save texture", r->Name, {FileFilter{"PNG image (*.png)", "*.png"}}, "png", "");
  if (!d.ok) return cancelled();
  if (Status st = writeThroughTemp(d.path, image->at("x")); !st) return std::unexpected(st.error());
  return nlohmann::ordered_json{{"path", d.path}};
}

Result<ApiValue> apiPickPng(App& app, const HttpRequest&, HttpReply&) {
  platform::DlgRes d =
      app.desktop->fileDialog(false, "Choose a new skin / texture", "",
                              {FileFilter{"Images (*.png)", "*.png"}, FileFilter{"All files", "*.*"}}, "", "");
  if (!d.ok) return cancelled();
  Result<std::string> bytes = platform::readWholeFile(d.path);
  if (!bytes) return std::unexpected(bytes.error());
  nlohmann::ordered_json reply;
  reply["name"] = nativeLastPart(d.path);
  reply["data"] = "data:image/png;base64," + base64Encode(*bytes);
  return reply;
}

std::string modsFolderOrAsk(App& app, bool ask) {
  std::string mods;
  {
    std::lock_guard lock(app.mu);
    mods = app.cfg.modsFolder;
  }
  // A mods folder that is gone (or was stored relative) is chosen again.
  if (!ask && !mods.empty() && checkModsFolder(mods)) return mods;
  platform::DlgRes d = app.desktop->pickFolderDialog("Choose your Minecraft mods folder", platform::defaultModsDir());
  if (!d.ok) return {};
  std::lock_guard lock(app.mu);
  app.cfg.modsFolder = d.path;
  app.saveCfg();
  return d.path;
}

Result<ApiValue> apiPickMods(App& app, const HttpRequest&, HttpReply&) {
  platform::DlgRes d = app.desktop->pickFolderDialog("Choose your Minecraft mods folder", platform::defaultModsDir());
  if (!d.ok) return cancelled();
  {
    std::lock_guard lock(app.mu);
    app.cfg.modsFolder = d.path;
    app.saveCfg();
  }
  return nlohmann::ordered_json{{"modsFolder", d.path}};
}

Result<ApiValue> apiReveal(App& app, const HttpRequest& req, HttpReply&) {
  // The path travels as one argument to the file manager, never through a
  // command line, so no quoting in it can run anything.
  std::string path = req.param("p");
  if (path.empty()) return nlohmann::ordered_json{{"ok", true}};
  if (Status st = checkRevealPath(path); !st) return std::unexpected(st.error());
  app.desktop->shellExec("reveal", path, "");
  return nlohmann::ordered_json{{"ok", true}};
}

Result<ApiValue> apiOpenUrl(App& app, const HttpRequest& req, HttpReply&) {
  std::string url = req.param("u");
  if (url.size() >= 8 && url.starts_with("https://")) app.desktop->shellExec("open", url, "");
  return nlohmann::ordered_json{{"ok", true}};
}

}  // namespace pelterra

#include "write/export.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "files/zip.h"
#include "opening/blockbench.h"
#include "opening/jar.h"
#include "opening/model_pack.h"
#include "platform/files.h"
#include "util/paths.h"
#include "util/safe_path.h"
#include "util/text.h"
#include "util/unix_time.h"

namespace pelterra {
namespace {

const ModelInfo* findModel(const Catalog& catalog, const std::string& id) {
  const ModelInfo* found = nullptr;
  for (const ModelInfo& m : catalog.Models)
    if (m.ID == id) found = &m;  // the last of a repeated id
  return found;
}

// A BBS model of a pack: every file directly in the folder of its
// model.bbs.json, skins replaced, under the folder's name (the model's
// display name at the top of the pack).
FileSet bbsFolder(const Jar& jar, const ModelInfo& model, const std::string& source, const Replacements& replacements) {
  FileSet files;
  const std::string_view folder = entryFolder(source);
  const std::string top = folder.empty() ? safeName(model.Display) : safeName(entryLastPart(folder));
  for (const auto& [path, bytes] : jar.packInfo()->files) {
    if (entryFolder(path) != folder) continue;
    auto replaced = replacements.find("assets/bbs/textures/" + path);
    files[top + "/" + safeName(entryLastPart(path))] = replaced != replacements.end() ? replaced->second : bytes;
  }
  return files;
}

// A model of a mod jar: the PNG of each slot that draws something (every
// slot of a geometry model), under the model's display name.
FileSet slotTextures(const Jar& jar, const ModelInfo& model, const Replacements& replacements) {
  FileSet files;
  std::string folder = safeName(model.Display);
  for (const ModelSlot& slot : model.Slots) {
    if (slot.Quads <= 0 && model.Format != "geo") continue;
    std::string bytes;
    if (auto it = replacements.find(slot.Texture); it != replacements.end()) {
      bytes = it->second;
    } else {
      Result<std::string> read = jar.Read(slot.Texture);
      if (!read) continue;  // the slot names no texture of this file
      bytes = std::move(*read);
    }
    files[folder + "/" + safeName(entryLastPart(slot.Texture))] = std::move(bytes);
  }
  return files;
}

}  // namespace

std::string safeName(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    switch (c) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '|':
      case '?':
      case '*':
      case '/':
      case '\\': c = '_'; break;
      default: break;
    }
  }
  out = std::string(trimSpace(out));
  if (out.find_first_not_of('.') == std::string::npos) return "model";
  return out;
}

Result<FileSet> exportModel(const Jar& jar, const std::string& id, const Replacements& replacements) {
  const ModelInfo* model = findModel(jar.catalog(), id);
  if (!model) return fail("unknown model " + id);
  FileSet files;
  const std::string* bbs = jar.bbsSource(id);
  if (bbDoc* doc = jar.document()) {
    // A standalone Blockbench file leaves as its document.
    Result<bbBuilt> built = buildKept(jar, *doc, replacements);
    if (!built) return std::unexpected(built.error());
    files[safeName(withoutExtension(jar.fileName())) + ".bbmodel"] = std::move(built->bytes);
  } else if (const bbInnerMeta* meta = jar.innerModel(id); meta && meta->doc) {
    Result<bbBuilt> built = buildKept(jar, *meta->doc, replacements);
    if (!built) return std::unexpected(built.error());
    // In a pack the document's own file name, not its place in assets/.
    std::string_view name = entryLastPart(meta->entry);
    if (const folderPack* pack = jar.packInfo()) {
      if (auto real = pack->real.find(meta->entry); real != pack->real.end()) name = entryLastPart(real->second);
    }
    files[safeName(name)] = std::move(built->bytes);
  } else if (bbs && !bbs->empty() && jar.isPack()) {
    files = bbsFolder(jar, *model, *bbs, replacements);
  } else {
    files = slotTextures(jar, *model, replacements);
  }
  if (files.empty()) return fail("nothing to export for " + model->Display);
  return files;
}

Result<FileSet> exportModels(const Jar& jar, const std::vector<std::string>& ids, const Replacements& replacements) {
  FileSet merged;
  auto taken = [&merged](const std::string& top) {
    auto it = merged.lower_bound(top);
    if (it == merged.end()) return false;
    // Every key beginning with `top` sorts at or after it; the first of them
    // decides whether `top` itself or `top/…` is there.
    for (; it != merged.end() && it->first.starts_with(top); ++it)
      if (it->first.size() == top.size() || it->first[top.size()] == '/') return true;
    return false;
  };
  for (const std::string& id : ids) {
    Result<FileSet> one = exportModel(jar, id, replacements);
    if (!one) return std::unexpected(one.error());
    std::map<std::string, std::string> finalNames;  // top-level name in this model → name in the merged set
    for (auto& [path, bytes] : *one) {
      std::size_t slash = path.find('/');
      std::string top = path.substr(0, slash);
      auto named = finalNames.find(top);
      if (named == finalNames.end()) {
        std::string name = top;
        if (taken(name)) {
          std::size_t dot = top.rfind('.');
          std::string ext = dot == std::string::npos ? "" : top.substr(dot);
          std::string stem = top.substr(0, top.size() - ext.size());
          for (int k = 2;; ++k) {
            name = fmt::format("{} ({}){}", stem, k, ext);
            if (!taken(name)) break;
          }
        }
        named = finalNames.emplace(top, name).first;
      }
      std::string rest = slash == std::string::npos ? "" : path.substr(slash);
      merged[named->second + rest] = std::move(bytes);
    }
  }
  return merged;
}

Result<std::string> zipFiles(const FileSet& files) { return zipFiles(files, unixNow()); }

Result<std::string> zipFiles(const FileSet& files, std::int64_t unixNow) {
  zip::Writer out;
  for (const auto& [path, bytes] : files)
    if (Status st = out.add(zip::freshEntry(path, unixNow), bytes); !st) return std::unexpected(st.error());
  return out.finish();
}

Status writeFilesTo(const std::string& folder, const FileSet& files) {
  for (const auto& [path, bytes] : files)
    if (!isSafeRelativePath(path)) return fail("unsafe path " + quote(path));
  for (const auto& [path, bytes] : files) {
    std::filesystem::path target = joinRelative(folder, path);
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);  // a failure shows in the write
    // Each file replaced whole: an export over an earlier one never leaves it cut short.
    if (Status st = writeThroughTemp(utf8Text(target), bytes); !st) return st;
  }
  return {};
}

Result<std::string> TexturesZip(const Jar& jar, const Replacements& replacements) {
  return TexturesZip(jar, replacements, unixNow());
}

Result<std::string> TexturesZip(const Jar& jar, const Replacements& replacements, std::int64_t unixNow) {
  zip::Writer out;
  for (const auto& [path, info] : jar.catalog().Textures) {
    std::string bytes;
    if (auto it = replacements.find(path); it != replacements.end()) {
      bytes = it->second;
    } else {
      Result<std::string> read = jar.Read(path);
      if (!read) continue;
      bytes = std::move(*read);
    }
    if (Status st = out.add(zip::freshEntry(path, unixNow), bytes); !st) return std::unexpected(st.error());
  }
  return out.finish();
}

}  // namespace pelterra

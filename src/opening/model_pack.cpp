#include "opening/model_pack.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "convert/bbs.h"
#include "files/patterns.h"
#include "opening/blockbench.h"
#include "opening/budget.h"
#include "opening/catalog_builder.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "util/paths.h"
#include "util/safe_path.h"
#include "util/text.h"

namespace pelterra {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFolderTooBig = "this folder is too big \u2014 open a smaller sub-folder";
constexpr std::string_view kZipTooBig = "this zip is too big to open at once";

bool isModelName(std::string_view lower) { return lower.ends_with(".bbs.json") || lower.ends_with(".bbmodel"); }

// Reads a whole file, or nothing when it cannot be read or turns out to hold
// more than `maxBytes` (it may have grown since its size was taken).
std::optional<std::string> readWholeFile(const fs::path& path, std::uint64_t maxBytes) {
  Result<std::string> bytes = platform::readWholeFile(utf8Text(path), maxBytes);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

class DirReader {
 public:
  DirReader(bool recurse, const PackLimits& limits) : recurse_(recurse), limits_(limits) {}

  Status walk(const fs::path& dir, const std::string& rel);
  Status readRemembered();
  FileSet take() { return std::move(files_); }

 private:
  struct Later {
    std::string path;    // pack-relative
    std::string folder;  // pack-relative folder, "" at the top
    fs::path disk;
  };

  Status add(std::string path, std::string bytes) {
    total_ += bytes.size();
    files_.insert_or_assign(std::move(path), std::move(bytes));
    if (total_ > limits_.maxTotal) return fail(std::string(kFolderTooBig));
    return {};
  }

  bool recurse_;
  const PackLimits& limits_;
  FileSet files_;
  std::set<std::string> modelFolders_;
  std::vector<Later> later_;
  std::uint64_t total_ = 0;
};

Status DirReader::walk(const fs::path& dir, const std::string& rel) {
  struct Item {
    std::string name;
    fs::path path;
    bool isDir;
  };
  std::vector<Item> items;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // Linked folders are not followed: a link back up the tree would never end.
    bool isDir = !it->is_symlink(ec) && it->is_directory(ec);
    items.push_back({utf8Text(it->path().filename()), it->path(), isDir});
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });

  for (const Item& item : items) {
    if (item.isDir) {
      // Backup folders (".pelterra-backup-…") hold old copies of the same models.
      if (!recurse_ || item.name.starts_with(".pelterra")) continue;
      if (Status st = walk(item.path, rel + item.name + "/"); !st) return st;
      continue;
    }
    std::string lower = asciiLower(item.name);
    std::string path = rel + item.name;
    if (isModelName(lower)) {
      std::uintmax_t size = fs::file_size(item.path, ec);
      if (ec || size >= limits_.maxFile) continue;
      std::optional<std::string> bytes = readWholeFile(item.path, limits_.maxFile - 1);
      if (!bytes) continue;
      modelFolders_.insert(rel);
      if (Status st = add(std::move(path), std::move(*bytes)); !st) return st;
    } else if (lower.ends_with(".png") || lower.ends_with(".json")) {
      later_.push_back({std::move(path), rel, item.path});
    }
  }
  return {};
}

// PNG and JSON files are wanted only beside a model, so they are read once
// the whole tree has been seen.
Status DirReader::readRemembered() {
  for (Later& file : later_) {
    if (!modelFolders_.contains(file.folder)) continue;
    std::error_code ec;
    std::uintmax_t size = fs::file_size(file.disk, ec);
    if (ec || size > limits_.maxFile) continue;
    std::optional<std::string> bytes = readWholeFile(file.disk, limits_.maxFile);
    if (!bytes) continue;
    if (Status st = add(std::move(file.path), std::move(*bytes)); !st) return st;
  }
  return {};
}

// Paths with fewer "/" first; equal depth by bytes.
bool packOrder(const std::string& a, const std::string& b) {
  auto depth = [](const std::string& s) { return std::count(s.begin(), s.end(), '/'); };
  auto da = depth(a), db = depth(b);
  return da != db ? da < db : a < b;
}

// A pack's files in pack order, with the PNGs of each folder.
struct PackListing {
  std::vector<std::string> paths;                             // pack order
  std::map<std::string, std::vector<std::string>> pngGroups;  // folder ("" at the top) → its PNGs, in pack order
  std::int64_t totalBytes = 0;

  std::span<const std::string> pngsOf(std::string_view folder) const {
    auto it = pngGroups.find(std::string(folder));
    return it == pngGroups.end() ? std::span<const std::string>() : std::span<const std::string>(it->second);
  }
};

PackListing listPack(const FileSet& files) {
  PackListing out;
  out.paths.reserve(files.size());
  for (const auto& [path, bytes] : files) {
    out.paths.push_back(path);
    out.totalBytes += static_cast<std::int64_t>(bytes.size());
  }
  std::stable_sort(out.paths.begin(), out.paths.end(), packOrder);
  for (const std::string& path : out.paths)
    if (endsWithNoCase(path, ".png")) out.pngGroups[std::string(entryFolder(path))].push_back(path);
  return out;
}

// The models worth showing, and which files repeat another's.
struct Duplicates {
  std::vector<std::string> keptBbs, keptBlockbench;
  std::map<std::string, std::string> dupOf;  // duplicate → its original, models and their skins
  int skipped = 0;                           // duplicate models
};

// Duplicates: the same document, and for a BBS model the same skins beside it.
Duplicates findDuplicates(const FileSet& files, const PackListing& listing) {
  Duplicates out;
  std::map<std::string, platform::Sha1Digest> pngDigests;
  auto pngDigest = [&](const std::string& path) -> const platform::Sha1Digest& {
    auto [it, added] = pngDigests.try_emplace(path);
    if (added) it->second = platform::sha1(files.at(path));
    return it->second;
  };
  std::map<platform::Sha1Digest, std::string> firstWithDigest;
  for (const std::string& path : listing.paths) {
    bool bbs = endsWithNoCase(path, ".bbs.json");
    if (!bbs && !endsWithNoCase(path, ".bbmodel")) continue;
    platform::Sha1 hash;
    hash.update(files.at(path));
    if (bbs)
      for (const std::string& png : listing.pngsOf(entryFolder(path)))
        hash.update(std::span<const std::uint8_t>(pngDigest(png)));
    auto [first, isNew] = firstWithDigest.try_emplace(hash.finish(), path);
    if (isNew) {
      (bbs ? out.keptBbs : out.keptBlockbench).push_back(path);
      continue;
    }
    ++out.skipped;
    const std::string& kept = first->second;
    out.dupOf[path] = kept;
    if (!bbs) continue;
    // The digests matched skin by skin in folder order, so the skin at the
    // same place beside the kept model holds the same bytes. (Pairing by file
    // name would name a file that may not exist, or one with other bytes.)
    std::span<const std::string> mine = listing.pngsOf(entryFolder(path)), theirs = listing.pngsOf(entryFolder(kept));
    for (std::size_t i = 0; i < mine.size() && i < theirs.size(); ++i)
      if (mine[i] != theirs[i]) out.dupOf[mine[i]] = theirs[i];
  }
  return out;
}

// Files the kept models' files as entries of the opened file: the skins
// beside each BBS model and each Blockbench document, under assets/bbs/.
void fileEntries(Jar& jar, folderPack& pack, const PackListing& listing, const Duplicates& dups) {
  std::set<std::string, std::less<>> bbsFolders;
  for (const std::string& path : dups.keptBbs) bbsFolders.emplace(entryFolder(path));
  for (const std::string& path : listing.paths) {
    if (!endsWithNoCase(path, ".png") || !bbsFolders.contains(entryFolder(path))) continue;
    std::string entry = "assets/bbs/textures/" + path;
    addVirtual(jar, entry, pack.files.at(path));
    pack.real[entry] = path;
  }
  for (const std::string& path : dups.keptBlockbench) {
    std::string entry = "assets/bbs/bbmodels/" + path;
    addVirtual(jar, entry, pack.files.at(path));
    pack.real[entry] = path;
  }
}

// What the labels need to know of a converted BBS model.
struct BbsModel {
  std::string name;
  bool humanoid = false;
  std::string folder;  // grouping folder; empty at the top
};

// Converts each kept BBS model to a quad model entry, under an id no
// Blockbench model of the pack has. Models that do not convert are left out.
std::map<std::string, BbsModel> convertBbsModels(Jar& jar, const folderPack& pack, const PackListing& listing,
                                                 std::span<const std::string> keptBbs, const std::string& packName) {
  std::map<std::string, BbsModel> out;  // by id
  std::set<std::string> takenIds;
  for (const auto& [modelName, meta] : jar.bbMeta) takenIds.insert(modelName);
  for (const std::string& path : keptBbs) {
    std::string folder(entryFolder(path));  // "" at the top
    std::string modelName;
    if (folder.empty()) {
      std::string_view file = entryLastPart(path);
      if (file.ends_with(".json")) file.remove_suffix(5);
      if (file.ends_with(".bbs")) file.remove_suffix(4);
      modelName = file == "model" ? packName : std::string(file);
    } else {
      modelName = std::string(entryLastPart(folder));
    }

    std::string folderId = folder;
    for (std::size_t at = 0; (at = folderId.find('/', at)) != std::string::npos; at += 2) folderId.replace(at, 1, "__");
    std::string id = patterns::nameFilter(folderId);
    if (id.empty() || id == "." || id == "_") id = patterns::nameFilter(modelName);
    while (takenIds.contains(id)) id += "_";
    takenIds.insert(id);

    Result<BbsResult> converted = convertBBS(pack.files.at(path), modelName, listing.pngsOf(folder));
    if (!converted) continue;
    addVirtual(jar, "assets/bbs/pelterra_bbs/" + id + ".json", std::move(converted->qon));
    jar.bbsSrc[id] = path;
    out[id] = {modelName, converted->humanoid, std::string(entryFolder(folder))};
  }
  return out;
}

// Names, folders and categories of the pack's models in its catalogue.
void labelModels(Catalog& cat, const Jar& jar, const folderPack& pack,
                 const std::map<std::string, BbsModel>& bbsModels) {
  for (ModelInfo& m : cat.Models) {
    if (auto bbs = bbsModels.find(m.ID); bbs != bbsModels.end() && m.Path.find("/pelterra_bbs/") != std::string::npos) {
      m.Display = bbs->second.name;
      m.Folder = bbs->second.folder;
      m.Category = "bbs";
      m.Humanoid = m.Humanoid || bbs->second.humanoid;
    } else if (auto meta = jar.bbMeta.find(m.ID);
               meta != jar.bbMeta.end() && m.Path.find("/pelterra_bbmodels/") != std::string::npos) {
      m.Display = titleCase(meta->second.base);
      m.Category = "bbmodel";
      auto real = pack.real.find(meta->second.entry);
      m.Folder = real == pack.real.end() ? std::string() : std::string(entryFolder(real->second));
      m.Humanoid = m.Humanoid || meta->second.humanoid;
    }
  }
}

}  // namespace

Result<FileSet> readPackDir(const std::string& root, bool recurse) { return readPackDir(root, recurse, PackLimits{}); }

Result<FileSet> readPackDir(const std::string& root, bool recurse, const PackLimits& limits) {
  DirReader reader(recurse, limits);
  if (Status st = reader.walk(nativePath(root), ""); !st) return std::unexpected(st.error());
  if (Status st = reader.readRemembered(); !st) return std::unexpected(st.error());
  return reader.take();
}

Result<FileSet> filesFromZip(std::string_view zipBytes) { return filesFromZip(zipBytes, PackLimits{}); }

Result<FileSet> filesFromZip(std::string_view zipBytes, const PackLimits& limits) {
  Result<zip::Reader> zr = zip::Reader::open(SharedBytes::borrow(zipBytes));
  if (!zr) return std::unexpected(zr.error());
  FileSet files;
  std::uint64_t total = 0;
  for (const zip::Entry& e : zr->entries()) {
    std::string lower = asciiLower(e.name);
    if (lower.ends_with("/") || lower.starts_with("__macosx/")) continue;
    if (!lower.ends_with(".json") && !lower.ends_with(".bbmodel") && !lower.ends_with(".png")) continue;
    if (e.uncompressedSize > limits.maxFile || !isSafeRelativePath(e.name)) continue;
    Result<std::string> bytes = zr->read(e);
    if (!bytes) continue;
    total += bytes->size();
    files.insert_or_assign(e.name, std::move(*bytes));
    if (total > limits.maxTotal) return fail(std::string(kZipTooBig));
  }
  return files;
}

bool zipLooksLikeMod(std::string_view zipBytes) {
  Result<zip::Reader> zr = zip::Reader::open(SharedBytes::borrow(zipBytes));
  if (!zr) return true;
  int looseModels = 0;
  for (const zip::Entry& e : zr->entries()) {
    std::string lower = asciiLower(e.name);
    if (lower == "meta-inf/mods.toml" || lower == "fabric.mod.json" || lower.ends_with(".class")) return true;
    if (lower.ends_with(".bbs.json") || (lower.ends_with(".bbmodel") && !lower.starts_with("assets/"))) ++looseModels;
  }
  return looseModels == 0;
}

Result<std::shared_ptr<const Jar>> OpenFolderPack(std::string name, std::string root, FileSet files,
                                                  std::optional<SharedBytes> zipBytes) {
  // Bundle keys and zip names come from outside; a path that could reach
  // outside the pack's folder must never be written back.
  std::erase_if(files, [](const auto& file) { return !isSafeRelativePath(file.first); });
  const PackListing listing = listPack(files);
  Duplicates dups = findDuplicates(files, listing);
  if (dups.keptBbs.empty() && dups.keptBlockbench.empty())
    return fail("no model.bbs.json or .bbmodel files were found here");

  auto jar = std::make_shared<Jar>();
  jar->FileName = name;
  Status loaded = zipBytes ? jar->loadZip(*zipBytes, false) : jar->loadZip(SharedBytes::of(zip::emptyArchive()), false);
  if (!loaded) return std::unexpected(loaded.error());
  auto pack = std::make_shared<folderPack>();
  pack->root = std::move(root);
  pack->zip = zipBytes.has_value();
  pack->dupOf = std::move(dups.dupOf);
  pack->files = std::move(files);
  jar->pack = pack;
  fileEntries(*jar, *pack, listing, dups);

  // The Blockbench files are converted first so that a BBS model never gets
  // the id of one: steve.bbs.json beside steve.bbmodel is common, and the
  // page keys models by id.
  OpenBudget budget;
  loadInnerBBModels(*jar, &budget);
  const std::string packName(withoutExtension(name));
  const std::map<std::string, BbsModel> bbsModels = convertBbsModels(*jar, *pack, listing, dups.keptBbs, packName);

  Catalog& cat = jar->Catalog = buildCatalog(*jar, budget);
  cat.Kind = "pack";
  cat.ModName = packName;
  cat.Version.clear();
  cat.Entries = static_cast<std::int64_t>(dups.keptBbs.size() + dups.keptBlockbench.size());
  cat.SizeBytes = listing.totalBytes;
  if (dups.skipped > 0)
    cat.Warning = std::to_string(dups.skipped) + " duplicate model(s) skipped \u2014 each model is shown once";
  labelModels(cat, *jar, *pack, bbsModels);
  sortModels(cat);

  if (cat.Textures.empty()) return fail("no skins were found in these models");
  return std::shared_ptr<const Jar>(std::move(jar));
}

}  // namespace pelterra

/*
 * Connects an opened Jar to the rename code: it builds the views that planning and candidate
 * search read, and picks the rename step that fits each kind of save. Both save steps return early
 * when there are no pairs and validate the pairs before touching anything. Archives then go
 * through applyRenamesToZip, folders on disk through renamePackOnDisk.
 */
#include "rename/jar_rename.h"

#include "opening/model_pack.h"
#include "platform/unicode.h"

namespace pelterra {

namespace {

// The "/"-separated paths of a model pack's files, relative to its top.
Result<std::vector<std::string>> packFilePaths(const Jar& jar) {
  std::vector<std::string> paths;
  const FileSet& files = jar.packInfo()->files;
  paths.reserve(files.size());
  for (const auto& [path, bytes] : files) paths.push_back(path);
  return paths;
}

}  // namespace

Result<RenameSource> renameSourceOf(const Jar& jar) {
  RenameSource source;
  const std::vector<zip::Entry>& entries = jar.archive().entries();
  source.entries.reserve(entries.size());
  for (const zip::Entry& e : entries) source.entries.push_back(e.name);
  // Straight from the archive: a virtual entry of the same name is not what
  // saving writes.
  source.read = [&jar](std::string_view path) { return jar.readStored(path); };
  if (jar.isPack()) {
    auto files = packFilePaths(jar);
    if (!files) return std::unexpected(files.error());
    source.pack = true;
    source.packFiles = std::move(*files);
  }
  return source;
}

CandidateModel candidateModelOf(const Jar& jar, const ModelInfo& model) {
  CandidateModel out{model.ID, {}, std::nullopt};
  out.texturePaths.reserve(model.Slots.size());
  for (const ModelSlot& slot : model.Slots) out.texturePaths.push_back(slot.Texture);
  // A display name set here makes the candidate search take its words in place of the model id, so
  // it is filled only for a pack model that has a BBS source.
  if (jar.isPack() && jar.bbsSource(model.ID)) out.packDisplayName = model.Display;
  return out;
}

Result<std::string> applySaveRenames(const Jar& jar, std::string built, const Renames& renames) {
  if (renames.empty()) return built;
  if (Status st = renames.validate(); !st) return std::unexpected(st.error());
  // Comes after the validation, so bad pairs are reported for a Blockbench document too, although
  // its bytes stay as they are.
  if (jar.kind() == OpenedKind::Blockbench) return built;
  return applyRenamesToZip(std::move(built), jar.isPack() ? renames.withPathsMarker() : renames);
}

Status renameSavedFolder(const Jar& jar, const std::string& folder, const Renames& renames) {
  if (renames.empty()) return {};
  if (Status st = renames.validate(); !st) return st;
  auto files = packFilePaths(jar);
  if (!files) return std::unexpected(files.error());
  return renamePackOnDisk(folder, *files, renames);
}

std::string suggestedBBModelName(std::string_view baseName, const Renames& renames) {
  std::string lower = platform::lowerCase(baseName);
  Replaced renamed = renames.replaceTokens(lower);
  // The comparison is with the lower-cased name, so capitals alone do not count as a change: with
  // wolf to fox, "Wolf" gives "fox" and "Bear" gives "Bear-reskinned".
  if (renamed.text == lower) return std::string(baseName) + "-reskinned";
  return std::move(renamed.text);
}

}  // namespace pelterra

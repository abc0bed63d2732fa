// Renaming applied to opened files: the view of a Jar that rename planning
// reads, and the rename step that saving runs on its output.
//
// Thread safety: the opened file is only read; any number of these calls may
// run at once, for one file as well.
#pragma once

#include <string>
#include <string_view>

#include "opening/jar.h"
#include "rename/plan.h"
#include "rename/renames.h"
#include "util/result.h"

namespace pelterra {

// What rename planning sees of an opened file: its archive entries in
// directory order, read straight from the archive (virtual entries are never
// saved, so they are never renamed either), and for a model folder or zip
// its file paths. The source reads through `jar`, which must outlive it.
// Error: a model pack whose file set cannot be reached yet (see the .cpp).
[[nodiscard]] Result<RenameSource> renameSourceOf(const Jar& jar);

// The catalogue model as candidate search needs it: its id, the texture of
// each slot, and for a BBS model of a pack its display name.
CandidateModel candidateModelOf(const Jar& jar, const ModelInfo& model);

// The rename step of a save whose output is an archive (every mode but
// "zip"; a model folder on disk goes through renameSavedFolder instead).
// `built` is what the build step made of `jar`. With no pairs the bytes come
// back as they are; otherwise the pairs are validated, then:
//   - a standalone Blockbench document: unchanged (the pairs only shape the
//     suggested file name, see suggestedBBModelName);
//   - a models zip: entry paths renamed (the paths marker is added);
//   - a mod jar: paths, text entries and class files renamed.
// Errors: the validation message, applyRenamesToZip's errors.
[[nodiscard]] Result<std::string> applySaveRenames(const Jar& jar, std::string built, const Renames& renames);

// The rename step of a save into a model folder on disk, after the changed
// skins were written into `folder`: validates the pairs, then renames the
// folder's parts that the pack's file paths change. No pairs: nothing.
// Errors: the validation message, renamePackOnDisk's errors.
[[nodiscard]] Status renameSavedFolder(const Jar& jar, const std::string& folder, const Renames& renames);

// The name a save-as of a Blockbench document offers (without extension):
// the lower-cased base name with the renames applied, or, when they change
// nothing, the base name as it is followed by "-reskinned".
std::string suggestedBBModelName(std::string_view baseName, const Renames& renames);

}  // namespace pelterra

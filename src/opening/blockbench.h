// Blockbench documents in opened files: .bbmodel files inside jars and
// packs converted into virtual entries while the record is built, and the
// locked rebuild of a document an opened file keeps (a standalone .bbmodel,
// opened as a small synthetic jar by OpenBBModel in opening/open.h, or an
// inner one).
//
// Thread safety: a kept document is read-only except while it is rebuilt
// (bbDoc::build edits it in place), so every rebuild goes through buildKept,
// which holds the opened file's `mu` for writing. loadInnerBBModels
// touches only a Jar no other thread sees yet.
#pragma once

#include <memory>
#include <string>

#include "convert/bbdoc.h"
#include "opening/budget.h"
#include "opening/jar.h"
#include "util/result.h"

namespace pelterra {

// Rebuilds the standalone document of `jar` under jar.mu.
// Error: "not a .bbmodel" when the opened file has none.
[[nodiscard]] Result<bbBuilt> BuildBBModel(const Jar& jar, const Replacements& repl);

// Rebuilds one kept document of `jar` (its own, or that of an inner model)
// under jar.mu; for exporting a single model and for rebuilding.
[[nodiscard]] Result<bbBuilt> buildKept(const Jar& jar, bbDoc& doc, const Replacements& repl);

// Converts every .bbmodel entry of `jar` under assets/<namespace>/: files
// their textures and quad models as virtual entries and records each
// document in jar.bbInner and jar.bbMeta. Called while the record is built,
// after its entries are known and before its catalogue. Documents that cannot
// be read or converted are skipped; with the open's budget, so are those it
// has no room to read or keep, with a note for the catalogue's warning.
void loadInnerBBModels(Jar& jar, OpenBudget* budget = nullptr);

}  // namespace pelterra

// Building the catalogue of an opened file: one pass over the record's
// entries per kind of file (mod metadata, textures, language files, JSON
// files through the model readers of opening/models.h, class files), then
// the passes over what they found (petrified twins, names and order, kinds
// of texture). The builder is the one writer of a catalogue while it is
// built: the readers only read it, and the builder files each model, with
// its id on the textures it uses. Openers adjust the result (opening/open.h,
// opening/blockbench.h, opening/model_pack.h).
#pragma once

#include "opening/budget.h"
#include "opening/catalog.h"
#include "opening/jar.h"

namespace pelterra {

// Builds the catalogue of an opened file whose entries (zip and virtual)
// are complete. Never fails: entries that cannot be read, and whatever the
// open's budget has no room for, are skipped with a note in the warning.
// Reads entries on several threads at once; `jar` is not changed.
Catalog buildCatalog(const Jar& jar, OpenBudget& budget);
// The same with a budget of its own.
Catalog buildCatalog(const Jar& jar);

}  // namespace pelterra

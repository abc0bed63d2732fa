#include "convert/bbdoc.h"

#include "files/jar.h"

namespace pelterra {

void loadInnerBBModels(Jar&) {
  // FIXME: needs the Blockbench converter (convertBBModel) and the kept
  // document type bbDoc; until they exist no inner .bbmodel is converted and
  // such files are simply not shown as models.
}

}  // namespace pelterra

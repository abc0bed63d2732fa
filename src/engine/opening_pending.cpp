// FIXME: stand-ins until the pack reader (files/pack.cpp) and the Blockbench
// document opener (convert/bbdoc.cpp) land; this file goes when they do.
// Mod jars open fully; the other kinds fail with a clear message.
#include "convert/bbdoc.h"
#include "files/pack.h"

namespace pelterra {

Result<FileSet> readPackDir(const std::string&, bool) {
  return fail("opening folders of models is not available in this build yet");
}
Result<FileSet> filesFromZip(std::string_view) {
  return fail("opening zips of models is not available in this build yet");
}
bool zipLooksLikeMod(std::string_view) { return true; }
Result<std::shared_ptr<Jar>> OpenFolderPack(std::string, std::string, FileSet, std::shared_ptr<const std::string>) {
  return fail("opening model packs is not available in this build yet");
}
Result<std::shared_ptr<Jar>> OpenBBModel(const std::string&, std::string) {
  return fail("opening Blockbench models is not available in this build yet");
}

}  // namespace pelterra

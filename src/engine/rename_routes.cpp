#include "engine/rename_routes.h"

#include "rename/jar_rename.h"

namespace pelterra {

Result<ApiValue> apiNames(App& app, const HttpRequest& req, HttpReply&) {
  std::shared_ptr<OpenTab> tab = app.tabOf(req.param("tab"));
  if (!tab) return fail("no mod jar is loaded");
  const std::shared_ptr<const Jar> jar = tab->file;
  const std::string id = req.param("model");
  const ModelInfo* model = nullptr;
  for (const ModelInfo& m : jar->catalog().Models)
    if (m.ID == id) {
      model = &m;
      break;
    }
  if (!model) return fail("unknown model");
  auto source = renameSourceOf(*jar);
  if (!source) return std::unexpected(source.error());
  return candidatesJson(nameCandidates(*source, candidateModelOf(*jar, *model)));
}

Result<ApiValue> apiRenamePreview(App& app, const HttpRequest& req, HttpReply&) {
  std::shared_ptr<OpenTab> tab = app.tabOf(req.param("tab"));
  if (!tab) return fail("no mod jar is loaded");
  const std::shared_ptr<const Jar> jar = tab->file;
  Renames renames{{req.param("old"), req.param("new")}};
  if (Status st = renames.validate(); !st) return std::unexpected(st.error());
  if (jar->isPack()) renames = renames.withPathsMarker();
  auto source = renameSourceOf(*jar);
  if (!source) return std::unexpected(source.error());
  auto report = previewRename(*source, renames);
  if (!report) return std::unexpected(report.error());
  return reportJson(*report);
}

}  // namespace pelterra

// The rename routes of the API: candidates for a model and the preview of a
// rename, both read-only over the opened file of a tab.
#pragma once

#include "engine/app.h"

namespace pelterra {

// "/api/names": query `model` (a catalogue model id) and `tab`.
// Reply {"candidates": [...] or null}. Errors: "no mod jar is loaded",
// "unknown model".
Result<ApiValue> apiNames(App& app, const HttpRequest& req, HttpReply& res);

// "/api/renamepreview": queries `old`, `new` and `tab`. Reply the rename
// report {"files", "code", "text", "samples"}. Errors: "no mod jar is
// loaded", the validation message, the preview's errors.
Result<ApiValue> apiRenamePreview(App& app, const HttpRequest& req, HttpReply& res);

}  // namespace pelterra

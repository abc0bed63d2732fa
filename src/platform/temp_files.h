// Temporary files beside a file being written: each write gets a name of its
// own, "<target>.<pid>-<random>-<n>.pttmp" (the writing process's identifier,
// a random part of that process, and a counter of its writes), so two saves
// of one file never share one, and the leftovers of an interrupted save are
// cleared by a later save once they are known to be nobody's.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace pelterra::platform {

// Writes `parts` to a fresh temporary file beside `target`, flushes it to
// the disk and renames it over the target, so the target is either replaced
// whole or left as it was. `beforeRename`, when given, runs once the data is
// on the disk and before the rename; its error stops the write (the target
// stays as it was). Stale temporary files beside the target are removed first
// (see removeStaleTemps). On failure the temporary file is removed, and the
// error says when it could not be.
// Errors: "cannot write <target>: the folder <folder> does not exist"; the
// system's ("open …", "write …", "rename …"); beforeRename's.
[[nodiscard]] Status replaceThroughTemp(const std::string& target, std::span<const std::string_view> parts,
                                        const std::function<Status()>& beforeRename = {});

// Removes temporary files of ours beside the target that no writer is using:
// "<target>.<pid>-<random>-<n>.pttmp" whose process is gone, or is this one
// but not writing it, and any of ours ("<target>.pttmp" and
// "<target>.<random>-<n>.pttmp" of earlier versions included) untouched for
// kStaleTempAge. Names are matched whole: the temporary files of
// "<target>.bak" are not the target's. Gives how many were removed.
int removeStaleTemps(const std::string& target);

// How long a temporary file must lie untouched before it counts as stale
// whoever wrote it: a live writer keeps touching its file until the rename.
inline constexpr int kStaleTempAgeSeconds = 60 * 60;

}  // namespace pelterra::platform

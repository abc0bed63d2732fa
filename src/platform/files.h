// Whole-file reads and writes where the system's own calls matter: flushing
// written data to the disk and replacing a file in one step. Paths are UTF-8
// text.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace pelterra::platform {

// Reads a whole file. Error: "open <path>: <reason>" or "read <path>: <reason>".
[[nodiscard]] Result<std::string> readWholeFile(const std::string& path);
// The same, failing with "read <path>: more than <maxBytes> bytes" as soon
// as the file turns out to hold more (it may have grown since its size was
// taken).
[[nodiscard]] Result<std::string> readWholeFile(const std::string& path, std::uint64_t maxBytes);

// Writes `bytes` to `path`, creating it or cutting it to nothing first, with
// permissions 0644 where the system has them. With `sync`, the data is on the
// disk when this returns (fsync), so a rename that follows never exposes a
// short file after a crash. Errors: "open <path>: <reason>",
// "write <path>: <reason>", "sync <path>: <reason>", "close <path>: <reason>".
// A failed write leaves whatever part of the file was written.
[[nodiscard]] Status writeWholeFile(const std::string& path, std::string_view bytes, bool sync);
// The same with the bytes given as consecutive parts.
[[nodiscard]] Status writeWholeFile(const std::string& path, std::span<const std::string_view> parts, bool sync);

// Asks the system to back a large buffer that is about to be filled with
// huge pages where it can: reading or writing hundreds of megabytes then
// costs far fewer page faults and address-translation misses. Only a hint;
// call it before the bytes are first touched.
void preferHugePages(void* data, std::size_t size);

// Whether reserving room for bytes (std::string::reserve) costs only address
// space until they are written, so a buffer may reserve a whole stated length
// up front. False where a reservation may be charged in full at once.
bool reservationsAreLazy();

// Renames `from` to `to`, replacing a file already at `to` in one step; the
// folder's new entry is flushed to the disk where the system allows.
// Error: "rename <from> <to>: <reason>".
[[nodiscard]] Status replaceFile(const std::string& from, const std::string& to);

// Test seam: a stand-in for the process being killed in the middle of
// writing a file, where a real kill cannot be timed. While a stop is set,
// writeWholeFile asks it `stop(WriteStep::Opened, path)` once the file is
// open (and cut to nothing), and replaceFile asks `stop(WriteStep::Renamed,
// to)` once the rename is done. An answer of true ends the call there as a
// kill would end the process: nothing more is written and nothing is undone;
// the call fails with "<path>: stopped". An empty function clears the stop.
enum class WriteStep { Opened, Renamed };
void setWriteStopForTesting(std::function<bool(WriteStep step, const std::string& path)> stop);

namespace detail {
// Whether the test seam above stops the write of `path` at `step`; for the
// system backends of this interface only.
bool writeStoppedAt(WriteStep step, const std::string& path);
}  // namespace detail

}  // namespace pelterra::platform

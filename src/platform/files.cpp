/*
 * Holds one process-wide stop function and asks it under the same mutex that guards its
 * replacement, so a stop must not itself call setWriteStopForTesting.
 */
#include "platform/files.h"

#include <mutex>

namespace pelterra::platform {
namespace {

std::mutex stopMutex;
std::function<bool(WriteStep, const std::string&)> writeStop;

}  // namespace

void setWriteStopForTesting(std::function<bool(WriteStep step, const std::string& path)> stop) {
  std::lock_guard lock(stopMutex);
  writeStop = std::move(stop);
}

namespace detail {

bool writeStoppedAt(WriteStep step, const std::string& path) {
  std::lock_guard lock(stopMutex);
  return writeStop && writeStop(step, path);
}

}  // namespace detail
}  // namespace pelterra::platform

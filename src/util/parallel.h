// Runs independent pieces of work on all cores.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "util/thread.h"

namespace pelterra {

// The threads forEachIndex uses, the caller's own included: every core, and
// at most eight. PELTERRA_WORKERS (1 to 64) sets the number instead, so that
// what parallel work costs can be seen on a machine with other cores.
inline unsigned workerCount() {
  static const unsigned count = [] {
    if (const char* text = std::getenv("PELTERRA_WORKERS")) {
      unsigned n = 0;
      std::string_view digits(text);
      for (char c : digits) n = c >= '0' && c <= '9' && n < 100 ? n * 10 + unsigned(c - '0') : 1000;
      if (!digits.empty() && n >= 1 && n <= 64) return n;
    }
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  }();
  return count;
}

// Calls fn(i) once for each i in [0, count), spread over workerCount()
// threads, and returns when all calls have returned. Indices are handed out
// in small batches as threads free up, so uneven pieces balance out. `fn`
// must be safe to call from several threads at once and must not throw.
template <typename Fn>
void forEachIndex(std::size_t count, Fn&& fn, std::size_t batch = 8) {
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(workerCount(), (count + batch - 1) / batch));
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) fn(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t start; (start = next.fetch_add(batch, std::memory_order_relaxed)) < count;)
      for (std::size_t i = start; i < std::min(count, start + batch); ++i) fn(i);
  };
  std::vector<Thread> helpers;  // joined as they go
  helpers.reserve(threads - 1);
  for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
}

}  // namespace pelterra

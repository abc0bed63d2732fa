// forEachIndex hands every index to exactly one call, whatever the count and
// batch size, and only returns when all calls have returned.
#include "util/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace pelterra {
namespace {

TEST(ForEachIndex, EveryIndexOnceAndAllDoneOnReturn) {
  const std::size_t counts[] = {0, 1, 7, 8, 9, 63, 64, 65, 1000, 1001};
  const std::size_t batches[] = {1, 8, 1000};
  for (std::size_t count : counts) {
    for (std::size_t batch : batches) {
      SCOPED_TRACE(testing::Message() << "count " << count << " batch " << batch);
      auto calls = std::make_unique<std::atomic<int>[]>(count + 1);
      forEachIndex(
          count, [&](std::size_t i) { calls[i].fetch_add(1); }, batch);
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(calls[i].load(), 1) << "index " << i;
      EXPECT_EQ(calls[count].load(), 0);
    }
  }
}

}  // namespace
}  // namespace pelterra

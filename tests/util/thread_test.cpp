// Threads started from several threads at once all run their function, once;
// joined ones have finished when join returns, and a Thread left joinable is
// joined when it goes.
#include "util/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace pelterra {
namespace {

TEST(Thread, DetachedThreadsStartedFromSeveralThreadsAllRunOnce) {
  constexpr int kStarters = 4, kEach = 300;
  std::mutex mu;
  std::condition_variable done;
  std::vector<int> runs(kStarters * kEach, 0);
  int finished = 0;
  {
    std::vector<Thread> starters;
    for (int s = 0; s < kStarters; ++s)
      starters.emplace_back([&, s] {
        for (int i = 0; i < kEach; ++i)
          runDetached([&, n = s * kEach + i] {
            std::lock_guard lock(mu);
            ++runs[n];
            ++finished;
            done.notify_all();
          });
      });
  }
  std::unique_lock lock(mu);
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(60), [&] { return finished == kStarters * kEach; }))
      << finished << " of " << kStarters * kEach << " ran";
  for (int n = 0; n < kStarters * kEach; ++n) EXPECT_EQ(runs[n], 1) << n;
}

TEST(Thread, JoinWaitsAndDestroyingJoins) {
  std::atomic<bool> first{false}, second{false}, third{false};
  Thread a([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first = true;
  });
  EXPECT_TRUE(a.joinable());
  a.join();
  EXPECT_FALSE(a.joinable());
  EXPECT_TRUE(first);
  {
    Thread b([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      second = true;
    });
    Thread moved = std::move(b);
    EXPECT_FALSE(b.joinable());
    // Assigning over a running thread waits for it first.
    moved = Thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      third = true;
    });
    EXPECT_TRUE(second);
  }
  EXPECT_TRUE(third);
}

}  // namespace
}  // namespace pelterra

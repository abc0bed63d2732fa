#include "opening/budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "util/thread.h"

namespace pelterra {
namespace {

using Limits = OpenBudget::Limits;

TEST(OpenBudget, InflatedBytesAreCountedOverTheWholeOpen) {
  OpenBudget budget(Limits{.inflatedBytes = 100, .heldBytes = 1000, .derivedBytes = 0});
  {
    std::optional<OpenBudget::Hold> a = budget.reserve(60);
    ASSERT_TRUE(a);
  }
  // Let go, but still spent: what was inflated once was inflated.
  EXPECT_FALSE(budget.reserve(41));
  // A refused read takes nothing, so a smaller one still fits.
  EXPECT_TRUE(budget.reserve(40));
  EXPECT_FALSE(budget.reserve(1));
}

TEST(OpenBudget, DerivedDataIsRefusedPastItsLimitAndNothingCounted) {
  OpenBudget budget(Limits{.inflatedBytes = 0, .heldBytes = 0, .derivedBytes = 100});
  EXPECT_TRUE(budget.charge(70));
  EXPECT_FALSE(budget.charge(31));
  EXPECT_TRUE(budget.charge(30));
  EXPECT_FALSE(budget.charge(1));
}

// A read waits until the reads in flight leave room for it; one larger than
// the whole limit runs once it is alone, so it never waits forever.
TEST(OpenBudget, HeldBytesWaitForEarlierReads) {
  struct Case {
    const char* what;
    std::uint64_t first, second;
  };
  const Case cases[] = {
      {"two that do not fit together", 70, 40},
      {"one larger than the limit", 10, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenBudget budget(Limits{.inflatedBytes = 1000, .heldBytes = 100, .derivedBytes = 0});
    std::optional<OpenBudget::Hold> first = budget.reserve(c.first);
    ASSERT_TRUE(first);
    std::atomic<bool> released{false}, sawRelease{false};
    pelterra::Thread second([&] {
      std::optional<OpenBudget::Hold> hold = budget.reserve(c.second);
      sawRelease = released.load();
    });
    released = true;
    first->release();
    second.join();
    EXPECT_TRUE(sawRelease) << "the second read went ahead while the first held its bytes";
  }
  // Reads that fit together do not wait for each other.
  OpenBudget budget(Limits{.inflatedBytes = 1000, .heldBytes = 100, .derivedBytes = 0});
  std::optional<OpenBudget::Hold> a = budget.reserve(50), b = budget.reserve(50);
  EXPECT_TRUE(a && b);
}

TEST(OpenBudget, SkippedNotesAreTakenOnce) {
  OpenBudget budget;
  budget.noteSkipped("a");
  budget.noteSkipped("b");
  EXPECT_EQ(budget.takeSkipped(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(budget.takeSkipped().empty());
}

}  // namespace
}  // namespace pelterra

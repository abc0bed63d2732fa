/*
 * Checks four start-up rules: the window size for a screen, the debug switch, the URL suffix for a
 * file argument, and the wait that ends once pings stop. The last test passes in its own clock and
 * sleep, so time there is only a counter.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace pelterra;

TEST(WindowSize, EightySixPercentCappedWithSixtyTwoPercentMinimum) {
  struct Case {
    int sw, sh, w, h, mw, mh;
  };
  // Fractions are cut off: 1920 × 0.86 = 1651.2 gives 1651, whose minimum is 1651 × 0.62 =
  // 1023.62, so 1023. A zero on either side replaces both with 1440 × 900.
  for (Case c : {Case{1920, 1080, 1651, 928, 1023, 575}, Case{2560, 1440, 1800, 1100, 1116, 682},
                 Case{3840, 2160, 1800, 1100, 1116, 682}, Case{1366, 768, 1174, 660, 727, 409},
                 Case{0, 0, 1440, 900, 892, 558}, Case{1920, 0, 1440, 900, 892, 558}}) {
    WindowSize s = windowSizeFor(c.sw, c.sh);
    EXPECT_EQ(s.width, c.w) << c.sw << "x" << c.sh;
    EXPECT_EQ(s.height, c.h) << c.sw << "x" << c.sh;
    EXPECT_EQ(s.minWidth, c.mw) << c.sw << "x" << c.sh;
    EXPECT_EQ(s.minHeight, c.mh) << c.sw << "x" << c.sh;
  }
}

TEST(DebugFlag, OnlyExactlyOne) {
  EXPECT_TRUE(debugFlag("1"));
  for (const char* v : {"1 ", "true", "01", "", "0"}) EXPECT_FALSE(debugFlag(v)) << v;
  EXPECT_FALSE(debugFlag(nullptr));
}

TEST(OpenArg, OnlyAFirstJarArgumentIsPassed) {
  EXPECT_EQ(openArgSuffix({"D:\\Mods\\Cool Mod.JAR"}), "&open=D%3A%5CMods%5CCool%20Mod.JAR");
  EXPECT_EQ(openArgSuffix({"x.zip"}), "");
  EXPECT_EQ(openArgSuffix({"x.zip", "y.jar"}), "");
  EXPECT_EQ(openArgSuffix({}), "");
}

TEST(KeepAlive, PingsEveryTenSecondsKeepItAliveAndSilenceEndsItWithinFifty) {
  using namespace std::chrono;
  // A simulated clock: the page pings at 0, 10, 20 … until `lastPingAt`.
  for (int lastPingAt : {0, 30, 600}) {
    int now = 0;
    auto since = [&] {
      // At now = 47 with pings ending at 30, min(40, 30) leaves 30, so 17 seconds of silence.
      int last = std::min(now - now % 10, lastPingAt);
      return milliseconds((now - last) * 1000);
    };
    auto sleep = [&](seconds s) { now += static_cast<int>(s.count()); };
    waitWhilePinged(since, sleep);
    EXPECT_GT(now - lastPingAt, 45) << lastPingAt;
    EXPECT_LE(now - lastPingAt, 50) << lastPingAt;
  }
}

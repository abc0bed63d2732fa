#include "app/config.h"

#include <gtest/gtest.h>

using namespace pelterra;

TEST(ConfigFile, DefaultsAreWrittenInOrderWithNullRecentAndNoFinalLineFeed) {
  EXPECT_EQ(encodeConfigFile(Config{}),
            "{\n"
            "  \"recent\": null,\n"
            "  \"modsFolder\": \"\",\n"
            "  \"volume\": 0.6,\n"
            "  \"muted\": false,\n"
            "  \"autoStone\": true,\n"
            "  \"applyLinked\": true,\n"
            "  \"seenWelcome\": false\n"
            "}");
}

TEST(ConfigFile, FilledRecentIsAnArrayAndTextIsEscaped) {
  Config c;
  c.recent = std::vector<std::string>{"C:\\a.jar", "/home/u/\"q\".jar"};
  c.modsFolder = "/mods";
  c.volume = 1;
  std::string text = encodeConfigFile(c);
  EXPECT_NE(text.find("  \"recent\": [\n    \"C:\\\\a.jar\",\n    \"/home/u/\\\"q\\\".jar\"\n  ],\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\"volume\": 1,"), std::string::npos) << text;
  // What is written reads back the same.
  Config back = decodeConfigFile(text, Config{});
  EXPECT_EQ(back.recent, c.recent);
  EXPECT_EQ(back.modsFolder, "/mods");
  EXPECT_EQ(back.volume, 1);
}

struct LenientCase {
  const char* name;
  const char* text;
  double volume;
  bool muted, autoStone, applyLinked;
  const char* modsFolder;
};

class ConfigLenient : public testing::TestWithParam<LenientCase> {};

TEST_P(ConfigLenient, ReadsOverDefaults) {
  const LenientCase& c = GetParam();
  Config got = decodeConfigFile(c.text, Config{});
  EXPECT_DOUBLE_EQ(got.volume, c.volume);
  EXPECT_EQ(got.muted, c.muted);
  EXPECT_EQ(got.autoStone, c.autoStone);
  EXPECT_EQ(got.applyLinked, c.applyLinked);
  EXPECT_EQ(got.modsFolder, c.modsFolder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigLenient,
    testing::Values(LenientCase{"onlyVolume", R"({"volume": 0.2})", 0.2, false, true, true, ""},
                    LenientCase{"wrongTypeKeepsDefaultOthersTaken", R"({"volume": "loud", "muted": true})", 0.6, true,
                                true, true, ""},
                    LenientCase{"notJson", "this is not json", 0.6, false, true, true, ""},
                    LenientCase{"notAnObject", "[1,2]", 0.6, false, true, true, ""},
                    LenientCase{"keysWithoutCase", R"({"VOLUME": 0.3, "AutoStone": false, "MODSFOLDER": "/m"})", 0.3,
                                false, false, true, "/m"},
                    LenientCase{"unknownKeysIgnored", R"({"theme": "dark", "applyLinked": false})", 0.6, false, true,
                                false, ""},
                    LenientCase{"emptyFile", "", 0.6, false, true, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigLenient, RecentOfWrongTypeKeepsDefault) {
  Config got = decodeConfigFile(R"({"recent": "x.jar", "muted": true})", Config{});
  EXPECT_FALSE(got.recent.has_value());
  EXPECT_TRUE(got.muted);
}

TEST(ConfigRequest, EmptyObjectGivesZeroRecord) {
  Result<Config> r = decodeConfigRequest("{}");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->volume, 0);
  EXPECT_FALSE(r->muted || r->autoStone || r->applyLinked || r->seenWelcome);
}

TEST(ConfigRequest, ErrorsCarryTheDecodersMessage) {
  struct Case {
    const char* body;
    const char* mentions;
  };
  for (Case c : {Case{"", "end of JSON input"}, Case{"   ", "end of JSON input"}, Case{R"({"volume": "x"})", "volume"},
                 Case{"{", "parse error"}, Case{"[]", "array"}}) {
    Result<Config> r = decodeConfigRequest(c.body);
    ASSERT_FALSE(r) << c.body;
    EXPECT_NE(r.error().text.find(c.mentions), std::string::npos) << c.body << " -> " << r.error().text;
  }
}

TEST(AddRecent, MovesCaseFoldedMatchToFrontWithNewCase) {
  Config c;
  c.recent = std::vector<std::string>{"c:\\A.JAR", "d.jar"};
  addRecentTo(c, "C:\\a.jar");
  EXPECT_EQ(*c.recent, (std::vector<std::string>{"C:\\a.jar", "d.jar"}));
}

TEST(AddRecent, FullUnicodeFoldingAndAtMostEight) {
  Config c;
  addRecentTo(c, "/mods/STRASSE.jar");
  addRecentTo(c, "/mods/straße.jar");  // folds to the same text
  EXPECT_EQ(*c.recent, (std::vector<std::string>{"/mods/straße.jar"}));
  for (int i = 1; i <= 8; ++i) addRecentTo(c, "/p" + std::to_string(i));
  ASSERT_EQ(c.recent->size(), 8u);
  EXPECT_EQ(c.recent->front(), "/p8");
  EXPECT_EQ(c.recent->back(), "/p1");  // the oldest, straße.jar, fell off
}

TEST(UrlEscape, KeepsOnlyUnreservedAsciiAndEncodesTheRest) {
  EXPECT_EQ(urlEscape("C:\\Mods\\My Mod.jar"), "C%3A%5CMods%5CMy%20Mod.jar");
  EXPECT_EQ(urlEscape("a~b/c-d_e.f"), "a%7Eb%2Fc-d_e.f");
  EXPECT_EQ(urlEscape("é"), "%C3%A9");
  EXPECT_EQ(urlEscape(""), "");
}

TEST(WindowSize, EightySixPercentCappedWithSixtyTwoPercentMinimum) {
  struct Case {
    int sw, sh, w, h, mw, mh;
  };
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
      int last = std::min(now - now % 10, lastPingAt);
      return milliseconds((now - last) * 1000);
    };
    auto sleep = [&](seconds s) { now += static_cast<int>(s.count()); };
    waitWhilePinged(since, sleep);
    EXPECT_GT(now - lastPingAt, 45) << lastPingAt;
    EXPECT_LE(now - lastPingAt, 50) << lastPingAt;
  }
}

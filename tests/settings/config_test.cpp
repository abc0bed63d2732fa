/*
 * Checks how the settings record is turned into JSON, read back and stored on disk, and how the
 * list of recent files is kept. Two decoders are held to opposite rules: the file decoder takes
 * what it can over the defaults it is given and reports no error, while the request decoder starts
 * from a zero record and returns an error for bad input. The last test goes through the real file
 * functions in a temporary directory and interrupts a write to see that the old settings survive.
 */
#include "settings/config.h"

#include <gtest/gtest.h>

#include "test_util.h"

using namespace pelterra;

TEST(ConfigFile, DefaultsAreWrittenInOrderWithNullRecentAndNoFinalLineFeed) {
  // Compares the whole text, so key order, two-space indentation and the missing final line feed
  // are all fixed. An unset list is written as null, not as an empty array.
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
  // A whole number is written without a fraction, so the text checked below is "1" and not "1.0".
  c.volume = 1;
  std::string text = encodeConfigFile(c);
  // The literal is escaped twice, once for C++ and once for JSON: the path C:\a.jar has one
  // backslash in memory and two in the file.
  EXPECT_NE(text.find("  \"recent\": [\n    \"C:\\\\a.jar\",\n    \"/home/u/\\\"q\\\".jar\"\n  ],\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"volume\": 1,"), std::string::npos) << text;
  // What is written reads back the same.
  Config back = decodeConfigFile(text, Config{});
  EXPECT_EQ(back.recent, c.recent);
  EXPECT_EQ(back.modsFolder, "/mods");
  EXPECT_EQ(back.volume, 1);
}

// The fields after `text` are the values expected once the text is read over a default Config.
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

// A value of the wrong type costs only its own key: with "volume" set to "loud" and "muted" to
// true, volume stays 0.6 and muted is taken. Text that is not a JSON object leaves the checked
// fields at their defaults. Keys match in any case. The last argument turns `name` into the test's
// suffix, so names must be unique and free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigLenient,
                         testing::Values(LenientCase{"onlyVolume", R"({"volume": 0.2})", 0.2, false, true, true, ""},
                                         LenientCase{"wrongTypeKeepsDefaultOthersTaken",
                                                     R"({"volume": "loud", "muted": true})", 0.6, true, true, true, ""},
                                         LenientCase{"notJson", "this is not json", 0.6, false, true, true, ""},
                                         LenientCase{"notAnObject", "[1,2]", 0.6, false, true, true, ""},
                                         LenientCase{"keysWithoutCase",
                                                     R"({"VOLUME": 0.3, "AutoStone": false, "MODSFOLDER": "/m"})", 0.3,
                                                     false, false, true, "/m"},
                                         LenientCase{"unknownKeysIgnored", R"({"theme": "dark", "applyLinked": false})",
                                                     0.6, false, true, false, ""},
                                         LenientCase{"emptyFile", "", 0.6, false, true, true, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Can share the name ConfigLenient because the parameterised suite is registered as
// Cases/ConfigLenient.
TEST(ConfigLenient, RecentOfWrongTypeKeepsDefault) {
  Config got = decodeConfigFile(R"({"recent": "x.jar", "muted": true})", Config{});
  EXPECT_FALSE(got.recent.has_value());
  EXPECT_TRUE(got.muted);
}

TEST(ConfigRequest, EmptyObjectGivesZeroRecord) {
  Result<Config> r = decodeConfigRequest("{}");
  ASSERT_TRUE(r);
  // The defaults 0.6 and true for autoStone and applyLinked are not filled in here, so a request
  // that omits a field gets zero or false for it.
  EXPECT_EQ(r->volume, 0);
  EXPECT_FALSE(r->muted || r->autoStone || r->applyLinked || r->seenWelcome);
}

TEST(ConfigRequest, ErrorsCarryTheDecodersMessage) {
  struct Case {
    const char* body;
    const char* mentions;
  };
  // Only a fragment of each message is compared. The wrong type for "volume", which the file
  // decoder tolerates, is an error here, and a blank body is reported like an empty one.
  for (Case c : {Case{"", "end of JSON input"}, Case{"   ", "end of JSON input"}, Case{R"({"volume": "x"})", "volume"},
                 Case{"{", "parse error"}, Case{"[]", "array"}}) {
    Result<Config> r = decodeConfigRequest(c.body);
    ASSERT_FALSE(r) << c.body;
    EXPECT_NE(r.error().text.find(c.mentions), std::string::npos) << c.body << " -> " << r.error().text;
  }
}

TEST(ConfigRequest, NestingTooDeepIsRefusedAndTheFileKeepsItsDefaults) {
  // "muted" stands before the deeply nested value on purpose: it could have been read by the time
  // the limit of 512 is passed.
  const std::string deep = R"({"muted":true,"volume":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  Result<Config> r = decodeConfigRequest(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "settings: nesting deeper than 512 levels");
  Config file = decodeConfigFile(deep, Config{});
  // Still the default although the text says true, so nothing is kept from a text that is refused.
  EXPECT_FALSE(file.muted);
  EXPECT_DOUBLE_EQ(file.volume, Config{}.volume);
}

TEST(AddRecent, MovesCaseFoldedMatchToFrontWithNewCase) {
  Config c;
  c.recent = std::vector<std::string>{"c:\\A.JAR", "d.jar"};
  // The match differs from the stored entry only in case. The old spelling is dropped and the list
  // stays at two entries.
  addRecentTo(c, "C:\\a.jar");
  EXPECT_EQ(*c.recent, (std::vector<std::string>{"C:\\a.jar", "d.jar"}));
}

TEST(AddRecent, FullUnicodeFoldingAndAtMostEight) {
  Config c;
  // The list is still unset at this point; the first call has to create it.
  addRecentTo(c, "/mods/STRASSE.jar");
  addRecentTo(c, "/mods/straße.jar");  // folds to the same text
  EXPECT_EQ(*c.recent, (std::vector<std::string>{"/mods/straße.jar"}));
  // With the entry already there this makes nine, one over the limit of eight.
  for (int i = 1; i <= 8; ++i) addRecentTo(c, "/p" + std::to_string(i));
  ASSERT_EQ(c.recent->size(), 8u);
  EXPECT_EQ(c.recent->front(), "/p8");
  EXPECT_EQ(c.recent->back(), "/p1");  // the oldest, straße.jar, fell off
}

// A settings write cut short (the process killed once the file is open)
// leaves the settings as they were, never an empty file.
TEST(ConfigFile, AWriteCutShortKeepsTheOldSettings) {
  testutil::TempDir dir;
  const std::string path = (dir / "config.json").string();
  Config before;
  before.modsFolder = "/home/me/.minecraft/mods";
  before.recent = std::vector<std::string>{"/home/me/a.jar"};
  // Puts the old settings on disk first; without them the interrupted write would have nothing to
  // preserve.
  ASSERT_TRUE(writeConfigFile(path, before));
  Config after = before;
  after.modsFolder = "/elsewhere";
  {
    // The block limits how long writes are cut short: `kill` must be gone before the later write,
    // which has to succeed.
    testutil::KillWrites kill(platform::WriteStep::Opened, [](const std::string&) { return true; });
    EXPECT_FALSE(writeConfigFile(path, after));
  }
  // Compares the raw bytes, since reading through the lenient decoder would hide an emptied file
  // behind defaults.
  EXPECT_EQ(testutil::readFile(path), encodeConfigFile(before));
  // Whatever the interrupted write left behind must not stop the next one.
  ASSERT_TRUE(writeConfigFile(path, after));
  EXPECT_EQ(readConfigFile(path, Config{}).modsFolder, "/elsewhere");
}

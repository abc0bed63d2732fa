/*
 * Pins down how JSON text is read into a Doc tree, looked up, changed and written back. Many tests
 * send text through parseDoc and writeDoc and compare the output exactly, since number spelling,
 * key order and escaping show there. The others cover the error texts for bad input, lookups that
 * give a default for a wrong type, and the formatting of doubles.
 */
#include "util/doc.h"

#include <gtest/gtest.h>

#include <string>

namespace pelterra {
namespace {

// A failed parse is recorded as a test failure but still returns an empty string, so the caller's
// comparison runs without touching a missing value.
std::string roundTrip(std::string_view text) {
  auto d = parseDoc(text);
  EXPECT_TRUE(d.has_value()) << text << ": " << (d ? "" : d.error().text);
  return d ? writeDoc(*d) : std::string();
}

TEST(Doc, KeepsNumberTextsExactly) {
  // Several of these would change if they passed through a number type: 9007199254740993 is 2^53 +
  // 1, which a double cannot hold, and 18446744073709551616 is one past the largest unsigned
  // 64-bit value.
  const char* texts[] = {
      "1e5",
      "-0",
      "-0.0",
      "1.50",
      "0.1000",
      "1E+2",
      "2.5e-3",
      "18446744073709551616",
      "123456789012345678901234567890",
      "-9223372036854775809",
      "9007199254740993",
      "0",
      "-12",
      "1e-999",  // below double range: kept as written, read as 0
  };
  for (const char* t : texts) {
    EXPECT_EQ(roundTrip(t), t);
    // The token stands twice in the list, so a number text matched to the wrong position has a
    // chance to show.
    const std::string inList = std::string("[") + t + "," + t + "]";
    EXPECT_EQ(roundTrip(inList), inList);
    const std::string inObject = std::string("{\"a\":") + t + "}";
    EXPECT_EQ(roundTrip(inObject), inObject);
  }
}

TEST(Doc, NumbersInsideStringsDoNotShiftNumberTexts) {
  // Digits and minus signs inside strings, escaped quotes included, must not
  // be taken for number tokens.
  const std::string text = R"({"a":"1.50 \"-0\" 7","b":-0,"c":["\\",1e5]})";
  EXPECT_EQ(roundTrip(text), text);
}

TEST(Doc, WritesKeysInAscendingByteOrderCompactly) {
  // Bytes decide the order: digits, capitals, small letters, then é, whose first UTF-8 byte is
  // 0xC3. "10" precedes "9" because '1' is below '9'.
  EXPECT_EQ(roundTrip(R"({ "b" : 1, "a" : [ 1 , 2 ], "B": {"z":null, "y":true}, "é":false, "10":0, "9":0 })"),
            R"({"10":0,"9":0,"B":{"y":true,"z":null},"a":[1,2],"b":1,"é":false})");
}

TEST(Doc, LaterDuplicateKeyWins) { EXPECT_EQ(roundTrip(R"({"a":1,"b":2,"a":3})"), R"({"a":3,"b":2})"); }

TEST(Doc, EscapesOnlyWhatJsonRequires) {
  auto d = parseDoc(R"(["<b>&amp;</b>", "q\"b\\s/", "\u0001\t\n\r\b\f", "\u00e9\u203a", "\ud83d\ude00"])");
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(writeDoc(*d), "[\"<b>&amp;</b>\",\"q\\\"b\\\\s/\",\"\\u0001\\t\\n\\r\\b\\f\",\"é›\",\"😀\"]");
}

TEST(Doc, NoTrailingLineFeedAndScalarsAtTop) {
  EXPECT_EQ(roundTrip("  true \n"), "true");
  EXPECT_EQ(roundTrip("\"x\""), "\"x\"");
  EXPECT_EQ(roundTrip("null"), "null");
  EXPECT_EQ(roundTrip("\xEF\xBB\xBF{\"a\":1}"), "{\"a\":1}");  // byte-order mark skipped
}

TEST(Doc, BadInputIsAnErrorNeverAThrow) {
  // These brackets are never closed either, yet the error expected below is the one about nesting,
  // so the depth must be checked before the end of the text is reached.
  const std::string deep(100000, '[');
  const char* bad[] = {"",        "{",       "[1,]",     "{\"a\" 1}",  "tru",     "01", "1.",
                       "\"\\x\"", "[1] [2]", "\"\xff\"", "{\"a\":1}}", "// c\n1", "NaN"};
  for (const char* text : bad) {
    auto d = parseDoc(text);
    ASSERT_FALSE(d.has_value()) << text;
    EXPECT_FALSE(d.error().text.empty());
    // The JSON library starts its exception texts with this tag, which must not reach the caller.
    EXPECT_EQ(d.error().text.find("[json.exception"), std::string::npos) << d.error().text;
  }
  auto d = parseDoc(deep);
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().text, "nesting deeper than 512 levels");
}

TEST(Doc, ParseErrorTextDescribesTheFault) {
  auto d = parseDoc("{\"a\": x}");
  ASSERT_FALSE(d.has_value());
  // Columns count from 1, so column 7 is the x itself.
  EXPECT_EQ(d.error().text.rfind("parse error at line 1, column 7: syntax error while parsing value", 0), 0u)
      << d.error().text;
  // The parser refuses numbers beyond the range of a double.
  auto big = parseDoc("[1e999]");
  ASSERT_FALSE(big.has_value());
  EXPECT_NE(big.error().text.find("number overflow"), std::string::npos) << big.error().text;
}

TEST(Doc, LenientReadingOfWrongTypes) {
  auto d = parseDoc(R"({"n":2.5,"s":"3","b":true,"l":[1,"x",null,4,5],"o":{"k":-1},"tiny":1e-999})");
  ASSERT_TRUE(d.has_value());
  const Doc& doc = *d;
  EXPECT_EQ(num(doc["n"]), 2.5);
  EXPECT_EQ(num(doc["s"]), 0);
  EXPECT_EQ(num(doc["b"]), 0);
  EXPECT_EQ(num(doc["l"]), 0);
  EXPECT_EQ(num(doc["missing"]), 0);
  EXPECT_EQ(num(doc["o"]["k"]), -1);
  // A lookup on a value of the wrong kind gives something that can be looked up again, so a whole
  // chain needs no checks on the way and ends as 0.
  EXPECT_EQ(num(doc["n"]["deeper"][3]), 0);
  EXPECT_EQ(num(doc["tiny"]), 0);
  // Reads the first three elements: 1 stays, "x" and null become 0, and the 4 and 5 are ignored.
  EXPECT_EQ(vec3(doc["l"]), (std::array<double, 3>{1, 0, 0}));
  EXPECT_EQ(vec3(doc["o"]), (std::array<double, 3>{0, 0, 0}));
  auto shortList = parseDoc("[7]");
  ASSERT_TRUE(shortList.has_value());
  EXPECT_EQ(vec3(*shortList), (std::array<double, 3>{7, 0, 0}));
  EXPECT_EQ(doc["s"].str(), "3");
  EXPECT_EQ(doc["n"].str(), "");
  EXPECT_TRUE(doc["l"][99].isNull());
  EXPECT_TRUE(doc["l"][-1].isNull());
  EXPECT_EQ(doc["s"].items().size(), 0u);
  EXPECT_EQ(doc["l"].members().size(), 0u);
  EXPECT_TRUE(doc["b"].boolValue());
  // A missing value is not an explicit false, so callers can tell the two apart.
  EXPECT_FALSE(doc["missing"].isFalse());
}

TEST(Doc, SetAndFindKeepOrder) {
  auto d = parseDoc(R"({"textures":[{"source":"a","width":16}]})");
  ASSERT_TRUE(d.has_value());
  // Points into the tree of d, so the changes made through it show when d is written, and d must
  // outlive it.
  Doc* tex = d->find("textures")->at(0);
  ASSERT_NE(tex, nullptr);
  tex->set("source", Doc::string("b"));
  tex->set("height", Doc::number(32));
  tex->set("alpha", Doc::number(0.1));
  EXPECT_EQ(writeDoc(*d), R"({"textures":[{"alpha":0.1,"height":32,"source":"b","width":16}]})");
  EXPECT_EQ(d->find("textures")->at(1), nullptr);
}

TEST(Doc, ShortestRoundTripNumbers) {
  struct Case {
    double value;
    const char* text;
  };
  // NaN and the infinities have no JSON spelling and are written as 0, which keeps the output
  // parseable. Negative zero keeps its sign.
  const Case cases[] = {
      {0, "0"},        {-0.0, "-0"},          {16, "16"},       {0.1, "0.1"},    {1.0 / 3, "0.3333333333333333"},
      {1e21, "1e+21"}, {-2.5e-7, "-2.5e-07"}, {0.0 / 0.0, "0"}, {1.0 / 0.0, "0"}};
  for (const auto& c : cases) {
    std::string out;
    appendNumber(out, c.value);
    EXPECT_EQ(out, c.text);
    auto back = parseDoc(out);
    ASSERT_TRUE(back.has_value()) << out;
  }
}

}  // namespace
}  // namespace pelterra

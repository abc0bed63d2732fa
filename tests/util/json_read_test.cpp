// The one JSON reader: nesting is refused past the limit before anything
// deeper is built or handed on, and every other fault reads as before.
#include "util/json_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace pelterra {
namespace {

// `levels` containers, each the only member of the one around it.
std::string nested(std::size_t levels, bool objects) {
  std::string text;
  // An object level takes six bytes, five for {"a": and one for the closing brace, and the
  // innermost 1 takes the last. Lists need only two per level, so the size is an upper bound for
  // them.
  text.reserve(levels * 6 + 1);
  for (std::size_t i = 0; i < levels; ++i) text += objects ? "{\"a\":" : "[";
  text += "1";
  for (std::size_t i = 0; i < levels; ++i) text += objects ? '}' : ']';
  return text;
}

TEST(JsonRead, NestingUpToTheLimitReadsAndBeyondItIsRefusedNamingTheFile) {
  struct Case {
    std::size_t levels;
    bool objects;
    bool ok;
  };
  // The cases at kMaxJsonDepth and one above it fix the limit as inclusive, for objects and lists
  // alike.
  const Case cases[] = {{1, true, true},
                        {kMaxJsonDepth, true, true},
                        {kMaxJsonDepth, false, true},
                        {kMaxJsonDepth + 1, true, false},
                        {kMaxJsonDepth + 1, false, false},
                        {100000, true, false},
                        {100000, false, false}};
  for (const Case& c : cases) {
    const std::string text = nested(c.levels, c.objects);
    const std::string what = std::to_string(c.levels) + (c.objects ? " objects" : " lists");
    const std::string refused = "en_us.json: nesting deeper than 512 levels";

    Result<nlohmann::json> strict = readJson(text, "en_us.json");
    Result<nlohmann::ordered_json> ordered = readOrderedJson(text, "en_us.json");
    // Lenient reading does not extend to depth: text nested too deep is an error here as well, not
    // a discarded value.
    Result<nlohmann::json> lenient = readJsonLenient(text, "en_us.json");
    Result<nlohmann::ordered_json> orderedLenient = readOrderedJsonLenient(text, "en_us.json");
    EXPECT_EQ(strict.has_value(), c.ok) << what;
    EXPECT_EQ(ordered.has_value(), c.ok) << what;
    EXPECT_EQ(lenient.has_value(), c.ok) << what;
    EXPECT_EQ(orderedLenient.has_value(), c.ok) << what;
    if (c.ok) {
      // A tree at the limit can be copied and written out.
      nlohmann::json copy = *strict;
      // nested() writes no blanks, so the compact dump must equal the input exactly.
      EXPECT_EQ(copy.dump(), text) << what;
      EXPECT_EQ(ordered->dump(), text) << what;
    } else {
      EXPECT_EQ(strict.error().text, refused) << what;
      EXPECT_EQ(ordered.error().text, refused) << what;
      EXPECT_EQ(lenient.error().text, refused) << what;
      EXPECT_EQ(orderedLenient.error().text, refused) << what;
    }
  }
}

TEST(JsonRead, OtherFaultsKeepTheParsersTextOrReadAsDiscarded) {
  const char* cases[] = {"", "{", "{\"a\":1,}", "[1] x", "nul", "// note\n{}", "1e999"};
  for (const char* text : cases) {
    Result<nlohmann::json> strict = readJson(text, "f.json");
    ASSERT_FALSE(strict) << text;
    // The expected text is taken from the library at run time, so the test does not depend on its
    // wording. The strict reader must pass it on unchanged, without the file name that the nesting
    // error carries.
    std::string expected;
    try {
      (void)nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
      expected = e.what();
    }
    EXPECT_EQ(strict.error().text, expected) << text;
    Result<nlohmann::json> lenient = readJsonLenient(text, "f.json");
    // For bad syntax the lenient call itself succeeds and the fault shows only in the discarded
    // value, so a caller has to check both the Result and is_discarded().
    ASSERT_TRUE(lenient) << text;
    EXPECT_TRUE(lenient->is_discarded()) << text;
  }
}

TEST(JsonRead, TreesAreThoseTheLibraryBuilds) {
  // The first text repeats the key "b" and holds the largest unsigned 64-bit integer, two places
  // where a separately built tree could differ from the library's.
  const char* cases[] = {R"({"b":1,"a":[true,null,"x",-2.5,18446744073709551615],"b":2})", "[]", "\"s\"", "0",
                         R"({"z":{"y":{"x":{}}},"a":0})"};
  for (const char* text : cases) {
    Result<nlohmann::json> tree = readJson(text, "f.json");
    ASSERT_TRUE(tree) << text;
    EXPECT_EQ(*tree, nlohmann::json::parse(text)) << text;
    Result<nlohmann::ordered_json> ordered = readOrderedJson(text, "f.json");
    ASSERT_TRUE(ordered) << text;
    // The dumps also compare key order, which this tree type keeps as written: "z" stays before
    // "a".
    EXPECT_EQ(ordered->dump(), nlohmann::ordered_json::parse(text).dump()) << text;
  }
}

// Records the deepest container it was handed.
struct DepthProbe {
  using json = nlohmann::json;
  // depth counts the containers open now; deepest is its high mark and does not fall when they
  // close.
  std::size_t depth = 0, deepest = 0;
  // Returning true tells the parser to go on, so the handler itself never ends the reading of
  // valid text.
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const json::string_t&) { return true; }
  bool string(json::string_t&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool key(json::string_t&) { return true; }
  bool start_object(std::size_t) { return open(); }
  bool start_array(std::size_t) { return open(); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
  bool open() {
    // The depth is raised before it is compared, so a container at the top counts as 1.
    deepest = std::max(deepest, ++depth);
    return true;
  }
  bool close() {
    --depth;
    return true;
  }
};

TEST(JsonRead, AHandlerNeverSeesAContainerPastTheLimit) {
  DepthProbe probe;
  std::optional<JsonFault> fault = readJsonSax(nested(100000, false), probe);
  ASSERT_TRUE(fault);
  EXPECT_TRUE(fault->tooDeep);
  EXPECT_EQ(fault->what, "nesting deeper than 512 levels");
  // The limit is reached but not passed: the start of the first container beyond it is refused
  // without being handed to the probe.
  EXPECT_EQ(probe.deepest, kMaxJsonDepth);

  // Siblings do not add up: only what is open at once counts.
  std::string wide = "[";
  // Each round adds [[1]] inside the outer list, so three lists are open at most. A count that did
  // not fall on closing would reach 4001 and be refused.
  for (int i = 0; i < 2000; ++i) wide += std::string(i ? "," : "") + "[[1]]";
  wide += "]";
  DepthProbe flat;
  // An empty optional means that the text was read without a fault.
  EXPECT_FALSE(readJsonSax(wide, flat));
  EXPECT_EQ(flat.deepest, 3u);
}

}  // namespace
}  // namespace pelterra

/*
 * Table tests for the text scanners in patterns and for the helpers that rank, sort and name
 * catalog models. The scanner tests pass raw text or bytes and compare the matches in order. The
 * helper tests fill a Catalog or LangTable by hand, without opening a jar. Display names draw on
 * the language table, so the LangTable tests settle what naming rests on: which key a lookup
 * picks, that a copy searches its own entries, and that very long keys stay affordable.
 */
#include "opening/catalog.h"

#include <gtest/gtest.h>

#include "files/patterns.h"
#include "util/text.h"

namespace pelterra {
namespace {

// ------------------------------------------------------------ patterns

TEST(Patterns, TomlStringMatchesLikeTheMultilinePattern) {
  struct Case {
    const char* text;
    const char* key;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"modId=\"abc\"", "modId", "abc"},
      {"  modId = \"abc\"  # comment", "modId", "abc"},
      {"x=1\n\t modId\t=\t\"a b\"\n", "modId", "a b"},
      {"\n\n\nmodId=\"late\"", "modId", "late"},
      {"modId=\"\"", "modId", std::nullopt},     // the group needs one byte
      {"modId=\"open", "modId", std::nullopt},   // no closing quote
      {"# modId=\"x\"", "modId", std::nullopt},  // not at a line start
      {"modid=\"x\"", "modId", std::nullopt},    // exact case
      {"modId=\"first\"\nmodId=\"second\"", "modId", "first"},
      {"modId=\"spans\nlines\"", "modId", "spans\nlines"},  // [^"] takes line feeds
      {"modId='single'", "modId", std::nullopt},
      {"modIdX=\"x\"\nmodId=\"y\"", "modId", "y"},
      {"\vmodId=\"x\"", "modId", std::nullopt},  // \s has no vertical tab
      {"\r\nmodId\r=\r\"crlf\"\r\n", "modId", "crlf"},
      {"displayName=\"My Mod\"", "displayName", "My Mod"},
  };
  for (const Case& c : cases) {
    auto got = patterns::tomlString(c.text, c.key);
    EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, c.want) << quote(c.text);
  }
}

TEST(Patterns, ResourceLocationsLeftToRightWithoutOverlap) {
  struct Case {
    const char* text;
    std::vector<std::string> want;  // "ns|path", or "-|path" without a namespace
  };
  // The scan takes no notice of JSON structure: in the first case the key layer0 is reported just
  // like the value after it.
  const Case cases[] = {
      {R"({"layer0":"mymod:item/ruby"})", {"-|layer0", "mymod|item/ruby"}},
      {R"("item/ruby")", {"-|item/ruby"}},
      {R"("Upper:case")", {}},
      {R"("ns:Upper")", {}},  // group 2 fails, and without group 1 the colon stops it
      {R"("a:b:c")", {}},
      {R"("a" "b")", {"-|a", "-|b"}},
      {R"("a"b")", {"-|a"}},  // the closing quote is used up
      {R"("x y" "z")", {"-|z"}},
      {R"(":path")", {}},
      {R"("ns.x-y_z:p/a.t-h_1")", {"ns.x-y_z|p/a.t-h_1"}},
      {R"("")", {}},
      {R"("a/b)", {}},
      {"\"\xc3\xa9\" \"ok\"", {"-|ok"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const auto& loc : patterns::resourceLocations(c.text))
      got.push_back((loc.hasNs ? std::string(loc.ns) : "-") + "|" + std::string(loc.path));
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST(Patterns, PrintableRunsOfFiveOrMore) {
  using namespace std::string_literals;
  // The literal is cut into pieces because a hex escape takes in all hex digits that follow it:
  // \x02abcd in one piece would be a single escape. The s suffix covers the joined literal and
  // keeps its zero byte, where a plain char pointer would stop. abcd has four characters and is
  // dropped; 0x7f ends a run, while ~ at 0x7e still belongs to one.
  std::string bytes =
      "\x01\x02"
      "abcd"
      "\x00"
      "abcde"
      "\xff"
      "mymod:textures/entity/dragon.png"
      "\x7f"
      "~~~~~"s;
  std::vector<std::string_view> want = {"abcde", "mymod:textures/entity/dragon.png", "~~~~~"};
  EXPECT_EQ(patterns::printableRuns(bytes), want);
  EXPECT_TRUE(patterns::printableRuns("").empty());
}

TEST(Patterns, SceneIdsAndTheNameFilter) {
  for (const char* yes : {"s01_castle", "s99_", "s00_x"}) EXPECT_TRUE(patterns::isSceneId(yes)) << yes;
  for (const char* no : {"s1_castle", "S01_castle", "s01castle", "xs01_a", "s0a_b", ""})
    EXPECT_FALSE(patterns::isSceneId(no)) << no;
  // Lower-casing comes first, then a run of characters outside the set becomes one underscore. For
  // My  --Dragon!! the two spaces give one _, the dashes stay, and !! gives the last _.
  // Underscores already in the name are not merged, as a--b..c__d shows.
  const std::pair<const char*, const char*> filter[] = {
      {"My Dragon", "my_dragon"},
      {"a--b..c__d", "a--b..c__d"},
      {"Héllo  Wörld!", "h_llo_w_rld_"},
      {"", ""},
      {"ÆBC", "_bc"},
      {"x/y\\z", "x_y_z"},
      {"My  --Dragon!!", "my_--dragon_"},
      {"  lead", "_lead"},
      {"ÄRGER", "_rger"},     // Ä lower-cases to ä, which is outside the set
      {"Ωmega€€", "_mega_"},  // one run of several multi-byte characters
      {"tab\there", "tab_here"},
      {"日本", "_"},
  };
  for (const auto& [in, want] : filter) EXPECT_EQ(patterns::nameFilter(in), want) << in;
}

// ------------------------------------------------------------ helpers

TEST(CatalogHelpers, CategoryOrder) {
  // Categories without a rank of their own, the empty one included, get 4 and so land after scenes
  // but before bbmodel and bbs.
  const std::pair<const char*, int> cases[] = {{"character", 0}, {"creature", 1}, {"prop", 2},    {"scene", 3},
                                               {"other", 4},     {"", 4},         {"bbmodel", 5}, {"bbs", 6}};
  for (const auto& [cat, rank] : cases) EXPECT_EQ(catOrder(cat), rank) << cat;
}

TEST(CatalogHelpers, SortModelsByRankThenLowerCasedDisplayAndId) {
  Catalog c;
  auto add = [&](std::string id, std::string display, std::string cat) {
    ModelInfo m;
    m.ID = std::move(id);
    m.Display = std::move(display);
    m.Category = std::move(cat);
    c.Models.push_back(m);
  };
  add("z", "Zed", "bbs");
  add("b", "Same", "prop");
  add("a", "Same", "prop");
  add("x", "other", "weird");
  add("q", "Ärger", "prop");  // Unicode lower-casing: "ä" sorts after ASCII letters
  add("c", "apple", "prop");
  add("h", "Hero", "character");
  add("m", "Mold", "bbmodel");
  // Expected order by rank: h is 0; the props at 2 follow as apple, Same, Same, Ärger; x has an
  // unknown category and gets 4; m is 5 and z is 6. The two Same models were added as b, a, so the
  // ID has to break the tie.
  sortModels(c);
  std::vector<std::string> ids;
  for (const auto& m : c.Models) ids.push_back(m.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"h", "c", "a", "b", "q", "x", "m", "z"}));
}

TEST(CatalogHelpers, DisplayNames) {
  Catalog c;
  c.Lang.set("entity.mymod.dragon", "Fire Dragon");
  c.Lang.set("entity.mymod.hall.scene", "Hall Scene");
  c.Lang.set("item.mymod.sword", "Great Sword");
  c.Lang.set("entity.mymod.golem", "Iron Golem");
  struct Case {
    const char* id;
    const char* category;
    const char* stoneOf;
    const char* want;
  };
  // An ID can match a key whole, by the part after its last underscore, or by the part before it;
  // with no hit the ID itself is put in title case. A model with StoneOf is named after that other
  // model, and a scene takes its number from the ID's prefix, so s01 gives Scene 01.
  const Case cases[] = {
      {"dragon", "creature", "", "Fire Dragon"},
      {"red_dragon", "creature", "", "Fire Dragon"},  // last part
      {"dragon_red", "creature", "", "Fire Dragon"},  // part before the last "_"
      {"sword", "prop", "", "Great Sword"},           // item keys count in step 2 only
      {"red_sword", "prop", "", "Red Sword"},
      {"golem_stone", "prop", "golem", "Iron Golem (Petrified)"},
      {"wyvern_stone", "prop", "wyvern", "Wyvern (Petrified)"},
      {"s01_castle_gate", "scene", "", "Scene 01 \u00b7 Castle Gate"},
      {"s01_dragon", "scene", "", "Scene 01 \u00b7 Dragon"},  // no fallback to parts for scenes
      {"hall.scene", "prop", "", "Hall Scene"},               // a ".scene" key names its own model
      {"old_hall.scene", "prop", "", "Old Hall.scene"},       // but is never a fallback
      {"scene_castle", "scene", "", "Scene cene \u00b7 Scene Castle"},
      {"_dragon", "prop", "", "Dragon"},  // "_" at position 0: no fallback
      {"plain", "prop", "", "Plain"},
  };
  for (const Case& k : cases) {
    ModelInfo m;
    m.ID = k.id;
    m.Category = k.category;
    m.StoneOf = k.stoneOf;
    EXPECT_EQ(displayName(c, m), k.want) << k.id;
  }
  Catalog empty;
  ModelInfo m;
  m.ID = "dragon";
  EXPECT_EQ(displayName(empty, m), "Dragon");
}

TEST(CatalogHelpers, LangLookupPicksTheSmallestMatchingKey) {
  LangTable lang;
  lang.set("entity.zmod.wolf", "Z Wolf");
  lang.set("entity.amod.wolf", "A Wolf");
  lang.set("entity.amod.wolf", "A Wolf, renamed");
  EXPECT_EQ(*lang.valueEndingWith("entity.", "wolf"), "A Wolf, renamed");
  EXPECT_EQ(*lang.valueEndingWith("entity.", "amod.wolf"), "A Wolf, renamed");
  // A name has to begin right after a dot of the key, so olf does not match wolf.
  EXPECT_EQ(lang.valueEndingWith("entity.", "olf"), nullptr);
  EXPECT_EQ(lang.valueEndingWith("item.", "wolf"), nullptr);
  EXPECT_EQ(lang.entries().size(), 2u);
}

// The index points into its own table, so a copy outlives the original.
TEST(CatalogHelpers, LangTableCopiesLookUpInTheirOwnTable) {
  LangTable copy;
  {
    auto original = std::make_unique<LangTable>();
    // Forty letters make the key too long for the in-object buffer of common std::string
    // implementations, so its characters live in the original's own allocation and go away with
    // it.
    original->set("entity.mod." + std::string(40, 'w') + ".wolf", "Wolf");
    copy = *original;
    // This key sorts before the copied one, so a copy that still searched the original's table
    // would return it.
    original->set("entity.a.wolf", "Other");
  }
  const std::string* key = copy.keyEndingWith("entity.", "wolf");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(*key, "entity.mod." + std::string(40, 'w') + ".wolf");
  // Same address, not just same text: the returned key has to be the one stored in the copy.
  EXPECT_EQ(&copy.entries().begin()->first, key);
}

// A key's tails are indexed up to the longest name looked up, so a key of
// thousands of dots costs its length, and still names what it ends with.
TEST(CatalogHelpers, LangLookupOfLongKeysAndNames) {
  std::string manyDots = "entity.";
  for (int i = 0; i < 30000; ++i) manyDots += "a.";
  LangTable lang;
  lang.set(manyDots + "golem", "Golem");
  // One character past the limit is not found although the key ends with it; a name of exactly
  // kMaxName is.
  const std::string longName(LangTable::kMaxName + 1, 'n');
  lang.set("entity.mod." + longName, "Long");
  lang.set("item.mod." + std::string(LangTable::kMaxName, 'm'), "Just Short Enough");
  struct Case {
    std::string prefix, name;
    const char* want;  // nullptr: nothing found
  };
  const Case cases[] = {
      {"entity.", "golem", "Golem"},  {"entity.", "a.a.golem", "Golem"},
      {"entity.", longName, nullptr}, {"item.", std::string(LangTable::kMaxName, 'm'), "Just Short Enough"},
      {"entity.", "a", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    const std::string* v = lang.valueEndingWith(c.prefix, c.name);
    if (!c.want) {
      EXPECT_EQ(v, nullptr);
      continue;
    }
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, c.want);
  }
  // The key without golem is 7 + 30000 * 2 = 60007 characters long, so the bound is 60007 + 32768
  // = 92775, far below the billions that storing every tail in full would take.
  EXPECT_LT(LangTable::cost(manyDots, "x"), manyDots.size() + 32 * 1024) << "a key costs its length, not its square";
}

}  // namespace
}  // namespace pelterra

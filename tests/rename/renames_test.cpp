/*
 * Pins down how a set of old/new name pairs rewrites plain text, title-cased display text and
 * archive entries, and which pairs pass validation. The text tests compare both the resulting text
 * and the number of replacements, so a wrong count fails even when the text is right. The entry
 * tests build on the same rules: a path and its contents are rewritten together and their
 * replacements are added into one count. Most tables share the single pair wolf to fox, and tests
 * of ordering or overlap make their own pairs.
 */
#include "rename/renames.h"

#include <gtest/gtest.h>

#include <string>

namespace pelterra {
namespace {

Renames wolfToFox() { return Renames{{"wolf", "fox"}}; }

// `count` is the number of replacements expected in `in`; in rows with 0, `out` equals `in`.
struct TextCase {
  std::string in, out;
  int count;
};

TEST(ReplaceTokens, ReplacesOnlyWholeTokens) {
  // A letter or digit touching the name blocks a match, so "wolf2" and "2wolf" stay, while '_'
  // counts as a boundary and "wolf_head" becomes "fox_head". Matching is case-sensitive. The
  // expected strings split the literal before "fox" because 'f' is a hex digit and would otherwise
  // be read as part of the preceding \x escape.
  const TextCase cases[] = {
      {"entity.mymod.wolf", "entity.mymod.fox", 1},
      {"wolf_head", "fox_head", 1},
      {"mymod:wolf", "mymod:fox", 1},
      {"textures/entity/wolf.png", "textures/entity/fox.png", 1},
      {"\"wolf\"", "\"fox\"", 1},
      {"wolf-wolf wolf", "fox-fox fox", 3},
      {"wolf", "fox", 1},
      {"werewolf", "werewolf", 0},
      {"wolf2", "wolf2", 0},
      {"wolfs", "wolfs", 0},
      {"Wolf", "Wolf", 0},
      {"WOLF", "WOLF", 0},
      {"2wolf", "2wolf", 0},
      {"", "", 0},
      // Bytes of a multi-byte character are boundaries.
      {"\xC3\xA9wolf\xE2\x86\x92",
       "\xC3\xA9"
       "fox\xE2\x86\x92",
       1},
      // Not valid UTF-8: still plain bytes.
      {"\xFFwolf\xFE",
       "\xFF"
       "fox\xFE",
       1},
  };
  Renames renames = wolfToFox();
  for (const auto& c : cases) {
    Replaced r = renames.replaceTokens(c.in);
    EXPECT_EQ(r.text, c.out) << c.in;
    EXPECT_EQ(r.count, c.count) << c.in;
  }
}

TEST(ReplaceTokens, OccurrencesDoNotOverlap) {
  // "aa" in "aaaa": found at 0 (not a token: 'a' follows), search resumes at 2.
  Renames renames({{"aa", "b"}});
  // The second search finds "aa" at 2, where an 'a' stands before it, so neither occurrence
  // counts.
  EXPECT_EQ(renames.replaceTokens("aaaa").count, 0);
  EXPECT_EQ(renames.replaceTokens("aa aa").text, "b b");
  // A non-token occurrence hides a token that overlaps it.
  Renames ab({{"aba", "x"}});
  // "aba" occurs at 0 and at 2, and each touches a 'b' of the other, so nothing is replaced.
  Replaced r = ab.replaceTokens("ababa");
  EXPECT_EQ(r.text, "ababa");
  EXPECT_EQ(r.count, 0);
}

TEST(ReplaceTokens, LongestNameFirst) {
  // Replacing "wolf" first would give "fox_king_spawn", and "wolf_king" would no longer be found.
  Renames king({{"wolf_king", "lion"}, {"wolf", "fox"}});
  Replaced r = king.replaceTokens("wolf_king_spawn and wolf");
  EXPECT_EQ(r.text, "lion_spawn and fox");
  EXPECT_EQ(r.count, 2);

  // The shorter name rewrites the new text of the longer one.
  Renames chained({{"wolf_king", "big_wolf"}, {"wolf", "fox"}});
  // Both steps are counted: "wolf_king" becomes "big_wolf" (1), then its "wolf" becomes "fox" (2).
  r = chained.replaceTokens("wolf_king");
  EXPECT_EQ(r.text, "big_fox");
  EXPECT_EQ(r.count, 2);
}

TEST(ReplaceTokens, NoPairsAndPathsMarkerChangeNothing) {
  EXPECT_EQ(Renames().replaceTokens("wolf").text, "wolf");
  Renames markerOnly = Renames().withPathsMarker();
  // The marker is not a pair, so a set holding only the marker still reports itself empty.
  EXPECT_TRUE(markerOnly.empty());
  // The length 9 is needed because the text contains a zero byte; without it the string would end
  // after "a".
  Replaced r = markerOnly.replaceTokens(std::string("a\0paths b", 9));
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.text, std::string("a\0paths b", 9));
}

TEST(ReplaceDisplay, TitleCasedForms) {
  // Only the title-cased form is looked for, so in the first row the lower-case key keeps "wolf"
  // while the value "Wolf" changes, giving a count of 1.
  const TextCase cases[] = {
      {R"({"entity.mymod.wolf": "Wolf"})", R"({"entity.mymod.wolf": "Fox"})", 1},
      {"Wolf Pup", "Fox Pup", 1},
      {"Werewolf", "Werewolf", 0},
      {"wolf", "wolf", 0},
  };
  Renames renames = wolfToFox();
  for (const auto& c : cases) {
    Replaced r = renames.replaceDisplay(c.in);
    EXPECT_EQ(r.text, c.out) << c.in;
    EXPECT_EQ(r.count, c.count) << c.in;
  }
  // Underscores turn into spaces between capitalised words: "big_wolf" is searched as "Big Wolf"
  // and written as "Small Fox". Had "Wolf" gone first, the text would read "Big Cub and Cub".
  Renames big({{"big_wolf", "small_fox"}, {"wolf", "cub"}});
  Replaced r = big.replaceDisplay("Big Wolf and Wolf");
  EXPECT_EQ(r.text, "Small Fox and Cub");
  EXPECT_EQ(r.count, 2);
  // An old name with no display form is skipped.
  EXPECT_EQ((Renames{{"__", "ab"}}).replaceDisplay("x  y").count, 0);
}

// Covers the edges of what is allowed: a digit, a trailing underscore, a name of two characters
// and one of 40. A set without pairs is valid too.
TEST(Validate, AcceptsLowerCaseNamesAndTheMarker) {
  EXPECT_TRUE(wolfToFox().validate());
  EXPECT_TRUE((Renames{{"wolf_king2", "a_"}}).withPathsMarker().validate());
  EXPECT_TRUE(Renames().validate());
  EXPECT_TRUE((Renames{{std::string(40, 'a'), "ok"}}).validate());
}

TEST(Validate, RejectsWithQuotedNames) {
  // Names of 1 and 41 characters fail just outside the accepted lengths, with the same message as
  // a bad character. The message escapes what it quotes: in these raw strings the \" and \n are a
  // literal backslash and the character after it.
  const struct {
    std::string from, to, error;
  } cases[] = {
      {"Wolf", "fox", R"(names may only use a-z, 0-9 and _ (got "Wolf" → "fox"))"},
      {"a", "b", R"(names may only use a-z, 0-9 and _ (got "a" → "b"))"},
      {std::string(41, 'a'), "fox",
       "names may only use a-z, 0-9 and _ (got \"" + std::string(41, 'a') + "\" → \"fox\")"},
      {"wolf", "fox-1", R"(names may only use a-z, 0-9 and _ (got "wolf" → "fox-1"))"},
      {"wolf", "", R"(names may only use a-z, 0-9 and _ (got "wolf" → ""))"},
      {"wo\"lf", "fox", R"(names may only use a-z, 0-9 and _ (got "wo\"lf" → "fox"))"},
      {"wolf\n", "fox", R"(names may only use a-z, 0-9 and _ (got "wolf\n" → "fox"))"},
  };
  for (const auto& c : cases) {
    auto status = (Renames{{c.from, c.to}}).validate();
    // Stops the test here on an unexpected success, since the next line reads the error.
    ASSERT_FALSE(status) << c.from;
    EXPECT_EQ(status.error().text, c.error);
  }
}

TEST(IsTextEntry, SuffixesInAnyCase) {
  // The suffix has to include its dot and end the path: "json" alone and "a.json5" are not text.
  const struct {
    const char* path;
    bool text;
  } cases[] = {
      {"a/b.json", true},     {"a/b.JSON", true},   {"META-INF/mods.toml", true}, {"pack.mcmeta", true},
      {"x.txt", true},        {"en_us.lang", true}, {"a.properties", true},       {"a.cfg", true},
      {"f.mcfunction", true}, {"a.png", false},     {"a.class", false},           {"json", false},
      {"a.json5", false},     {"a.jsonx", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isTextEntry(c.path), c.text) << c.path;
}

// `count` adds the replacements in the path to those in the contents.
struct EntryCase {
  std::string path, bytes, newPath, newBytes;
  int count;
};

TEST(TransformEntry, PathsAndContents) {
  // For spawn.json the directory and the id each change once, hence 2. The PNG changes in its path
  // only, because its suffix is not a text one. Under META-INF, mods.toml is rewritten but
  // wolf.txt is left alone. The directory "Lang" with a capital does not count as translations, so
  // its "Wolf" stays.
  const EntryCase cases[] = {
      {"assets/mymod/textures/entity/wolf.png", "\x89PNG wolf", "assets/mymod/textures/entity/fox.png", "\x89PNG wolf",
       1},
      {"data/mymod/wolf/spawn.json", R"({"id": "mymod:wolf"})", "data/mymod/fox/spawn.json", R"({"id": "mymod:fox"})",
       2},
      {"assets/mymod/lang/en_us.json", R"({"entity.mymod.wolf": "Wolf Pup"})", "assets/mymod/lang/en_us.json",
       R"({"entity.mymod.fox": "Fox Pup"})", 2},
      // Display names only change in translations.
      {"assets/mymod/wolf.json", R"({"name": "Wolf"})", "assets/mymod/fox.json", R"({"name": "Wolf"})", 1},
      {"assets/mymod/Lang/en_us.json", R"("Wolf")", "assets/mymod/Lang/en_us.json", R"("Wolf")", 0},
      {"META-INF/MANIFEST.MF", "wolf", "META-INF/MANIFEST.MF", "wolf", 0},
      {"META-INF/wolf.txt", "wolf", "META-INF/wolf.txt", "wolf", 0},
      {"META-INF/mods.toml", "modId=\"wolf\"", "META-INF/mods.toml", "modId=\"fox\"", 1},
      {"data/wolf.MCFUNCTION", "summon mymod:wolf", "data/fox.MCFUNCTION", "summon mymod:fox", 2},
      // Not a class file although named like one: kept as it is.
      {"com/example/Wolf.class", "wolf", "com/example/Wolf.class", "wolf", 0},
  };
  Renames renames = wolfToFox();
  for (const auto& c : cases) {
    auto r = renames.transformEntry(c.path, c.bytes);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->path, c.newPath) << c.path;
    EXPECT_EQ(r->bytes, c.newBytes) << c.path;
    EXPECT_EQ(r->count, c.count) << c.path;
  }
}

TEST(TransformEntry, PathsMarkerRenamesPathOnly) {
  Renames renames = wolfToFox().withPathsMarker();
  // The same entry without the marker would have its key renamed as well and count 2.
  auto r = renames.transformEntry("assets/mymod/wolf/model.json", R"({"wolf": 1})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->path, "assets/mymod/fox/model.json");
  EXPECT_EQ(r->bytes, R"({"wolf": 1})");
  EXPECT_EQ(r->count, 1);
}

TEST(TransformEntry, ClassFilesKeepTheirPath) {
  // A class is found by its type name, which renaming keeps.
  Renames renames = wolfToFox();
  auto r = renames.transformEntry("com/example/wolf/Thing.class", "not a class");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->path, "com/example/wolf/Thing.class");
  // entryPath() has to agree with transformEntry() that a class keeps its path, even with a
  // matching directory in it.
  EXPECT_EQ(renames.entryPath("com/example/wolf/Thing.class").count, 0);
}

TEST(TransformEntry, ClassErrorNamesTheEntry) {
  // Unlike the class entries above, these bytes start with the class file signature, so they are
  // parsed and can fail. The explicit length keeps the zero bytes; the last byte, 2, is the tag
  // named in the error.
  std::string broken("\xCA\xFE\xBA\xBE\x00\x00\x00\x3D\x00\x03\x02", 11);
  auto r = wolfToFox().transformEntry("com/example/Wolf.class", broken);
  ASSERT_FALSE(r);
  // The entry's path is put before the parser's message, so a failure can be traced to one entry
  // of the archive.
  EXPECT_EQ(r.error().text, "com/example/Wolf.class: unknown constant tag 2");
}

}  // namespace
}  // namespace pelterra

/*
 * Checks title casing and URL escaping against fixed inputs, empty text included.
 */
#include "util/text.h"

#include <gtest/gtest.h>

#include <utility>

using namespace pelterra;

TEST(TitleCase, WordsSplitAtBlanksAndUnderscoresFirstAsciiLetterUp) {
  const std::pair<const char*, const char*> cases[] = {
      {"dragon_boss", "Dragon Boss"}, {"__mr_DRAGON_", "Mr DRAGON"}, {"s01", "S01"}, {"", ""}, {"  a \t b  ", "A B"},
      {"éclair_x", "éclair X"},       {"1st_place", "1st Place"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(titleCase(in), want) << in;
}

TEST(UrlEscape, KeepsOnlyUnreservedAsciiAndEncodesTheRest) {
  EXPECT_EQ(urlEscape("C:\\Mods\\My Mod.jar"), "C%3A%5CMods%5CMy%20Mod.jar");
  EXPECT_EQ(urlEscape("a~b/c-d_e.f"), "a%7Eb%2Fc-d_e.f");
  // Escaping works on bytes, not characters: é is C3 A9 in UTF-8 and so becomes two escapes.
  EXPECT_EQ(urlEscape("é"), "%C3%A9");
  EXPECT_EQ(urlEscape(""), "");
}

#include "util/names.h"

#include <gtest/gtest.h>

namespace pelterra {
namespace {

TEST(Names, FilterLowerCasesAndCollapsesRuns) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"", ""},
      {"skin", "skin"},
      {"My Dragon", "my_dragon"},
      {"My  --Dragon!!", "my_--dragon_"},
      {"a.b_c-d", "a.b_c-d"},
      {"  lead", "_lead"},
      {"ÄRGER", "_rger"},     // Ä lower-cases to ä, which is outside the set
      {"Ωmega€€", "_mega_"},  // one run of several multi-byte characters
      {"tab\there", "tab_here"},
      {"日本", "_"},
  };
  for (const auto& c : cases) EXPECT_EQ(filterName(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace pelterra

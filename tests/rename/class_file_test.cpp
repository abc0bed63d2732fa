/*
 * Checks how names are replaced inside Java class files, first on constant pools built by hand and
 * then on classes that javac compiles and java runs. A table fixes which texts count as type
 * names, since renameClass must leave those alone while it rewrites other strings. The hand-built
 * tests compare the whole output with a second built file and check how many constants changed.
 * The compiled tests go through transformEntry, write the result to a temporary folder and run it;
 * they are skipped where no Java tools are found.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "files/helpers.h"
#include "rename/class_builder.h"
#include "rename/renames.h"

namespace pelterra {
namespace {

using test::ClassBuilder;

namespace fs = std::filesystem;

// "fox" is one byte shorter than "wolf", so a renamed constant needs a new length field too: 00 04
// becomes 00 03. A length left as it was would make the walk swallow the next constant's tag.
Renames wolfToFox() { return Renames{{"wolf", "fox"}}; }

// Two shapes pass: a path with "/" whose last part starts with an ASCII capital, and a descriptor
// such as `[I` or `()V`. That is why `Lwolf;` counts as a type although the bare words `wolf` and
// `Wolf` do not, and why a last part starting with a two-byte accented capital fails.
TEST(LooksLikeTypeName, Table) {
  const struct {
    const char* text;
    bool type;
  } cases[] = {
      {"com/example/mymod/WolfEntity", true},
      {"(Lcom/example/mymod/WolfEntity;)V", true},
      {"Lwolf;", true},
      {"[I", true},
      {"()V", true},
      {"java/lang/String", true},
      {"$x/A", true},
      {"_a/b/C1", true},
      {"a/$Z", false},  // last part must start with A-Z
      {"com/example/wolf/util", false},
      {"com/example/wolf/Util", true},
      {"textures/entity/wolf.png", false},
      {"textures/entity/Wolf.png", false},  // "." is not part of a name
      {"mymod:wolf", false},
      {"entity.mymod.wolf", false},
      {"wolf", false},
      {"Wolf", false},  // a single word, no "/"
      {"1a/B", false},  // cannot start with a digit
      {"a//B", false},
      {"a/B/", false},
      {"/a/B", false},
      {"a/B c", false},
      {"", false},
      {"a/\xC3\x89t", false},
  };
  for (const auto& c : cases) EXPECT_EQ(looksLikeTypeName(c.text), c.type) << c.text;
}

TEST(RenameClass, RewritesNamesAndKeepsTypes) {
  const std::string tail = "TAIL wolf";  // after the pool: copied byte for byte
  std::string in = ClassBuilder()
                       .utf8("textures/entity/wolf.png")
                       .utf8("com/example/mymod/WolfEntity")
                       .utf8("mymod:wolf")
                       .utf8("(Lcom/example/mymod/WolfEntity;)V")
                       .utf8("entity.mymod.wolf")
                       .utf8("com/example/wolf/util")
                       .utf8("com/example/wolf/Util")
                       .utf8("werewolf")
                       .build(tail);
  std::string want = ClassBuilder()
                         .utf8("textures/entity/fox.png")
                         .utf8("com/example/mymod/WolfEntity")
                         .utf8("mymod:fox")
                         .utf8("(Lcom/example/mymod/WolfEntity;)V")
                         .utf8("entity.mymod.fox")
                         .utf8("com/example/fox/util")
                         .utf8("com/example/wolf/Util")
                         .utf8("werewolf")
                         .build(tail);
  auto r = wolfToFox().renameClass(in);
  ASSERT_TRUE(r) << r.error().text;
  // Comparing all bytes also covers the length fields and the tail, whose own "wolf" must survive.
  EXPECT_EQ(r->bytes, want);
  // The four are the texture path, `mymod:wolf`, `entity.mymod.wolf` and `com/example/wolf/util`.
  // The three type names stay, and so does `werewolf`, where "wolf" is only the end of a longer
  // word.
  EXPECT_EQ(r->count, 4);
}

TEST(RenameClass, WideConstantsTakeTwoSlots) {
  // Pool count 6: slots 1-2 (Long), 3 (Utf8), 4-5 (Double): the last constant ends exactly at the count.
  std::string in = ClassBuilder().constant(5, 8, 2).utf8("wolf").constant(6, 8, 2).build("wolf");
  auto r = wolfToFox().renameClass(in);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->count, 1);
  // The pool count stays 6, because a rename changes the length of a text but never the number of
  // slots.
  EXPECT_EQ(r->bytes, ClassBuilder().constant(5, 8, 2).utf8("fox").constant(6, 8, 2).build("wolf"));
  // Were the Long counted as one slot, the walk would read the tail as a constant.
  EXPECT_EQ(r->bytes.substr(r->bytes.size() - 4), "wolf");
}

TEST(RenameClass, EveryListedTagIsWalked) {
  ClassBuilder b;
  b.constant(3, 4).constant(4, 4).constant(7, 2).constant(8, 2).constant(9, 4).constant(10, 4);
  b.constant(11, 4).constant(12, 4).constant(15, 3).constant(16, 2).constant(17, 4).constant(18, 4);
  // The Utf8 comes last on purpose: it is found only if the walk skipped the right number of bytes
  // for each tag before it. The filler bytes are all 1, so a body size taken too short would make
  // the walk read a filler byte as a Utf8 tag.
  b.constant(19, 2).constant(20, 2).utf8("wolf");
  auto r = wolfToFox().renameClass(b.build());
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->count, 1);
}

TEST(RenameClass, Errors) {
  // The header with the pool count takes 10 bytes and the first constant 7 (tag, two length bytes,
  // "wolf"), so a cut at 17 falls between constants and one at 19 leaves half of the second
  // length. The Long cut at 15 keeps its tag and four of its eight body bytes. The cut at 12 in
  // the last check splits the first length.
  std::string twoUtf8 = ClassBuilder().utf8("wolf").utf8("mymod:wolf").build();
  // Tag 255 shows that the tag is read as an unsigned byte; as a signed one it would be reported
  // as -1.
  const struct {
    const char* what;
    std::string data;
    std::string error;
  } cases[] = {
      {"tag 2", ClassBuilder().utf8("wolf").constant(2, 4).build(), "unknown constant tag 2"},
      {"tag 0", ClassBuilder().constant(0, 0).build(), "unknown constant tag 0"},
      {"tag 13", ClassBuilder().constant(13, 0).build(), "unknown constant tag 13"},
      {"tag 255", ClassBuilder().constant(255, 0).build(), "unknown constant tag 255"},
      {"cut between constants", twoUtf8.substr(0, 10 + 7), "broken class file"},
      {"count beyond the pool", ClassBuilder().utf8("wolf").build("", 3), "broken class file"},
      {"empty pool with a count", ClassBuilder().build("", 2), "broken class file"},
      {"cut inside a Utf8 text", twoUtf8.substr(0, twoUtf8.size() - 2), "broken class file"},
      {"cut inside a Utf8 length", twoUtf8.substr(0, 10 + 7 + 2), "broken class file"},
      {"cut inside a Long", ClassBuilder().constant(5, 8, 2).build().substr(0, 15), "broken class file"},
  };
  for (const auto& c : cases) {
    auto r = wolfToFox().renameClass(c.data);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().text, c.error) << c.what;
  }
  // Broken files fail even with nothing to rename.
  EXPECT_FALSE(Renames().renameClass(twoUtf8.substr(0, 12)));
}

TEST(RenameClass, NotAClassFileIsKept) {
  // Such data comes back unchanged and without an error, unlike a class file whose pool is broken.
  // The second string has the class file magic but ends after seven bytes, before the pool count
  // at offset 8. Its length is given because the text holds null bytes.
  for (std::string data : {std::string("wolf"), std::string("\xCA\xFE\xBA\xBE\x00\x00\x00", 7),
                           std::string("PK\x03\x04 wolf wolf wolf")}) {
    auto r = wolfToFox().renameClass(data);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->bytes, data);
    EXPECT_EQ(r->count, 0);
  }
}

TEST(RenameClass, TextThatWouldGrowTooLongIsKept) {
  // "wolf" -> "wolves" adds 2 bytes. A text that ends at 65,534 bytes is
  // written; one that would reach 65,535 is kept as it was and not counted.
  Renames grow{{"wolf", "wolves"}};
  // The space makes "wolf" a word of its own, or it would not be renamed at all. 65,527 fillers
  // and 5 bytes give 65,532, which grows to 65,534; the second string has one filler more and
  // would reach 65,535.
  std::string fits = std::string(65532 - 5, 'x') + " wolf";
  std::string tooLong = std::string(65533 - 5, 'x') + " wolf";
  ASSERT_EQ(fits.size() + 2, 65534u);

  auto r = grow.renameClass(ClassBuilder().utf8(fits).utf8("wolf").build());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->count, 2);
  EXPECT_EQ(r->bytes, ClassBuilder().utf8(fits.substr(0, fits.size() - 4) + "wolves").utf8("wolves").build());

  // A text that is too long does not fail the file or stop the walk: the short "wolf" after it is
  // still renamed, so the count is 1.
  r = grow.renameClass(ClassBuilder().utf8(tooLong).utf8("wolf").build());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->count, 1);
  EXPECT_EQ(r->bytes, ClassBuilder().utf8(tooLong).utf8("wolves").build());
}

// --- Real class files compiled by javac and run by java. ---

using testing::haveJava;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;
constexpr auto run = &testing::runOutput;

// The long and the double put two-slot constants into a pool made by javac. The printed text
// `com/example/mymod/WolfEntity` equals the class's own internal name, and equal texts share one
// Utf8 constant, so renaming it would rename the class as well. The method `wolf` adds the bare
// word to the pool. Run without arguments, args.length is 0 and the numbers print as written.
constexpr const char* kJavaSource = R"(package com.example.mymod;

public class WolfEntity {
    static String wolf() { return "mymod:wolf"; }

    public static void main(String[] args) {
        long big = 1234567890123L + args.length;
        double ratio = 2.5 + args.length;
        System.out.println("textures/entity/wolf.png");
        System.out.println(wolf());
        System.out.println("entity.mymod.wolf");
        System.out.println("com/example/wolf/util");
        System.out.println("com/example/mymod/WolfEntity");
        System.out.println("(Lcom/example/mymod/WolfEntity;)V");
        System.out.println("Wolf werewolf");
        System.out.println(big + " " + ratio);
        System.out.println(WolfEntity.class.getName());
    }
}
)";

TEST(RenameClass, CompiledClassStillRunsWithNewNames) {
  if (!haveJava()) GTEST_SKIP() << "javac and java are needed";
  TempDir dir;
  fs::path source = dir.path() / "src" / "WolfEntity.java";
  writeFile(source, kJavaSource);
  fs::path classes = dir.path() / "classes";
  ASSERT_TRUE(run("javac -d '" + classes.string() + "' '" + source.string() + "'"));

  const std::string entry = "com/example/mymod/WolfEntity.class";
  std::string original = readFile(classes / entry);
  auto renamed = wolfToFox().transformEntry(entry, original);
  ASSERT_TRUE(renamed) << renamed.error().text;
  // java looks a class up by a path that matches its internal name. That name is kept, so the path
  // must be kept too.
  EXPECT_EQ(renamed->path, entry);
  // Three string constants, the package-like path, and the method name "wolf".
  EXPECT_EQ(renamed->count, 5);

  fs::path out = dir.path() / "renamed";
  writeFile(out / renamed->path, renamed->bytes);
  auto printed = run("java -cp '" + out.string() + "' com.example.mymod.WolfEntity");
  ASSERT_TRUE(printed);
  EXPECT_EQ(*printed,
            "textures/entity/fox.png\n"
            "mymod:fox\n"
            "entity.mymod.fox\n"
            "com/example/fox/util\n"
            "com/example/mymod/WolfEntity\n"
            "(Lcom/example/mymod/WolfEntity;)V\n"
            "Wolf werewolf\n"
            "1234567890123 2.5\n"
            "com.example.mymod.WolfEntity\n");
}

TEST(RenameClass, CompiledClassesLinkAcrossFiles) {
  // A renamed method name must be renamed in the caller as well.
  if (!haveJava()) GTEST_SKIP() << "javac and java are needed";
  TempDir dir;
  // SEED is a compile-time constant, so javac copies 42 into Main's pool and both files carry a
  // two-slot Long. In `spawn_wolf` the "_" separates words, so the name becomes `spawn_fox`.
  writeFile(dir.path() / "src" / "Registry.java", R"(package com.example.mymod;
public class Registry {
    public static final long SEED = 42L;
    public static String spawn_wolf(String id) { return "spawned " + id; }
}
)");
  writeFile(dir.path() / "src" / "Main.java", R"(package com.example.mymod;
public class Main {
    public static void main(String[] args) {
        System.out.println(Registry.spawn_wolf("mymod:wolf") + " " + (Registry.SEED + args.length));
    }
}
)");
  fs::path classes = dir.path() / "classes";
  ASSERT_TRUE(run("javac -d '" + classes.string() + "' '" + (dir.path() / "src" / "Registry.java").string() + "' '" +
                  (dir.path() / "src" / "Main.java").string() + "'"));
  fs::path out = dir.path() / "renamed";
  for (const char* name : {"Registry", "Main"}) {
    std::string entry = std::string("com/example/mymod/") + name + ".class";
    // Each file is changed on its own, with no knowledge of the other. Were the method renamed in
    // only one of them, java would stop with a NoSuchMethodError.
    auto renamed = wolfToFox().transformEntry(entry, readFile(classes / entry));
    ASSERT_TRUE(renamed) << renamed.error().text;
    EXPECT_GT(renamed->count, 0) << name;
    writeFile(out / renamed->path, renamed->bytes);
  }
  auto printed = run("java -cp '" + out.string() + "' com.example.mymod.Main");
  ASSERT_TRUE(printed);
  EXPECT_EQ(*printed, "spawned mymod:fox 42\n");
}

}  // namespace
}  // namespace pelterra

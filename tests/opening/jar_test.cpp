/*
 * Checks how a jar record answers Read: by exact name, with entries added later hiding archive
 * entries of the same name, and with the archive reader's error text passed on. The records are
 * built in memory from small archives. Additions belong to the time before a record is shared;
 * after that, threads read it through a pointer to const, with no lock in the test.
 */
#include "opening/jar.h"

#include <gtest/gtest.h>

#include <thread>

#include "files/helpers.h"
#include "files/zip.h"
#include "opening/open.h"
#include "util/thread.h"

namespace pelterra {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;
using testing::makePng;
using testing::makeZip;

TEST(JarRead, VirtualEntriesShadowZipEntries) {
  // Virtual entries are filed while the record is built, before hand-over.
  auto opened = buildJarRecord(
      "v.jar", SharedBytes::of(makeZip({{"assets/m/textures/a.png", makePng(4, 4)}, {"dir/", ""}, {"x.txt", "zip"}})));
  ASSERT_TRUE(opened);
  Jar& jar = **opened;
  addVirtual(jar, "x.txt", "virtual one");
  addVirtual(jar, "new.bin", "");
  addVirtual(jar, "x.txt", "virtual two");
  EXPECT_EQ(*jar.Read("x.txt"), "virtual two");
  EXPECT_EQ(*jar.Read("new.bin"), "");
  EXPECT_EQ(*jar.Read("dir/"), "");
  // Listing order is the order of first filing: the archive's x.txt, then the first virtual x.txt.
  // Replacing a virtual entry adds no further line.
  EXPECT_EQ(jar.order, (std::vector<std::string>{"assets/m/textures/a.png", "dir/", "x.txt", "x.txt", "new.bin"}));
  for (const char* missing : {"", "X.txt", "assets/m/textures/A.png", "dir", "/x.txt"}) {
    auto r = jar.Read(missing);
    ASSERT_FALSE(r) << missing;
    EXPECT_EQ(r.error().text, std::string("not found: ") + missing);
  }
}

TEST(JarRead, ZipErrorsComeBackUnchanged) {
  std::string image = makeZip({{"assets/m/textures/a.png", makePng(4, 4)}, {"b.txt", "hello hello hello"}});
  // Offset 16 of a central directory header is the CRC-32, and rfind picks the last header, so one
  // flipped bit breaks b.txt and leaves a.png intact.
  image[image.rfind("PK\x01\x02") + 16] ^= 1;
  auto jar = OpenJar("e.jar", image);
  ASSERT_TRUE(jar);
  auto direct = (*jar)->zr.read((*jar)->zr.entries()[1]);
  auto viaJar = (*jar)->Read("b.txt");
  ASSERT_FALSE(viaJar);
  EXPECT_EQ(viaJar.error().text, direct.error().text);
}

TEST(JarRead, ManyThreadsReadAFiledRecord) {
  Entries entries;
  for (int i = 0; i < 100; ++i)
    entries.emplace_back("assets/m/textures/t" + std::to_string(i) + ".png", makePng(8, 8, i));
  auto opened = OpenJar("t.jar", makeZip(entries));
  ASSERT_TRUE(opened);
  std::shared_ptr<const Jar> jar = *opened;
  // Workers just count mismatches; the total is checked after the joins.
  std::atomic<int> bad{0};
  std::vector<pelterra::Thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (int round = 0; round < 10; ++round)
        for (const auto& [name, bytes] : entries) {
          auto r = jar->Read(name);
          if (!r || *r != bytes) ++bad;
        }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace pelterra

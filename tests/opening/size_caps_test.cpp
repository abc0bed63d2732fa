// Zip bombs in the files the catalogue parses: an entry of a few kilobytes
// that inflates to tens of megabytes of JSON. `pelterra catalog` must open
// the file with its peak memory under a fixed bound and say what it skipped.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "files/helpers.h"

namespace pelterra {
namespace {

using testing::TempDir;

struct Measured {
  int status = -1;
  long maxRssKiB = 0;
  std::string out;
};

// Runs `pelterra catalog FILE` and measures the child's peak resident size.
Measured catalogMeasured(const TempDir& dir, const std::string& file) {
  Measured r;
  auto out = dir / "stdout";
  pid_t pid = fork();
  if (pid == 0) {
    FILE* f = std::freopen(out.c_str(), "w", stdout);
    if (!f) _exit(127);
    execl(PELTERRA_BINARY, PELTERRA_BINARY, "catalog", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.maxRssKiB = usage.ru_maxrss;
  r.out = testing::readFile(out);
  return r;
}

// "[0,0,0,...]": deflates about a thousandfold, and a document tree of it
// costs about eight times its text.
std::string zerosArray(std::size_t bytes) {
  std::string s = "[";
  s.reserve(bytes + 2);
  while (s.size() + 2 < bytes) s += "0,";
  s += "0]";
  return s;
}

// Every file the catalogue reads whole: the JSON it parses, and the
// textures and class files it hashes or searches for texture names. A bomb
// in any of them must not cost its size, and the catalogue says it skipped it.
TEST(SizeCaps, BombsKeepThePeakBounded) {
  const auto json = [] { return zerosArray(96u << 20); };
  const auto zeroPadded = [](std::string start) {
    start.resize(300u << 20, '\0');
    return start;
  };
  struct Bomb {
    std::string path;
    std::function<std::string()> make;
  };
  const Bomb bombs[] = {
      {"fabric.mod.json", json},
      {"assets/mm/lang/en_us.json", json},
      {"assets/mm/models/item/bomb.json", json},
      {"assets/mm/geo/bomb.geo.json", json},
      {"assets/mm/lang/de_de.json", json},
      {"assets/mm/textures/entity/bomb.png", [&] { return zeroPadded(testing::makePng(16, 16)); }},
      {"com/example/Bomb.class", [&] { return zeroPadded("bomb.png"); }},
  };
  TempDir dir;
  for (const Bomb& b : bombs) {
    SCOPED_TRACE(b.path);
    auto jar = dir / "bomb.jar";
    {
      // Made and let go before the engine runs: a forked child's peak counts
      // what it shared with this process before exec.
      std::string zip =
          testing::makeZip({{"assets/mm/textures/entity/hero.png", testing::makePng(16, 16)}, {b.path, b.make()}});
      ASSERT_LT(zip.size(), 1u << 20);
      testing::writeFile(jar, zip);
    }
    Measured r = catalogMeasured(dir, jar.string());
    ASSERT_EQ(r.status, 0);
    EXPECT_LT(r.maxRssKiB, 256 * 1024) << "peak resident size in KiB";
    auto j = nlohmann::json::parse(r.out);
    EXPECT_TRUE(j["textures"].contains("assets/mm/textures/entity/hero.png"));
    EXPECT_FALSE(j["textures"].contains(b.path));
    ASSERT_TRUE(j.contains("warning"));
    EXPECT_NE(j["warning"].get<std::string>().find(b.path), std::string::npos) << j["warning"];
  }
}

// Files of ordinary size under each cap are still read.
TEST(SizeCaps, FilesUnderTheCapsAreRead) {
  TempDir dir;
  std::string lang = "{";
  for (int i = 0; lang.size() < (3u << 20); ++i) lang += "\"item.mm.k" + std::to_string(i) + "\":\"Some text here\",";
  lang += "\"entity.mm.hero\":\"The Hero\"}";
  auto jar = dir / "ok.jar";
  testing::writeFile(jar, testing::makeZip({{"fabric.mod.json", R"({"id":"mm","name":"My Mod"})"},
                                            {"assets/mm/textures/entity/hero.png", testing::makePng(64, 64)},
                                            {"assets/mm/lang/en_us.json", lang},
                                            {"assets/mm/qon/hero.json",
                                             R"({"tex":["mm:textures/entity/hero.png"],"bones":[{"n":"head"}],)"
                                             R"("quads":{"0":[]}})"}}));
  Measured r = catalogMeasured(dir, jar.string());
  ASSERT_EQ(r.status, 0);
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["modId"], "mm");
  EXPECT_FALSE(j.contains("warning"));
  ASSERT_EQ(j["models"].size(), 1u);
  EXPECT_EQ(j["models"][0]["display"], "The Hero");
}

}  // namespace
}  // namespace pelterra

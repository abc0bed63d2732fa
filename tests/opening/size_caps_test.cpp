// Zip bombs in the files the catalogue parses: an entry of a few kilobytes
// that inflates to tens of megabytes of JSON. `pelterra catalog` must open
// the file with its peak memory under a fixed bound and say what it skipped.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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
  // A catalogue far larger than any test expects is not read: this process
  // would keep its memory, and the children forked after it would count it.
  std::error_code ec;
  if (std::filesystem::file_size(out, ec) < (64u << 20) && !ec) r.out = testing::readFile(out);
  return r;
}

// Writes what `make` gives to `file` in a child process, so that making a
// large input never raises this process's memory, which every child forked
// after it would count in its peak.
void makeInChild(const std::filesystem::path& file, const std::function<std::string()>& make) {
  pid_t pid = fork();
  if (pid == 0) {
    std::string bytes = make();
    testing::writeFile(file, bytes);
    _exit(bytes.size() < (2u << 20) ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the input could not be made, or is over 2 MiB";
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

// Builds an archive entry by entry, so that a test never holds every
// entry's bytes at once.
class ZipBuilder {
 public:
  ZipBuilder& add(const std::string& name, std::string_view data) {
    zip::FileHeader h;
    h.name = name;
    h.method = zip::kDeflate;
    EXPECT_TRUE(w_.add(h, data));
    return *this;
  }
  std::string finish() {
    Result<std::string> out = w_.finish();
    EXPECT_TRUE(out);
    return out ? *out : std::string();
  }

 private:
  zip::Writer w_;
};

// An archive whose entries `name(0)` ... `name(count - 1)` all point at the
// one stored stream of `data`: each name costs a central-directory record
// (about 80 bytes), and reading them all inflates the data `count` times.
std::string overlappingZip(const std::vector<std::pair<std::string, std::string>>& first, std::string_view data,
                           int count, const std::function<std::string(int)>& name) {
  ZipBuilder b;
  for (const auto& [n, d] : first) b.add(n, d);
  b.add(name(0), data);
  const std::string one = b.finish();
  Result<zip::Reader> r = zip::Reader::open(std::make_shared<const std::string>(one));
  if (!r) return {};
  const std::vector<zip::Entry>& entries = r->entries();
  const zip::Entry& shared = entries.back();
  auto le = [](std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto central = [&](std::string& out, const zip::Entry& e, const std::string& entryName) {
    le(out, 0x02014b50, 4);
    le(out, 20, 2), le(out, 20, 2), le(out, 0, 2), le(out, e.method, 2), le(out, 0, 2), le(out, e.modDate, 2);
    le(out, e.crc32, 4), le(out, e.compressedSize, 4), le(out, e.uncompressedSize, 4);
    le(out, entryName.size(), 2), le(out, 0, 2), le(out, 0, 2), le(out, 0, 2), le(out, 0, 2), le(out, 0, 4);
    le(out, e.localHeaderOffset, 4);
    out += entryName;
  };
  std::uint64_t dataEnd = shared.localHeaderOffset + 30 + shared.name.size() + shared.compressedSize;
  std::string out = one.substr(0, dataEnd);
  const std::uint64_t cdStart = out.size();
  int records = 0;
  for (std::size_t i = 0; i + 1 < entries.size(); ++i, ++records) central(out, entries[i], entries[i].name);
  for (int i = 0; i < count; ++i, ++records) central(out, shared, name(i));
  const std::uint64_t cdSize = out.size() - cdStart;
  le(out, 0x06054b50, 4), le(out, 0, 2), le(out, 0, 2), le(out, records, 2), le(out, records, 2);
  le(out, cdSize, 4), le(out, cdStart, 4), le(out, 0, 2);
  return out;
}

// Small files whose catalogue, before one budget bounded each open, cost
// gigabytes or minutes: what the catalogue derived from entries that each
// pass their cap (a language key's every tail, each identical texture
// listing all others, the text of model files kept for a window, every
// texture name a class file mentions, kept Blockbench trees, skins of a
// models zip held twice), parallel reads that grew with the cores, and
// names sharing one stream. Each must open with its peak under 256 MiB
// when told it has eight cores, keep what it can and say what it left out.
TEST(SizeCaps, HostileFilesKeepThePeakBounded) {
  const std::string hero = testing::makePng(16, 16);
  const std::string heroPath = "assets/mm/textures/entity/hero.png";
  struct Hostile {
    const char* what;
    std::string file;  // the file name, which decides how it opens
    std::function<std::string()> make;
    std::function<void(const nlohmann::json&)> check;  // on the catalogue printed
  };
  const auto overBudget = [](const nlohmann::json& j) {
    ASSERT_TRUE(j.contains("warning"));
    EXPECT_NE(j["warning"].get<std::string>().find("over what one open may read and keep"), std::string::npos)
        << j["warning"];
  };
  const Hostile cases[] = {
      {"one language key of 30,000 dots", "key.jar",
       [&] {
         std::string key = "entity.";
         for (int i = 0; i < 30000; ++i) key += "a.";
         return ZipBuilder()
             .add(heroPath, hero)
             .add("assets/mm/lang/en_us.json", "{\"" + key + "hero\":\"The Hero\"}")
             .add("assets/mm/qon/hero.json", R"({"tex":["mm:textures/entity/hero.png"],"bones":[{"n":"head"}],)"
                                             R"("quads":{"0":[]}})")
             .finish();
       },
       [](const nlohmann::json& j) {
         ASSERT_EQ(j["models"].size(), 1u);
         EXPECT_EQ(j["models"][0]["display"], "The Hero");
       }},
      {"4,000 identical textures", "copies.jar",
       [&] {
         ZipBuilder b;
         const std::string same = testing::makePng(1, 1);
         for (int i = 0; i < 4000; ++i) b.add(fmt::format("assets/mm/textures/c/t{:04}.png", i), same);
         return b.finish();
       },
       [](const nlohmann::json& j) {
         ASSERT_EQ(j["textures"].size(), 4000u);
         ASSERT_TRUE(j.contains("copyGroups"));
         ASSERT_EQ(j["copyGroups"].size(), 1u);
         const auto& group = j["copyGroups"].begin().value();
         EXPECT_EQ(group.size(), 4000u);
         EXPECT_EQ(j["textures"]["assets/mm/textures/c/t0042.png"]["copyGroup"], j["copyGroups"].begin().key());
         EXPECT_LT(j.dump().size(), 2u << 20) << "the reply grows with the copies, not their square";
       }},
      {"48 model files of resource locations", "models.jar",
       [&] {
         std::string body = "[";
         while (body.size() < (4u << 20) - 16) body += "\"mm:entity/hero\",";
         body += "\"x\"]";
         ZipBuilder b;
         b.add(heroPath, hero);
         for (int i = 0; i < 48; ++i) b.add(fmt::format("assets/mm/models/item/m{:02}.json", i), body);
         return b.finish();
       },
       [&](const nlohmann::json& j) { EXPECT_EQ(j["textures"][heroPath]["jsonRefs"].size(), 48u); }},
      {"8 class files naming a texture over and over", "classes.jar",
       [&] {
         std::string cls;
         while (cls.size() < (16u << 20) - 16) cls += std::string("\0hero.png", 9);
         ZipBuilder b;
         b.add(heroPath, hero);
         for (int i = 0; i < 8; ++i) b.add(fmt::format("com/example/C{}.class", i), cls);
         return b.finish();
       },
       [&](const nlohmann::json& j) { EXPECT_EQ(j["textures"][heroPath]["codeRefs"].size(), 8u); }},
      {"8 Blockbench documents of numbers in a jar", "bbmodels.jar",
       [&] {
         std::string doc = R"({"meta":{"format_version":"4.5"},"resolution":{"width":16,"height":16},)"
                           R"("elements":[],"outliner":[],"textures":[],"x":[)";
         while (doc.size() < (16u << 20)) doc += "0,";
         doc += "0]}";
         ZipBuilder b;
         b.add(heroPath, hero);
         for (int i = 0; i < 8; ++i) b.add(fmt::format("assets/mm/models/m{}.bbmodel", i), doc);
         return b.finish();
       },
       overBudget},
      {"a models zip of skins just under what a pack may read", "skins.zip",
       [&] {
         std::string skin = testing::makePng(64, 64);
         skin.resize(28u << 20, '\0');
         ZipBuilder b;
         b.add("m/model.bbs.json", "{}");
         for (int i = 0; i < 3; ++i) b.add(fmt::format("m/skin{}.png", i), skin);
         return b.finish();
       },
       [](const nlohmann::json& j) { EXPECT_EQ(j.value("kind", ""), "pack"); }},
      {"8 textures of 90 MiB, each first in a batch of 8, read on 8 threads", "bomb.jar",
       [&] {
         std::string big = testing::makePng(16, 16);
         big.resize(90u << 20, '\0');
         ZipBuilder b;
         for (int i = 0; i < 64; ++i)
           b.add(fmt::format("assets/mm/textures/b/b{:02}.png", i),
                 i % 8 == 0 ? big : testing::makePng(16, 16, static_cast<std::uint8_t>(i)));
         return b.finish();
       },
       [](const nlohmann::json& j) { EXPECT_EQ(j["textures"].size(), 64u); }},
      {"400 names of one 95 MiB stream", "overlap.jar",
       [&] {
         std::string big = testing::makePng(16, 16);
         big.resize(95u << 20, '\0');
         return overlappingZip({{heroPath, hero}}, big, 400,
                               [](int i) { return fmt::format("assets/mm/textures/o/o{:03}.png", i); });
       },
       [&](const nlohmann::json& j) {
         EXPECT_TRUE(j["textures"].contains(heroPath));
         EXPECT_LT(j["textures"].size(), 100u);
         EXPECT_NE(j.value("warning", "").find("file(s) skipped as too large"), std::string::npos);
       }},
  };
  TempDir dir;
  // The child sees as many workers as a large machine gives it.
  ASSERT_EQ(setenv("PELTERRA_WORKERS", "8", 1), 0);
  for (const Hostile& h : cases) {
    SCOPED_TRACE(h.what);
    auto file = dir / h.file;
    makeInChild(file, h.make);
    Measured r = catalogMeasured(dir, file.string());
    ASSERT_EQ(r.status, 0);
    EXPECT_LT(r.maxRssKiB, 256 * 1024) << "peak resident size in KiB";
    ASSERT_FALSE(r.out.empty()) << "no catalogue, or one of more than 64 MiB";
    nlohmann::json j = nlohmann::json::parse(r.out);
    h.check(j);
    std::filesystem::remove(file);
  }
  unsetenv("PELTERRA_WORKERS");
}

// A models zip that would hold more than a pack may is refused whole.
TEST(SizeCaps, ModelsZipOverThePackLimitIsRefused) {
  TempDir dir;
  auto file = dir / "skins.zip";
  makeInChild(file, [] {
    std::string skin = testing::makePng(64, 64);
    skin.resize(60u << 20, '\0');
    ZipBuilder b;
    b.add("m/model.bbs.json", "{}");
    for (int i = 0; i < 8; ++i) b.add(fmt::format("m/skin{}.png", i), skin);
    return b.finish();
  });
  Measured r = catalogMeasured(dir, file.string());
  EXPECT_EQ(r.status, 1);
  EXPECT_LT(r.maxRssKiB, 256 * 1024) << "peak resident size in KiB";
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

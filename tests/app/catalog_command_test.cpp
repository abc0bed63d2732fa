// `pelterra catalog FILE`, run as a user would run it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "files/helpers.h"

namespace pelterra {
namespace {

using testing::readFile;
using testing::run;
using testing::shellQuote;
using testing::TempDir;
using testing::writeFile;

struct Outcome {
  int status;
  std::string out, err;
};

Outcome catalog(const TempDir& dir, const std::string& file) {
  auto out = dir / "stdout", err = dir / "stderr";
  int status = run(shellQuote(PELTERRA_BINARY) + " catalog " + shellQuote(file) + " >" + shellQuote(out.string()) +
                   " 2>" + shellQuote(err.string()));
  return {status, readFile(out), readFile(err)};
}

TEST(CatalogCommand, PrintsTheCatalogueOfAJar) {
  TempDir dir;
  auto jar = dir / "My Mod.jar";
  writeFile(jar, testing::makeZip({{"fabric.mod.json", R"({"id":"mm","name":"My Mod","version":"1.2"})"},
                                   {"assets/mm/textures/entity/hero.png", testing::makePng(64, 64)},
                                   {"assets/mm/lang/en_us.json", R"({"entity.mm.hero":"The Hero"})"},
                                   {"assets/mm/qon/hero.json",
                                    R"({"tex":["mm:textures/entity/hero.png"],"bones":[{"n":"head"},{"n":"arm"}],)"
                                    R"("quads":{"0":[]}})"}}));
  Outcome o = catalog(dir, jar.string());
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  auto j = nlohmann::ordered_json::parse(o.out);
  EXPECT_EQ(j["fileName"], "My Mod.jar");
  EXPECT_EQ(j["filePath"], jar.string());
  EXPECT_EQ(j["modId"], "mm");
  EXPECT_EQ(j["entries"], 4);
  EXPECT_EQ(j["textures"]["assets/mm/textures/entity/hero.png"]["kind"], "skin");
  EXPECT_EQ(j["models"][0]["display"], "The Hero");
  EXPECT_EQ(j["models"][0]["category"], "character");
}

TEST(CatalogCommand, FailuresGoToStandardErrorWithStatusOne) {
  TempDir dir;
  writeFile(dir / "notzip.jar", "just text");
  writeFile(dir / "empty.jar", testing::makeZip({{"a.class", "x"}}));
  const std::pair<std::string, std::string> cases[] = {
      {(dir / "notzip.jar").string(), "this is not a valid .jar / zip file: "},
      {(dir / "empty.jar").string(), "no textures (assets/*/textures/*.png) were found in this jar"},
      {(dir / "missing.jar").string(), "missing.jar: "},
  };
  for (const auto& [file, message] : cases) {
    Outcome o = catalog(dir, file);
    EXPECT_EQ(o.status, 1) << file;
    EXPECT_EQ(o.out, "") << file;
    EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
  }
}

}  // namespace
}  // namespace pelterra

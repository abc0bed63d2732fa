// The rename preview over a mod jar with 2,000 class files, in process.
//
//   rename_preview sources DIR         writes 2,000 Java sources for javac
//   rename_preview gen JAR CLASSES     packs the compiled classes with textures,
//                                      models, loot tables and translations
//   rename_preview preview JAR         opens JAR as the studio does, then runs
//                                      the preview of wolf -> fox; prints
//                                      key=value lines (best of 5)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "bench_util.h"
#include "files/zip.h"
#include "opening/jar.h"
#include "opening/open.h"
#include "platform/files.h"
#include "rename/jar_rename.h"
#include "rename/plan.h"

using namespace pelterra;
using bench::Clock;
using bench::secondsSince;
namespace fs = std::filesystem;

namespace {

// Shared out as 100 classes to a package, this gives gen0 to gen19.
constexpr int kClasses = 2000;

// Bands of 16 bytes with 0 to 7 of noise added, wrapping at 256: band 9 starts at 9 * 29 = 261,
// which becomes 5. There is no random base, so pictures of one size differ only in their noise.
std::string png(std::uint32_t w, std::uint32_t h, std::mt19937& rng) {
  return bench::rgbaPng(w, h, 6, [&](std::uint32_t x, std::uint32_t) {
    return static_cast<std::uint8_t>(((x / 16) * 29 + (rng() & 7)) & 0xff);
  });
}

// Ends the program when the file can't be read, so callers use the result unchecked.
std::string readFile(const fs::path& p) {
  auto bytes = platform::readWholeFile(p.string());
  if (!bytes) {
    std::fprintf(stderr, "%s\n", bytes.error().text.c_str());
    std::exit(1);
  }
  return std::move(*bytes);
}

// The characters the generated mod is about; wolf is the one renamed.
const char* const kBeasts[] = {"wolf", "bear", "hare", "owl", "boar", "lynx", "crow", "elk"};

// Uses no randomness: each source depends on its number alone, so repeated runs write the same
// text.
int writeSources(const fs::path& dir) {
  for (int i = 0; i < kClasses; ++i) {
    // Each name gets 250 of the 2,000 classes; wolf has numbers 0, 8, 16 and so on.
    const char* beast = kBeasts[i % 8];
    std::string cls = "Gen" + std::to_string(i);
    std::ostringstream s;
    // The name appears in several shapes: before an underscore, as a folder and in dotted keys.
    // The texture number i % 7 stays within the seven pictures per name that generate packs: class
    // 9 is a bear and names bear/bear_2.png. SEED needs its L suffix because from class 3 on
    // (3000000021) it no longer fits a Java int.
    s << "package com.example.mymod.gen" << i / 100 << ";\n"
      << "public class " << cls << " {\n"
      << "  public static final String ID = \"mymod:" << beast << "_" << i << "\";\n"
      << "  static final long SEED = " << 1000000007L * i << "L;\n"
      << "  static final double SPEED = " << i << ".25;\n"
      << "  private int health = " << i % 40 << ";\n"
      << "  static String texture() { return \"textures/entity/" << beast << "/" << beast << "_" << i % 7
      << ".png\"; }\n"
      << "  static String key() { return \"entity.mymod." << beast << "\"; }\n"
      << "  static String sound() { return \"mymod:entity." << beast << ".ambient\"; }\n"
      << "  public String describe(String who) { return who + \" meets \" + ID + \" at \" + texture(); }\n";
    // The constants vary with the class and method number, so the bodies are not all alike. The
    // divisors m + 3 and m + 5 can't be zero.
    for (int m = 0; m < 12; ++m) {
      s << "  public int step" << m << "(int x, java.util.List<String> seen) {\n"
        << "    int sum = 0;\n"
        << "    for (int k = 0; k < x; k++) { sum += (k * " << (i + m) % 97 << ") % " << (m + 3)
        << "; if (seen.contains(\"" << beast << "_step_" << m << "\")) sum -= health; }\n"
        << "    if (sum > " << m * 11 << ") seen.add(key() + \"." << m << "\");\n"
        << "    return sum + (int) (SEED % " << m + 5 << ") + (int) SPEED;\n"
        << "  }\n";
    }
    s << "}\n";
    fs::path file = dir / ("gen" + std::to_string(i / 100)) / (cls + ".java");
    // A file stream does not create folders, so the parent must exist first; one that already
    // exists is no error.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << s.str();
  }
  return 0;
}

int generate(const fs::path& jarPath, const fs::path& classes) {
  // Only the textures draw from this generator, so its fixed seed makes them equal on every run.
  std::mt19937 rng(7);
  zip::Writer w;
  auto add = [&](const std::string& name, const std::string& data) {
    zip::FileHeader h;
    h.name = name;
    // A name ending in a slash is a folder entry with no data, so there is nothing to compress.
    h.method = name.ends_with("/") ? zip::kStore : zip::kDeflate;
    if (!w.add(h, data)) std::exit(1);
  };
  add("META-INF/", "");
  add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n");
  add("META-INF/mods.toml", "modLoader=\"javafml\"\n[[mods]]\nmodId=\"mymod\"\ndisplayName=\"My Mod\"\n");
  // Grows by one translation per name in the loop below, and is closed and added only after it.
  std::string lang = "{";
  for (int b = 0; b < 8; ++b) {
    std::string beast = kBeasts[b];
    // Numbers 0 to 6, the range the class sources use in texture().
    for (int t = 0; t < 7; ++t)
      add("assets/mymod/textures/entity/" + beast + "/" + beast + "_" + std::to_string(t) + ".png", png(64, 32, rng));
    add("assets/mymod/geo/" + beast + ".geo.json",
        R"({"format_version":"1.12.0","minecraft:geometry":[{"description":{"identifier":"geometry.)" + beast +
            R"("},"bones":[{"name":"body","cubes":[{"origin":[0,0,0],"size":[4,4,4],"uv":[0,0]}]}]}]})");
    add("data/mymod/loot_tables/entities/" + beast + ".json",
        R"({"pools":[{"entries":[{"name":"mymod:)" + beast + R"(_fang"}]}]})");
    // Subtracting 32 turns an ASCII lower-case letter into its capital, so wolf (w is 119, W is
    // 87) reads Wolf. This holds only for names starting with a to z.
    lang +=
        std::string(b ? "," : "") + "\"entity.mymod." + beast + "\":\"" + char(beast[0] - 32) + beast.substr(1) + "\"";
  }
  add("assets/mymod/lang/en_us.json", lang + "}");
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(classes))
    if (e.is_regular_file() && e.path().extension() == ".class") files.push_back(e.path());
  // Directory iteration has no fixed order; sorting gives the jar the same entry order each time.
  std::sort(files.begin(), files.end());
  // ZIP names are relative and use forward slashes, which generic_string gives on every platform.
  // The packages therefore come out right only if CLASSES is the root of the compiled tree.
  for (const auto& f : files) add(fs::relative(f, classes).generic_string(), readFile(f));
  auto bytes = w.finish();
  if (!bytes) return 1;
  std::ofstream(jarPath, std::ios::binary) << *bytes;
  return 0;
}

int preview(const fs::path& jarPath) {
  // Reading and opening the jar happen once, outside the timed rounds.
  auto jar = OpenJar(jarPath.filename().string(), readFile(jarPath));
  if (!jar) {
    std::fprintf(stderr, "%s\n", jar.error().text.c_str());
    return 1;
  }
  int classes = 0;
  for (const auto& e : (*jar)->zr.entries()) classes += e.name.ends_with(".class");
  // Larger than any real round, so the first round always replaces it.
  double best = 1e9;
  RenameReport report;
  // The fastest round is the one least disturbed by other work on the machine. Preparing the
  // source is repeated and timed in each round along with the preview itself.
  for (int round = 0; round < 5; ++round) {
    auto t = Clock::now();
    auto source = renameSourceOf(**jar);
    // A failure to prepare the source is wrapped in the preview's own result type, so the one
    // check below covers both steps.
    auto r = source ? previewRename(*source, Renames{{"wolf", "fox"}})
                    : Result<RenameReport>(std::unexpected(source.error()));
    // Read before the report is copied, so the copy is not timed.
    double seconds = secondsSince(t);
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().text.c_str());
      return 1;
    }
    report = *r;
    best = std::min(best, seconds);
  }
  // The counts come from the last round, the time from the fastest one.
  std::printf("entries=%zu\nclasses=%d\njar_bytes=%zu\n", (*jar)->zr.entries().size(), classes, (*jar)->bytes().size());
  std::printf("files=%d\ncode=%d\ntext=%d\npreview_seconds=%.6f\n", report.files, report.code, report.text, best);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Without arguments the command is empty and falls through to the usage text. Each argc test
  // also counts the program name and the command, so gen with two paths needs 4.
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "sources" && argc == 3) return writeSources(argv[2]);
  if (cmd == "gen" && argc == 4) return generate(argv[2], argv[3]);
  if (cmd == "preview" && argc == 3) return preview(argv[2]);
  std::fprintf(stderr, "usage: rename_preview sources DIR | gen JAR CLASSES | preview JAR\n");
  return 2;
}

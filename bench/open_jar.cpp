// Opening a large mod jar: zip parse plus catalogue, in process.
//
//   open_jar gen FILE      writes a synthetic mod jar (~200 MB, 20,000 entries)
//   open_jar open FILE     reads FILE, opens it as the studio does, prints
//                          key=value lines: timings, counts and peak memory
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "bench_util.h"
#include "files/zip.h"
#include "opening/jar.h"
#include "opening/open.h"

using namespace pelterra;
using bench::Clock;
using bench::secondsSince;

namespace {

// A valid RGBA PNG. `noise` (0..8) is how many low bits of each byte are
// random: 0 gives flat pixel art, 8 gives incompressible photos.
std::string png(std::uint32_t w, std::uint32_t h, int noise, std::mt19937& rng) {
  // With noise 2 the mask is 3, so each byte gains 0 to 3; with noise 4 it is 15. From 8 up the
  // whole byte is random.
  std::uint32_t mask = noise >= 8 ? 0xff : (1u << noise) - 1;
  // One draw per picture shifts all its bands, so two pictures of the same size and noise still
  // differ in more than their low bits.
  std::uint8_t base = static_cast<std::uint8_t>(rng());
  // x counts bytes, not pixels, so a band of 16 bytes is four pixels wide. A 16-pixel row has 64
  // bytes and thus four bands, at base + 0, 29, 58 and 87. The row number is ignored, so rows
  // differ by their noise alone.
  return bench::rgbaPng(w, h, 1, [&](std::uint32_t x, std::uint32_t) {
    return static_cast<std::uint8_t>((base + ((x / 16) * 29) + (rng() & mask)) & 0xff);
  });
}

// Builds a model text whose bones are all parentless. `bones` must be above zero, since each quad
// picks its bone by remainder.
std::string qonModel(const std::string& tex, int bones, int quads, std::mt19937& rng) {
  std::ostringstream s;
  s << R"({"tex":[")" << tex << R"("],"bones":[)";
  for (int b = 0; b < bones; ++b) s << (b ? "," : "") << R"({"n":"bone)" << b << R"(","p":-1,"o":[0,0,0],"r":[0,0,0]})";
  s << R"(],"quads":{"0":[)";
  for (int q = 0; q < quads; ++q) {
    s << (q ? "," : "") << (rng() % bones);
    // Starts at 1 because the bone index already fills the first of the quad's 24 numbers. The
    // other 23 lie between 0 and 19.99.
    for (int i = 1; i < 24; ++i) s << "," << static_cast<int>(rng() % 2000) / 100.0;
  }
  s << "]}}";
  return s.str();
}

// Uses no randomness: equal bone counts give equal text. Each bone carries two cubes, so 10 bones
// make 20.
std::string geoModel(int bones) {
  std::ostringstream s;
  s << R"({"format_version":"1.12.0","minecraft:geometry":[{"description":{"identifier":"geometry.x"},"bones":[)";
  for (int b = 0; b < bones; ++b)
    s << (b ? "," : "") << R"({"name":"part)" << b
      << R"(","pivot":[0,0,0],"cubes":[{"origin":[-4,0,-4],"size":[8,8,8],"uv":[0,0]},{"origin":[0,8,0],"size":[2,2,2],"uv":[32,0]}]})";
  s << "]}]}";
  return s.str();
}

std::string classFile(const std::string& mentions, std::mt19937& rng) {
  std::string s = "\xca\xfe\xba\xbe\x00\x00\x00\x3d";
  // A target of 2000 to 7999 bytes. The loop appends whole pieces, so the text may pass the target
  // by part of its last piece.
  std::size_t n = 2000 + rng() % 6000;
  // Constant-pool-like text mixed with binary: what real class files look like.
  while (s.size() < n) {
    if (rng() % 4 == 0) {
      s += "net/example/mod/client/render/Renderer" + std::to_string(rng() % 500);
    } else {
      for (int i = 0; i < 24; ++i) s.push_back(static_cast<char>(rng() % 40));
    }
  }
  // The explicit length 3 keeps the zero byte, at which a plain C string would end.
  if (!mentions.empty()) s += std::string("\x01\x00\x2a", 3) + mentions;
  return s;
}

// The fixed seed makes every run produce the same contents. All random parts draw from this one
// generator in turn, so adding, dropping or reordering a draw changes everything random after it.
int generate(const std::string& path) {
  std::mt19937 rng(20240601);
  zip::Writer w;
  std::size_t entries = 0;
  // Ends the program on a failed entry, so callers need no check. The running count later decides
  // how many class files are needed.
  auto add = [&](const std::string& name, const std::string& data) {
    zip::FileHeader h;
    h.name = name;
    h.method = zip::kDeflate;
    if (!w.add(h, data)) std::exit(1);
    ++entries;
  };
  add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n");
  add("META-INF/mods.toml",
      "modLoader=\"javafml\"\n[[mods]]\nmodId=\"bigmod\"\nversion=\"1.0\"\ndisplayName=\"Big "
      "Mod\"\nauthors=\"Bench\"\n");
  // Textures: many small pixel-art files, fewer large noisy ones.
  struct Kind {
    const char* folder;
    std::uint32_t size;
    int count;
    int noise;
  };
  // The order of rows matters, because later loops pick textures by index: 0 to 2999 are items,
  // 3000 to 5199 blocks, and 5200 to 6599 the 64-pixel entity ones. All rows together make 7000.
  const Kind kinds[] = {{"item", 16, 3000, 2},   {"block", 16, 2200, 2},      {"entity", 64, 1400, 8},
                        {"entity", 256, 280, 8}, {"entity/boss", 512, 60, 8}, {"gui", 256, 60, 4}};
  std::vector<std::string> textureNames;
  int t = 0;
  for (const Kind& k : kinds) {
    // t runs on across the rows, so names stay unique even where two rows share the entity folder.
    for (int i = 0; i < k.count; ++i, ++t) {
      std::string name = "tex" + std::to_string(t);
      textureNames.push_back(std::string(k.folder) + "/" + name);
      add("assets/bigmod/textures/" + std::string(k.folder) + "/" + name + ".png", png(k.size, k.size, k.noise, rng));
    }
  }
  // Item and block model JSON naming the small textures.
  for (int i = 0; i < 5200; ++i) {
    // The first 5200 names are exactly the item and block textures, and the split at 3000 below
    // matches theirs: model m3000 goes to block/ and names block/tex3000.
    const std::string& tex = textureNames[static_cast<std::size_t>(i)];
    add("assets/bigmod/models/" + std::string(i < 3000 ? "item/" : "block/") + "m" + std::to_string(i) + ".json",
        R"({"parent":"minecraft:item/generated","textures":{"layer0":"bigmod:)" + tex + R"("}})");
  }
  // Quad models and geometry files on the entity textures.
  for (int i = 0; i < 600; ++i) {
    // Indexes 5200 to 5799, all 64-pixel entity textures.
    std::size_t tex = 5200 + static_cast<std::size_t>(i);
    add("assets/bigmod/qon/model" + std::to_string(i) + ".json",
        qonModel("bigmod:textures/" + textureNames[tex] + ".png", 12, 150, rng));
  }
  for (int i = 0; i < 200; ++i) {
    // Carries on at 5800, so no texture serves both a quad model and a geometry file.
    std::size_t tex = 5800 + static_cast<std::size_t>(i);
    // Cuts the folder off: entity/tex5800 becomes tex5800, and the geometry file is
    // tex5800.geo.json.
    std::string stem = textureNames[tex].substr(textureNames[tex].rfind('/') + 1);
    add("assets/bigmod/geo/" + stem + ".geo.json", geoModel(10));
  }
  // Language files.
  for (const char* lang : {"en_us", "de_de", "fr_fr", "ja_jp"}) {
    std::ostringstream s;
    s << "{";
    for (int i = 0; i < 6000; ++i)
      s << (i ? "," : "") << "\"entity.bigmod.model" << i << "\":\"Model number " << i << " (" << lang << ")\"";
    s << "}";
    add("assets/bigmod/lang/" + std::string(lang) + ".json", s.str());
  }
  // Class files, some naming textures.
  std::size_t classes = 20000 - entries;
  for (std::size_t i = 0; i < classes; ++i) {
    // One class in ten names a texture: class 10 names tex10, class 20 tex20.
    std::string mentions = i % 10 == 0 ? "bigmod:textures/" + textureNames[i % textureNames.size()] + ".png" : "";
    add("net/example/bigmod/c" + std::to_string(i / 100) + "/Class" + std::to_string(i) + ".class",
        classFile(mentions, rng));
  }
  auto image = w.finish();
  if (!image) return 1;
  std::ofstream(path, std::ios::binary).write(image->data(), static_cast<std::streamsize>(image->size()));
  std::printf("wrote %s: %zu entries, %zu bytes\n", path.c_str(), entries, image->size());
  return 0;
}

int open(const std::string& path) {
  // Opening at the end makes tellg give the file's size; the position must go back to the start
  // before reading.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return 1;
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Taken now because the bytes are moved into OpenJar below.
  const std::size_t size = bytes.size();

  auto t0 = Clock::now();
  auto jar = OpenJar("bench.jar", std::move(bytes));
  double openSeconds = secondsSince(t0);
  if (!jar) {
    std::fprintf(stderr, "%s\n", jar.error().text.c_str());
    return 1;
  }
  rusage ru{};
  // Read before the codec runs below, so that their memory does not count towards the peak
  // reported for opening.
  getrusage(RUSAGE_SELF, &ru);
  const Catalog& c = (*jar)->Catalog;

  // For reference: inflating every entry with each codec, nothing else.
  auto inflateAll = [&](const deflate::Codec& codec) {
    zip::ReaderOptions opt;
    opt.codec = &codec;
    auto r = zip::Reader::open((*jar)->Raw, opt);
    auto t = Clock::now();
    for (const zip::Entry& e : r->entries())
      if (!r->read(e)) std::exit(1);
    return secondsSince(t);
  };
  // Linux gives ru_maxrss in kilobytes, hence the factor 1024.
  std::printf("jar_bytes=%zu\nentries=%zu\ntextures=%zu\nmodels=%zu\nopen_seconds=%.3f\npeak_rss_bytes=%ld\n", size,
              (*jar)->zr.entries().size(), c.Textures.size(), c.Models.size(), openSeconds, ru.ru_maxrss * 1024L);
  std::printf("inflate_all_libdeflate_seconds=%.3f\n", inflateAll(*deflate::libdeflateCodec()));
  std::printf("inflate_all_zlib_seconds=%.3f\n", inflateAll(deflate::zlibCodec()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "gen") return generate(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "open") return open(argv[2]);
  std::fprintf(stderr, "usage: open_jar gen FILE | open_jar open FILE\n");
  return 2;
}

// Writes small seed inputs for the fuzz targets into OUT/<target>/: archives
// of each shape the reader knows, a class file, a PNG and quad models (made
// from the corpus's Blockbench documents when CORPUS is given).
// Usage: fuzz_make_seeds OUT [CORPUS]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "convert/bbmodel.h"
#include "files/zip.h"
#include "targets/fuzz_mod.h"
#include "util/base64.h"

namespace fs = std::filesystem;
using namespace pelterra;

namespace {

void put(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

void be16(std::string& s, unsigned v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v & 0xff);
}

void utf8Constant(std::string& s, const std::string& text) {
  s += '\x01';
  be16(s, static_cast<unsigned>(text.size()));
  s += text;
}

// A class with a string constant naming a texture and a field descriptor.
std::string tinyClass() {
  std::string s("\xCA\xFE\xBA\xBE", 4);
  be16(s, 0);
  be16(s, 52);
  be16(s, 9);  // constants 1..8
  utf8Constant(s, "com/example/BigWolf");
  s += '\x07';
  be16(s, 1);
  utf8Constant(s, "java/lang/Object");
  s += '\x07';
  be16(s, 3);
  utf8Constant(s, "textures/entity/big_wolf.png");
  s += '\x08';
  be16(s, 5);
  utf8Constant(s, "Lcom/example/BigWolf;");
  s += '\x03';  // an Integer constant
  s += std::string("\0\0\0\x2a", 4);
  be16(s, 0x21);  // public super
  be16(s, 2);
  be16(s, 4);
  for (int i = 0; i < 4; ++i) be16(s, 0);  // interfaces, fields, methods, attributes
  return s;
}

// A 2 × 2 PNG, stored without compression so the seed stays readable.
std::string tinyPng() {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  auto chunk = [&](const std::string& type, const std::string& data) {
    std::string body = type + data;
    std::string len;
    for (int shift = 24; shift >= 0; shift -= 8) len += static_cast<char>((data.size() >> shift) & 0xff);
    std::uint32_t crc = deflate::crc32(body);
    png += len + body;
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((crc >> shift) & 0xff);
  };
  chunk("IHDR", std::string("\0\0\0\x02\0\0\0\x02\x08\x06\0\0\0", 13));
  chunk("IEND", "");
  return png;
}

std::string archive(bool deflated, bool zip64, bool descriptor) {
  zip::WriterOptions options;
  options.forceZip64 = zip64;
  zip::Writer w(options);
  const std::pair<const char*, std::string> entries[] = {
      {"fabric.mod.json", R"({"id":"mm","name":"My Mod","version":"1"})"},
      {"assets/mm/textures/entity/hero.png", tinyPng()},
      {"assets/mm/lang/en_us.json", R"({"entity.mm.hero":"Hero"})"},
      {"assets/mm/", ""}};
  for (const auto& [name, data] : entries) {
    zip::FileHeader h;
    h.name = name;
    h.method = deflated ? zip::kDeflate : zip::kStore;
    h.modified = 1700000000;
    if (!w.add(h, data)) std::abort();
  }
  if (descriptor) {
    // An entry copied raw with a data descriptor after its data.
    zip::FileHeader h;
    h.name = "META-INF/MANIFEST.MF";
    h.method = zip::kStore;
    h.flags = zip::kFlagDataDescriptor;
    std::string data = "Manifest-Version: 1.0\r\n";
    h.crc32 = deflate::crc32(data);
    h.compressedSize = h.uncompressedSize = data.size();
    if (!w.addRaw(h, data, "")) std::abort();
  }
  w.setComment("seed");
  auto out = w.finish();
  if (!out) std::abort();
  return *out;
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds OUT [CORPUS]\n");
    return 2;
  }
  const fs::path out = argv[1];
  put(out / "zip_reader/stored.zip", archive(false, false, false));
  put(out / "zip_reader/deflated.zip", archive(true, false, false));
  put(out / "zip_reader/zip64.zip", archive(true, true, false));
  put(out / "zip_reader/descriptor.zip", archive(false, false, true));
  put(out / "zip_reader/empty.zip", zip::emptyArchive());
  // Whole jars for the catalogue: the archive shapes, and a mod with models.
  put(out / "catalog/deflated.zip", archive(true, false, false));
  put(out / "catalog/zip64.zip", archive(true, true, false));
  put(out / "catalog/mod.jar", fuzzing::smallModZip(R"({"entity.mm.hero":"Hero","item.mm.wolf":"Wolf"})"));
  // A pack for the small mod: a new texture, a new name, a file it lacks.
  {
    zip::Writer w;
    const std::pair<const char*, std::string> files[] = {
        {"pack.mcmeta", R"({"pack":{"pack_format":15,"description":"seed"}})"},
        {"assets/mm/textures/entity/hero.png", fuzzing::tinyPng('n')},
        {"assets/mm/textures/entity/gone.png", fuzzing::tinyPng('g')},
        {"assets/mm/lang/en_us.json", R"({"entity.mm.hero":"Champion","entity.mm.wolf":"Wolf"})"}};
    for (const auto& [name, data] : files) {
      zip::FileHeader h;
      h.name = name;
      if (!w.add(h, data)) std::abort();
    }
    put(out / "resource_pack/pack.zip", *w.finish());
  }
  put(out / "lang_table/en_us.json",
      R"({"entity.mm.hero":"Champion","entity.mm.hero.scene":"Hero's scene","item.mm.wolf":"Wolf","x":1,"entity.mm.hero":"Hero"})");
  put(out / "class_file/BigWolf.class", tinyClass());
  put(out / "png_size/tiny.png", tinyPng());
  put(out / "json_doc/small.json", R"({"a":[1,-2.5e3,true,false,null,"\u00e9\n"],"b":{"c":{}},"d":[]})");
  put(out / "quad_model/hero.json",
      R"({"tex":["mm:textures/entity/hero.png"],"bones":[{"n":"head"},{"n":"arm"}],"quads":{"0":[]}})");
  put(out / "geo_model/tiny.geo.json",
      R"({"format_version":"1.12.0","minecraft:geometry":[{"description":{"identifier":"geometry.hero",)"
      R"("texture_width":64,"texture_height":64},"bones":[{"name":"head","pivot":[0,24,0],)"
      R"("cubes":[{"origin":[-4,24,-4],"size":[8,8,8],"uv":[0,0]}]}]}]})");
  put(out / "bbmodel/tiny.bbmodel",
      R"({"meta":{"format_version":"4.5"},"resolution":{"width":2,"height":2},"elements":[{"name":"cube",)"
      R"("from":[0,0,0],"to":[1,1,1],"origin":[0,0,0],"faces":{"north":{"uv":[0,0,1,1],"texture":0},)"
      R"("up":{"uv":[0,0,1,1],"texture":0}}}],"outliner":[],"textures":[{"name":"skin.png","source":)"
      R"("data:image/png;base64,)" +
          base64Encode(tinyPng()) + R"("}]})");
  put(out / "bbs/tiny.bbs.json",
      R"({"model":{"texture":[2,2],"groups":{"head":{"origin":[0,0,0],"cubes":[{"origin":[0,0,0],)"
      R"("size":[1,1,1],"texture":[0,0]}]}}}})");
  if (argc > 2) {
    // Quad models as the converter writes them, from real documents.
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(argv[2]) / "bbmodel", ec)) {
      if (!e.is_regular_file() || e.path().extension() != ".bbmodel" || e.file_size() > (256u << 10)) continue;
      auto conv = convertBBModel(
          readAll(e.path()), [](std::string_view f) { return "assets/mm/textures/" + std::string(f); },
          [](std::string_view f) { return "mm:textures/" + std::string(f); });
      if (conv) put(out / "quad_model" / (std::to_string(++n) + ".json"), conv->qon);
    }
  }
  return 0;
}

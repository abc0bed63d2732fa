// The small mod the fuzz targets that need one open: two creatures with
// textures, models and English names.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "files/deflate.h"
#include "files/zip.h"
#include "opening/jar.h"
#include "opening/open.h"

namespace pelterra::fuzzing {

inline constexpr const char* kLangPath = "assets/mm/lang/en_us.json";

// A 2 x 2 PNG with no image data: the catalogue only reads its size.
inline std::string tinyPng(char shade) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  auto chunk = [&](const std::string& type, const std::string& data) {
    std::string body = type + data;
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((data.size() >> shift) & 0xff);
    png += body;
    const std::uint32_t crc = deflate::crc32(body);
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((crc >> shift) & 0xff);
  };
  chunk("IHDR", std::string("\0\0\0\x02\0\0\0\x02\x08\x06\0\0\0", 13));
  chunk("tEXt", std::string("c\0", 2) + shade);
  chunk("IEND", "");
  return png;
}

// The mod's archive, with `lang` as its English language file.
inline std::string smallModZip(std::string_view lang) {
  zip::Writer w;
  auto add = [&](const char* name, std::string_view data) {
    zip::FileHeader h;
    h.name = name;
    h.method = zip::kStore;
    if (!w.add(h, data)) std::abort();
  };
  add("fabric.mod.json", R"({"id":"mm","name":"My Mod","version":"1","depends":{"minecraft":"1.20.1"}})");
  add("assets/mm/textures/entity/hero.png", tinyPng('h'));
  add("assets/mm/textures/entity/wolf.png", tinyPng('w'));
  add("assets/mm/qon/hero.json", R"({"tex":["mm:textures/entity/hero.png"],"bones":[{"n":"head"}],"quads":{"0":[]}})");
  add("assets/mm/qon/wolf.json", R"({"tex":["mm:textures/entity/wolf.png"],"bones":[{"n":"head"}],"quads":{"0":[]}})");
  add(kLangPath, lang);
  add("com/mm/Hero.class", "\xca\xfe\xba\xbe");
  auto out = w.finish();
  if (!out) std::abort();
  return *out;
}

inline std::shared_ptr<const Jar> smallMod() {
  auto jar = OpenJar("mod.jar", smallModZip(R"({"entity.mm.hero":"Hero","entity.mm.wolf":"Wolf"})"));
  if (!jar) std::abort();
  return *jar;
}

}  // namespace pelterra::fuzzing

// The geo model reader of the catalogue over any document.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "opening/catalog.h"
#include "opening/models.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pelterra::Catalog c;
  // A texture of the file's name, and one in a folder of that name.
  for (const char* folder : {"entity", "entity/hero"}) {
    pelterra::TexInfo t;
    t.Namespace = "ns";
    t.Folder = folder;
    t.Name = t.Folder == "entity" ? "hero.png" : "red.png";
    t.Path = "assets/ns/textures/" + t.Folder + "/" + t.Name;
    c.Textures[t.Path] = t;
  }
  (void)pelterra::parseGeoModels(c, "ns", "assets/ns/geo/hero.geo.json",
                                 std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

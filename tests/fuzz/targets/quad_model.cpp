// The quad-model reader of the catalogue over any document.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "opening/catalog.h"
#include "opening/models.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pelterra::Catalog c;
  c.Textures["assets/ns/textures/entity/hero.png"] = {};
  (void)pelterra::parseQonModel(c, "assets/ns/qon/hero.json",
                                std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

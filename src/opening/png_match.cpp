/*
 * Maps a PNG's path or name to a texture path of the catalogue. Three rules are tried in turn,
 * each looser than the last. The path rule keeps the case of the name, while the others start from
 * its lower-cased last part.
 */
#include "opening/png_match.h"

#include <map>

#include "platform/unicode.h"
#include "util/paths.h"
#include "util/text.h"

namespace pelterra {
namespace {

std::string firstSlotTexture(const Catalog& c, const ModelInfo& m) {
  for (const ModelSlot& s : m.Slots)
    if (c.Textures.contains(s.Texture)) return s.Texture;
  return {};
}

}  // namespace

std::string matchPngToTexture(const Catalog& catalog, std::string_view name) {
  std::string path(name);
  for (char& ch : path)
    if (ch == '\\') ch = '/';

  // 1. By its place under assets/.
  for (std::size_t at = path.find("assets/"); at != std::string::npos; at = path.find("assets/", at + 1)) {
    // "assets/" must start a path part, so "myassets/a.png" is passed over and the search moves
    // on.
    if (at != 0 && path[at - 1] != '/') continue;
    std::string tail = path.substr(at);
    if (catalog.Textures.contains(tail)) return tail;
  }

  // 2. By file name.
  std::string last(entryLastPart(path));
  const std::string lower = platform::lowerCase(last);
  std::string byName;
  for (const auto& [p, t] : catalog.Textures)
    if (platform::lowerCase(t.Name) == lower) byName = p;
  if (!byName.empty()) return byName;

  // 3. By the model the stem names.
  const std::string stem = lower.ends_with(".png") ? lower.substr(0, lower.size() - 4) : lower;
  for (const ModelInfo& m : catalog.Models)
    if (m.ID == stem) {
      if (std::string t = firstSlotTexture(catalog, m); !t.empty()) return t;
      // A model found by ID but without a known slot texture still leaves the display names to
      // try.
      break;
    }
  for (const ModelInfo& m : catalog.Models)
    if (platform::lowerCase(m.Display) == stem) return firstSlotTexture(catalog, m);
  return {};
}

}  // namespace pelterra

// Small model documents for the save and export tests: a Blockbench file
// with one embedded texture and a BBS model with one textured cube.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "files/helpers.h"
#include "util/base64.h"

namespace pelterra::testing {

// A Blockbench document whose one texture, named `textureName`, is
// embedded as a PNG data URL.
inline std::string bbmodelDoc(const std::string& png, const std::string& textureName = "skin.png") {
  using json = nlohmann::json;
  json tex = {{"name", textureName}, {"uv_width", 16}, {"uv_height", 16}};
  tex["source"] = "data:image/png;base64," + base64Encode(png);
  json face = {{"texture", 0}, {"uv", {0, 0, 16, 16}}};
  json cube = {{"name", "body"},    {"uuid", "u1"},       {"type", "cube"},
               {"from", {0, 0, 0}}, {"to", {16, 16, 16}}, {"faces", {{"north", face}}}};
  return json{{"meta", {{"model_format", "free"}}},
              {"resolution", {{"width", 16}, {"height", 16}}},
              {"textures", {tex}},
              {"elements", {cube}},
              {"outliner", json::array()}}
      .dump();
}

// The PNG embedded in a Blockbench document's first texture.
inline std::string embeddedPng(const std::string& document) {
  auto doc = nlohmann::json::parse(document, nullptr, false);
  if (!doc.is_object()) return "<not a document>";
  std::string source = doc["textures"][0].value("source", "");
  auto png = base64Decode(source.substr(source.find(',') + 1));
  return png ? *png : "<bad data>";
}

// A BBS model document with one textured cube; `tag` changes its bytes.
inline std::string bbsDoc(const std::string& tag = "") {
  using json = nlohmann::json;
  json groups = {{"body",
                  {{"origin", {0, 0, 0}},
                   {"rotate", {0, 0, 0}},
                   {"cubes", {{{"from", {0, 0, 0}}, {"size", {8, 8, 8}}, {"uvs", {{"front", {0, 0, 8, 8}}}}}}}}}};
  return json{{"model", {{"groups", groups}, {"texture", {64, 64}}}}, {"tag", tag}}.dump();
}

}  // namespace pelterra::testing

// Small model documents for the tests: a Blockbench file with one texture
// and a BBS model of textured cubes.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "files/helpers.h"
#include "util/base64.h"

namespace pelterra::testing {

// A Blockbench document whose one texture, named `textureName`, is
// embedded as a PNG data URL; without `embedded` the texture names a file
// beside the document instead.
inline std::string bbmodelDoc(const std::string& png, const std::string& textureName = "skin.png",
                              bool embedded = true) {
  using json = nlohmann::json;
  json tex = {{"name", textureName}, {"uv_width", 16}, {"uv_height", 16}};
  tex["source"] = embedded ? "data:image/png;base64," + base64Encode(png) : textureName;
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

// A BBS model document with one textured cube per group. `tag` changes its
// bytes (and nothing drawn) so that documents differ.
inline std::string bbsDoc(const std::string& tag = "", const std::vector<std::string>& groups = {"body"}) {
  using json = nlohmann::json;
  // A group named as a player's part is a whole box standing where a
  // player's does; any other an 8-pixel box at the origin with its front
  // face only.
  json whole = json::object();
  for (const char* f : {"front", "back", "right", "left", "top", "bottom"}) whole[f] = {0, 0, 8, 8};
  const json front = {{"front", {0, 0, 8, 8}}};
  auto place = [&](const std::string& name) -> std::tuple<json, json, json> {
    const bool left = name.find("left") != std::string::npos;
    if (name == "head") return {{-4, 24, -4}, {8, 8, 8}, whole};
    if (name == "body") return {{-4, 12, -2}, {8, 12, 4}, whole};
    if (name.find("arm") != std::string::npos) return {{left ? 4 : -8, 12, -2}, {4, 12, 4}, whole};
    if (name.find("leg") != std::string::npos) return {{left ? 0 : -4, 0, -2}, {4, 12, 4}, whole};
    return {{0, 0, 0}, {8, 8, 8}, front};
  };
  json g = json::object();
  for (const auto& name : groups) {
    const auto [from, size, uvs] = place(name);
    g[name] = {
        {"origin", {0, 0, 0}}, {"rotate", {0, 0, 0}}, {"cubes", {{{"from", from}, {"size", size}, {"uvs", uvs}}}}};
  }
  return json{{"model", {{"groups", g}, {"texture", {64, 64}}}}, {"tag", tag}}.dump();
}

}  // namespace pelterra::testing

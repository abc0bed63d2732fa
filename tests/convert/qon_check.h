// Checks shared by the converter tests: is a quad-model document well formed
// and plausible?
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "util/doc.h"

namespace pelterra::testing {

struct QonStats {
  std::size_t quads = 0;
  std::size_t bones = 0;
  double minU = 1e300, maxU = -1e300, minV = 1e300, maxV = -1e300;
};

// Fails the current test unless `qon` is a compact, key-sorted quad model
// with marker `marker`, `texCount` textures, one list per texture in "quads"
// and "rest" of equal lengths, whole records, valid bone indices, unit
// normals, and rest records that differ from posed ones only in position
// and normal.
inline QonStats checkQon(const std::string& qon, const std::string& marker, std::size_t texCount) {
  QonStats stats;
  // Written compact, keys ascending: reading and writing back changes nothing.
  auto doc = parseDoc(qon);
  EXPECT_TRUE(doc.has_value());
  if (doc) {
    EXPECT_EQ(writeDoc(*doc), qon);
  }

  const auto j = nlohmann::json::parse(qon);
  EXPECT_EQ(j.size(), 5u);
  EXPECT_EQ(j.value(marker, false), true);
  EXPECT_TRUE(j["tex"].is_array());
  EXPECT_EQ(j["tex"].size(), texCount);
  const auto& bones = j["bones"];
  stats.bones = bones.size();
  for (const auto& b : bones) {
    EXPECT_TRUE(b["n"].is_string());
    EXPECT_EQ(b["o"], nlohmann::json::parse("[0,0,0]"));
    EXPECT_EQ(b["r"], nlohmann::json::parse("[0,0,0]"));
    EXPECT_EQ(b["p"], -1);
  }
  EXPECT_EQ(j["quads"].size(), texCount);
  EXPECT_EQ(j["rest"].size(), texCount);
  std::vector<bool> boneUsed(bones.size(), false);
  for (std::size_t t = 0; t < texCount; ++t) {
    const auto& q = j["quads"][std::to_string(t)];
    const auto& r = j["rest"][std::to_string(t)];
    EXPECT_TRUE(q.is_array());
    EXPECT_EQ(q.size(), r.size());
    EXPECT_EQ(q.size() % 24, 0u);
    if (q.size() != r.size() || q.size() % 24 != 0) continue;
    for (std::size_t i = 0; i < q.size(); i += 24) {
      ++stats.quads;
      const double bone = q[i].get<double>();
      EXPECT_EQ(bone, std::floor(bone));
      EXPECT_GE(bone, 0);
      EXPECT_LT(bone, static_cast<double>(bones.size()));
      if (bone >= 0 && bone < static_cast<double>(bones.size())) boneUsed[static_cast<std::size_t>(bone)] = true;
      EXPECT_EQ(r[i].get<double>(), bone);
      for (const auto* rec : {&q, &r}) {
        double len2 = 0;
        for (int k = 21; k < 24; ++k) len2 += (*rec)[i + k].get<double>() * (*rec)[i + k].get<double>();
        EXPECT_NEAR(std::sqrt(len2), 1, 1e-9);
      }
      for (int c = 0; c < 4; ++c) {
        const double u = q[i + 1 + c * 5 + 3].get<double>(), v = q[i + 1 + c * 5 + 4].get<double>();
        EXPECT_EQ(r[i + 1 + c * 5 + 3].get<double>(), u);
        EXPECT_EQ(r[i + 1 + c * 5 + 4].get<double>(), v);
        stats.minU = std::min(stats.minU, u);
        stats.maxU = std::max(stats.maxU, u);
        stats.minV = std::min(stats.minV, v);
        stats.maxV = std::max(stats.maxV, v);
      }
    }
  }
  // Bones are made by the quads that use them.
  for (std::size_t b = 0; b < boneUsed.size(); ++b) EXPECT_TRUE(boneUsed[b]) << "bone " << b << " unused";
  return stats;
}

// The corpus root from PELTERRA_CORPUS (set by CTest), else ../shared/corpus
// relative to the source tree.
inline std::string corpusRoot() {
  if (const char* env = std::getenv("PELTERRA_CORPUS"); env && *env) return env;
  return std::string(PELTERRA_SOURCE_DIR) + "/../shared/corpus";
}

inline std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace pelterra::testing

namespace pelterra::testing {

// Every JSON pointer below the root of `doc`, containers and leaves.
inline void allPointers(const nlohmann::json& doc, const nlohmann::json::json_pointer& at,
                        std::vector<nlohmann::json::json_pointer>& out) {
  if (doc.is_object()) {
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      out.push_back(at / it.key());
      allPointers(it.value(), at / it.key(), out);
    }
  } else if (doc.is_array()) {
    for (std::size_t i = 0; i < doc.size(); ++i) {
      out.push_back(at / i);
      allPointers(doc[i], at / i, out);
    }
  }
}

// Values of every JSON type, and numbers that strain arithmetic.
inline std::vector<nlohmann::json> wrongValues() {
  return {nullptr, "x", true, false, nlohmann::json::array(), nlohmann::json::object(), 1e308, -1e308, -1, 0, 0.5};
}

}  // namespace pelterra::testing

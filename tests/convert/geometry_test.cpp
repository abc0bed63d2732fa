#include "convert/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace pelterra {
namespace {

void expectNear(const Vec3& got, const Vec3& want, const char* what) {
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[a], want[a], 1e-12) << what << " axis " << a;
}

TEST(Geometry, RotationsTurnRightHandedAboutEachAxis) {
  struct Case {
    const char* what;
    Vec3 rot, p, want;
  };
  const Case cases[] = {
      {"x 90: y goes to z", {90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"y 90: z goes to x", {0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
      {"z 90: x goes to y", {0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
      {"x -90: y goes to -z", {-90, 0, 0}, {0, 1, 0}, {0, 0, -1}},
      {"y 180", {0, 180, 0}, {1, 2, 3}, {-1, 2, -3}},
      // X first, then Y: (0,1,0) →x90→ (0,0,1) →y90→ (1,0,0). The other order
      // would leave (0,1,0) on the y axis after Y and give (0,0,1).
      {"x then y", {90, 90, 0}, {0, 1, 0}, {1, 0, 0}},
      // Y first, then Z: (1,0,0) →y90→ (0,0,-1) →z90→ (0,0,-1).
      {"y then z", {0, 90, 90}, {1, 0, 0}, {0, 0, -1}},
  };
  for (const auto& c : cases) expectNear(rotP(c.p, c.rot, {0, 0, 0}), c.want, c.what);
}

TEST(Geometry, RotPTurnsAboutThePivotAndLeavesZeroRotationsExact) {
  expectNear(rotP({2, 0, 0}, {0, 0, 90}, {1, 0, 0}), {1, 1, 0}, "pivot");
  // No trigonometry at all for zero angles: the point comes back bit for bit.
  const Vec3 p = {0.1, 1e-300, -7.25};
  EXPECT_EQ(rotP(p, {0, 0, 0}, {5, 5, 5}), p);
}

TEST(Geometry, BbRotIsTheProductZYX) {
  const Mat3 m = bbRot(30, 45, 60);
  // Columns of a rotation are orthonormal.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double d = 0;
      for (int k = 0; k < 3; ++k) d += m[k][i] * m[k][j];
      EXPECT_NEAR(d, i == j ? 1 : 0, 1e-12);
    }
  // Row 3, column 1 of Rz·Ry·Rx is −sin(ry).
  EXPECT_NEAR(m[2][0], -std::sin(45 * std::numbers::pi / 180), 1e-12);
}

TEST(Geometry, OutwardNormalPointsAwayFromTheCentreWhateverTheWinding) {
  const std::array<Vec3, 4> ccw = {{{1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}}};
  const std::array<Vec3, 4> cw = {{{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}}};
  for (const auto& quad : {ccw, cw}) {
    auto n = outwardNormal(quad, {0.5, 0.5, 3});
    ASSERT_TRUE(n.has_value());
    expectNear(*n, {0, 0, -1}, "centre behind");
    n = outwardNormal(quad, {0.5, 0.5, -3});
    ASSERT_TRUE(n.has_value());
    expectNear(*n, {0, 0, 1}, "centre in front");
  }
}

TEST(Geometry, OutwardNormalOfTrianglesAndDegenerateFaces) {
  // A triangle repeats its third corner as the fourth, so P4 − P1 and P3 − P1
  // agree; a triangle whose fourth corner repeats the first needs the fallback.
  const std::array<Vec3, 4> tri = {{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 0}}};
  auto n = outwardNormal(tri, {0, 0, -1});
  ASSERT_TRUE(n.has_value());
  expectNear(*n, {0, 0, 1}, "fallback");
  const std::array<Vec3, 4> line = {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}};
  EXPECT_FALSE(outwardNormal(line, {0, 1, 0}).has_value());
  const std::array<Vec3, 4> point = {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}};
  EXPECT_FALSE(outwardNormal(point, {0, 0, 0}).has_value());
}

TEST(Geometry, OutwardNormalOfHugeFaces) {
  // The cross product's length overflows a double; the normal still exists.
  const std::array<Vec3, 4> big = {{{0, 0, 0}, {1e154, 0, 0}, {1e154, 1e154, 0}, {0, 1e154, 0}}};
  auto n = outwardNormal(big, {0, 0, 1});
  ASSERT_TRUE(n.has_value());
  expectNear(*n, {0, 0, -1}, "huge");
  // Corners at infinity give none.
  const double inf = std::numeric_limits<double>::infinity();
  const std::array<Vec3, 4> infinite = {{{0, 0, 0}, {inf, 0, 0}, {inf, 1, 0}, {0, 1, 0}}};
  EXPECT_FALSE(outwardNormal(infinite, {0, 0, 1}).has_value());
}

TEST(Geometry, BoxCornersAndUvFlips) {
  const Vec3 low = {0, 0, 0}, high = {16, 16, 16};
  const std::array<double, 4> uv = {0, 0, 16, 16};
  struct Case {
    std::size_t face;
    Vec3 firstPos;
    double u[4], v[4];
  };
  const Case cases[] = {
      {0, {16, 16, 0}, {0, 16, 16, 0}, {0, 0, 16, 16}},   // north as listed
      {4, {16, 16, 16}, {16, 0, 0, 16}, {16, 16, 0, 0}},  // up mirrors su and sv
      {5, {16, 0, 16}, {16, 0, 0, 16}, {0, 0, 16, 16}},   // down mirrors su only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(boxCorner(c.face, 0, low, high, uv).pos, c.firstPos) << kBoxFaces[c.face].name;
    for (std::size_t j = 0; j < 4; ++j) {
      const BoxCorner bc = boxCorner(c.face, j, low, high, uv);
      EXPECT_EQ(bc.u, c.u[j]) << kBoxFaces[c.face].name << " corner " << j;
      EXPECT_EQ(bc.v, c.v[j]) << kBoxFaces[c.face].name << " corner " << j;
    }
  }
  // Every face's normal, from its table corners, points out of the box.
  const Vec3 centre = {8, 8, 8};
  const Vec3 outward[6] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (std::size_t f = 0; f < 6; ++f) {
    std::array<Vec3, 4> quad;
    for (std::size_t j = 0; j < 4; ++j) quad[j] = boxCorner(f, j, low, high, uv).pos;
    auto n = outwardNormal(quad, centre);
    ASSERT_TRUE(n.has_value());
    expectNear(*n, outward[f], kBoxFaces[f].name.data());
  }
}

}  // namespace
}  // namespace pelterra

/*
 * Converts a BBS document into a quad model in one pass over its groups. The groups are first
 * gathered into a flat list with an index by name; then each group is given one PNG, and its cubes
 * and meshes become quads that are turned by the group and its ancestors before the writer takes
 * them. The list has to be complete before the index is built, because the index points into it.
 * Expected failures come back as error results, and convertBBS gives standard exceptions the same
 * form.
 */
#include "convert/bbs.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "convert/geometry.h"
#include "convert/quad_model.h"
#include "platform/unicode.h"
#include "util/doc.h"
#include "util/paths.h"

namespace pelterra {
namespace {

// BBS names the faces of a box after the viewer, in the order of kBoxFaces.
constexpr std::array<std::string_view, 6> kBbsFaceNames = {"front", "back", "right", "left", "top", "bottom"};

// Parent links can loop or run long in a hand-edited file; the chain of
// rotations stops after this many groups.
constexpr int kMaxChain = 64;

// `raw` points into the parsed document, so a Grp must not outlive it.
struct Grp {
  std::string name;
  Vec3 origin;
  Vec3 rot;
  std::string parent;
  const Doc* raw;
};

Result<BbsResult> convertDocument(std::string_view bytes, std::string_view modelName,
                                  std::span<const std::string> pngPaths) {
  auto parsed = parseDoc(bytes);
  if (!parsed) return std::unexpected(parsed.error());
  const Doc& doc = *parsed;

  const Doc& groups = doc["model"]["groups"];
  if (!groups.isObject() || groups.size() == 0) return fail("no groups");

  double texWidth = 64, texHeight = 64;
  if (const Doc& size = doc["model"]["texture"]; size.isArray() && size.size() >= 2) {
    texWidth = num(size[0]);
    texHeight = num(size[1]);
    // One zero resets both sizes: [0, 128] reads as 64 by 64, not 64 by 128.
    if (texWidth == 0 || texHeight == 0) texWidth = texHeight = 64;
  }

  // Extra textures are painted only on the groups that ask for them.
  const Doc& extras = doc["bbs_extra_textures"];
  // The file names are the values of this object, not its keys. They are lowercased because they
  // are compared with the lowercased last parts of the PNG paths.
  std::set<std::string> excluded;
  for (const DocMember& m : extras.members()) excluded.insert(platform::lowerCase(m.value.str()));

  // Keyed by file name alone, so of two PNGs with the same name in different folders the later one
  // wins. The stored path keeps its spelling, as it goes into the reference.
  std::unordered_map<std::string, std::string> pngByName;
  for (const std::string& path : pngPaths) pngByName[platform::lowerCase(entryLastPart(path))] = path;

  // The candidates are tried in order, then the first PNG that is not an extra, in the caller's
  // order. When every PNG is an extra there is no main texture.
  std::optional<std::string> mainTexture;
  const std::string candidates[] = {"texture.png", "stiched_texture.png", "stitched_texture.png", "skin.png",
                                    platform::lowerCase(modelName) + ".png"};
  for (const std::string& c : candidates) {
    auto it = pngByName.find(c);
    if (it != pngByName.end() && !excluded.count(c)) {
      mainTexture = it->second;
      break;
    }
  }
  if (!mainTexture) {
    for (const std::string& path : pngPaths) {
      if (!excluded.count(platform::lowerCase(entryLastPart(path)))) {
        mainTexture = path;
        break;
      }
    }
  }

  // Members are held in ascending key order, which is the order groups are
  // handled in (and so the order textures are numbered in).
  std::vector<Grp> grps;
  std::unordered_map<std::string, const Grp*> byName;
  for (const DocMember& m : groups.members()) {
    if (!m.value.isObject()) continue;
    grps.push_back(
        Grp{m.key, vec3(m.value["origin"]), vec3(m.value["rotate"]), std::string(m.value["parent"].str()), &m.value});
  }
  // Filled only after the last push_back: growing the vector would move the groups and leave these
  // pointers dangling.
  for (const Grp& g : grps) byName[g.name] = &g;

  QuadModelWriter writer("bbs");
  std::unordered_map<std::string, std::size_t> texIndex;
  for (const Grp& g : grps) {
    // A group whose extra is unknown, or whose PNG was not passed, falls back to the main texture.
    // With neither, its own shapes are left out, but it stays in `byName` and still turns its
    // children.
    std::optional<std::string> path = mainTexture;
    if (const std::string_view key = (*g.raw)["bbs_extra_texture"].str(); !key.empty()) {
      if (const Doc* value = extras.find(key)) {
        auto it = pngByName.find(platform::lowerCase(value->str()));
        if (it != pngByName.end()) path = it->second;
      }
    }
    if (!path) continue;
    std::size_t tex;
    if (auto it = texIndex.find(*path); it != texIndex.end()) {
      tex = it->second;
    } else {
      tex = writer.addTexture("bbs:textures/" + *path);
      texIndex.emplace(*path, tex);
    }

    // Applies the group's own rotation first, then its parent's, and so on outwards until no group
    // has the parent's name. Reversing the order would give a different pose.
    auto pose = [&](Vec3 p) {
      const Grp* cur = &g;
      for (int steps = 0; cur && steps < kMaxChain; ++steps) {
        p = rotP(p, cur->rot, cur->origin);
        auto it = byName.find(cur->parent);
        cur = it == byName.end() ? nullptr : it->second;
      }
      return p;
    };
    // `rest` already has the cube's or mesh's own rotation but none of the groups'; the writer
    // gets both forms.
    auto emit = [&](const QuadCorners& rest, const Vec3& restCentre, const QuadUvs& uv) {
      QuadCorners posed;
      for (std::size_t j = 0; j < 4; ++j) posed[j] = pose(rest[j]);
      writer.add(tex, g.name, posed, pose(restCentre), rest, restCentre, uv, texWidth, texHeight);
    };

    for (const Doc& cube : (*g.raw)["cubes"].items()) {
      if (!cube.isObject()) continue;
      const Vec3 from = vec3(cube["from"]);
      const Vec3 size = vec3(cube["size"]);
      const double offset = num(cube["offset"]);
      const Vec3 rot = vec3(cube["rotate"]);
      const Vec3 pivot = vec3(cube["origin"]);
      Vec3 low, high, centre;
      // The offset grows the box on both sides and leaves the centre alone: from 0, size 8, offset
      // 0.5 gives -0.5 to 8.5 around 4.
      for (int a = 0; a < 3; ++a) {
        low[a] = from[a] - offset;
        high[a] = from[a] + size[a] + offset;
        centre[a] = from[a] + size[a] / 2;
      }
      centre = rotP(centre, rot, pivot);
      for (std::size_t f = 0; f < kBoxFaces.size(); ++f) {
        std::optional<BoxFaceQuad> quad = boxFaceQuad(f, low, high, cube["uvs"][kBbsFaceNames[f]]);
        if (!quad) continue;
        for (Vec3& corner : quad->pos) corner = rotP(corner, rot, pivot);
        emit(quad->pos, centre, quad->uv);
      }
    }

    for (const Doc& mesh : (*g.raw)["meshes"].items()) {
      if (!mesh.isObject()) continue;
      const auto& verts = mesh["vertices"].items();
      const auto& uvs = mesh["uvs"].items();
      const std::size_t count = verts.size() / 3;
      // Three numbers make a vertex and leftovers are dropped, so 10 numbers give 3 vertices. A
      // mesh with too few UVs is skipped whole, which keeps the reads below in range.
      if (count < 1 || uvs.size() < 2 * count) continue;
      const Vec3 origin = vec3(mesh["origin"]);
      const Vec3 rot = vec3(mesh["rotate"]);
      std::vector<Vec3> turned(count);
      Vec3 sum{0, 0, 0};
      for (std::size_t i = 0; i < count; ++i) {
        // Vertices are stored relative to the mesh's origin, so it is added before turning about
        // that same origin.
        const Vec3 p = {origin[0] + num(verts[3 * i]), origin[1] + num(verts[3 * i + 1]),
                        origin[2] + num(verts[3 * i + 2])};
        turned[i] = rotP(p, rot, origin);
        for (int a = 0; a < 3; ++a) sum[a] += turned[i][a];
      }
      const double n = static_cast<double>(count);
      const Vec3 centre = {sum[0] / n, sum[1] / n, sum[2] / n};
      // Each run of three vertices is a triangle, written as a quad whose fourth corner repeats
      // the third. With 7 vertices, triangles start at 0 and 3; the last vertex draws nothing but
      // still counts towards the centre.
      for (std::size_t i = 0; i + 3 <= count; i += 3) {
        QuadCorners pos;
        QuadUvs uv;
        for (std::size_t j = 0; j < 4; ++j) {
          const std::size_t k = i + std::min<std::size_t>(j, 2);
          pos[j] = turned[k];
          uv[j] = {num(uvs[2 * k]), num(uvs[2 * k + 1])};
        }
        emit(pos, centre, uv);
      }
    }
  }

  if (writer.quadCount() == 0) return fail("no textured cubes");
  return BbsResult{writer.write(), writer.humanoid()};
}

}  // namespace

Result<BbsResult> convertBBS(std::string_view bytes, std::string_view modelName,
                             std::span<const std::string> pngPaths) {
  // Nothing a document holds may throw out of here; allocation failure is
  // the one exception left to catch.
  try {
    return convertDocument(bytes, modelName, pngPaths);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace pelterra

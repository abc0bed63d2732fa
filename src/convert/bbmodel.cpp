/*
 * Converts a Blockbench document into a quad model plus the PNGs embedded in it, keeping the
 * parsed document for later saves. convertDocument parses the bytes, works out a UV size for each
 * texture, registers the textures with the writer in document order, and then lets Converter read
 * the group tree before it turns elements into posed quads. Texture index is the thread through
 * all of it: UV sizes, original sources and the writer's textures are filled in the same order, so
 * a face's number addresses each of them. Failures come back as a Result, exceptions included.
 */
#include "convert/bbmodel.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <set>
#include <unordered_map>
#include <vector>

#include "convert/geometry.h"
#include "convert/mesh_face.h"
#include "convert/quad_model.h"
#include "files/patterns.h"
#include "platform/unicode.h"
#include "util/base64.h"
#include "util/text.h"

namespace pelterra {
namespace {

constexpr std::string_view kNotEmbedded =
    "the textures of this .bbmodel are not embedded (saved as separate files) — open it in Blockbench and use "
    "File → Save Model so the textures are stored inside";

// One group of the outliner, alive for one conversion.
struct BbGroup {
  // Already includes the state of the enclosing groups, so one test on the innermost group is
  // enough.
  bool hidden = false;
  std::string name;
  Vec3 origin{};
  Vec3 rot{};
  const BbGroup* parent = nullptr;
};

// The size in UV units that pixel UVs are divided by, which can differ from the image's size in
// pixels.
struct UvSize {
  double width, height;
};

// Space and the range from tab to carriage return, tested without the locale-dependent library
// call.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A JSON number truncated toward zero, as a texture index; -1 when it cannot
// be one (negative after truncation, or far out of range).
std::int64_t textureIndex(const Doc& v) {
  // Truncation comes before the sign test, so -0.5 becomes index 0 while -1 is refused.
  const double t = std::trunc(num(v));
  if (t < 0 || t > 1e15) return -1;
  return static_cast<std::int64_t>(t);
}

// Quarter turns of a face's UVs: the rotation truncated, divided by 90 with
// truncation, modulo 4 with the sign of the dividend (so -90 gives no turn).
int faceQuarterTurns(const Doc& rotation) {
  const double r = std::trunc(num(rotation));
  if (std::fabs(r) > 1e15) return 0;
  // 270 gives 3 turns and 450 gives 1; 89 gives none, as partial turns are dropped.
  const auto k = static_cast<int>((static_cast<std::int64_t>(r) / 90) % 4);
  return k > 0 ? k : 0;
}

// Textures must be added through writer() in document order, then readOutliner called, then
// convertElements. Without the outliner, elements would lose their groups' rotation, names and
// hiding. The document is held by reference and has to outlive the converter.
class Converter {
 public:
  explicit Converter(const Doc& doc) : doc_(doc), writer_("bbmodel") {}

  // Reads "groups" and walks "outliner" to learn which group holds each element.
  void readOutliner() {
    for (const Doc& g : doc_["groups"].items())
      if (g.isObject()) groupsByUuid_[std::string(g["uuid"].str())] = &g;
    walk(doc_["outliner"], nullptr);
  }

  void convertElements(const std::vector<UvSize>& uvSizes) {
    uvSizes_ = &uvSizes;
    for (const Doc& el : doc_["elements"].items()) {
      if (!el.isObject()) continue;
      if (el["visibility"].isFalse() || el["export"].isFalse()) continue;
      const BbGroup* group = nullptr;
      // An element that the outliner does not list keeps a null group and is posed by its own
      // rotation alone.
      if (auto it = elementGroup_.find(std::string(el["uuid"].str())); it != elementGroup_.end()) group = it->second;
      if (group && group->hidden) continue;

      const std::string name(el["name"].str());
      // The group's name goes in front unless it says the same apart from case: "cube" in "arm"
      // becomes "arm › cube", while "leg" in "Leg" stays "leg".
      std::string bone = name;
      if (group && !group->name.empty() && platform::foldCase(group->name) != platform::foldCase(name))
        bone = group->name + " › " + name;

      Element e{bone, vec3(el["rotation"]), vec3(el["origin"]), group};
      if (el["type"].str() == "mesh") mesh(el, e);
      else cube(el, e);
    }
  }

  bool humanoid() const { return writer_.humanoid(); }
  QuadModelWriter& writer() { return writer_; }

 private:
  struct Element {
    std::string bone;
    Vec3 rot;
    Vec3 pivot;
    const BbGroup* group;
  };

  // A string child is an element's uuid and an object child is a nested group. If a uuid is listed
  // twice, the later place wins.
  void walk(const Doc& children, const BbGroup* parent) {
    for (const Doc& child : children.items()) {
      if (child.isString()) {
        elementGroup_[std::string(child.str())] = parent;
      } else if (child.isObject()) {
        const Doc* data = &child;
        // A node without a name is a bare reference whose details are in the "groups" table. Its
        // children are still taken from the outliner node, which holds the nesting.
        if (!child.has("name")) {
          auto it = groupsByUuid_.find(std::string(child["uuid"].str()));
          if (it != groupsByUuid_.end()) data = it->second;
        }
        BbGroup& g = groups_.emplace_back();
        g.name = std::string((*data)["name"].str());
        g.origin = vec3((*data)["origin"]);
        g.rot = vec3((*data)["rotation"]);
        g.parent = parent;
        g.hidden = (*data)["visibility"].isFalse() || (*data)["export"].isFalse() || (parent && parent->hidden);
        walk(child["children"], &g);
      }
    }
  }

  // Vertices are stored relative to the element's origin, so the pivot is added to each before
  // anything is rotated. The centre is the mean of all vertices, or the pivot when there are none.
  void mesh(const Doc& el, const Element& e) {
    const Doc& vertices = el["vertices"];
    Vec3 centre = e.pivot;
    if (vertices.size() > 0) {
      Vec3 sum{0, 0, 0};
      for (const DocMember& m : vertices.members()) {
        const Vec3 v = vec3(m.value);
        for (int a = 0; a < 3; ++a) sum[a] += e.pivot[a] + v[a];
      }
      const double n = static_cast<double>(vertices.size());
      centre = {sum[0] / n, sum[1] / n, sum[2] / n};
    }
    for (const DocMember& fm : el["faces"].members()) {
      const Doc& face = fm.value;
      if (!face.isObject()) continue;
      const Doc* tex = face.find("texture");
      if (!tex || tex->isNull()) continue;
      const auto& keys = face["vertices"].items();
      // Only triangles and quads can be written; faces with other corner counts are dropped.
      if (keys.size() != 3 && keys.size() != 4) continue;
      QuadCorners pos;
      QuadUvs uv;
      for (std::size_t j = 0; j < 4; ++j) {
        // A triangle's last corner is used twice: with 3 keys, j = 3 reads keys[2] again, giving a
        // quad with two equal corners.
        const std::string_view key = keys[std::min(j, keys.size() - 1)].str();
        const Vec3 v = vec3(vertices[key]);
        pos[j] = {e.pivot[0] + v[0], e.pivot[1] + v[1], e.pivot[2] + v[2]};
        const Doc& faceUv = face["uv"][key];
        uv[j] = faceUv.isArray() && faceUv.size() >= 2 ? std::array<double, 2>{num(faceUv[0]), num(faceUv[1])}
                                                       : std::array<double, 2>{0, 0};
      }
      // The file lists a face's corners in no particular order.
      const std::array<std::size_t, 4> order = meshFaceOrder(pos);
      const QuadCorners listed = pos;
      const QuadUvs listedUv = uv;
      for (std::size_t j = 0; j < 4; ++j) {
        pos[j] = listed[order[j]];
        uv[j] = listedUv[order[j]];
      }
      emit(textureIndex(*tex), e, pos, uv, centre);
    }
  }

  void cube(const Doc& el, const Element& e) {
    const Vec3 from = vec3(el["from"]);
    const Vec3 to = vec3(el["to"]);
    const double inflate = num(el["inflate"]);
    Vec3 low, high, centre;
    for (int a = 0; a < 3; ++a) {
      // Sorting the ends first lets inflate grow the box outward even if from and to are swapped:
      // 4 and 0 with inflate 0.5 give -0.5 to 4.5. The centre stays at 2.
      low[a] = std::min(from[a], to[a]) - inflate;
      high[a] = std::max(from[a], to[a]) + inflate;
      centre[a] = (from[a] + to[a]) / 2;
    }
    const Doc& faces = el["faces"];
    for (std::size_t f = 0; f < kBoxFaces.size(); ++f) {
      const Doc& face = faces[kBoxFaces[f].name];
      if (!face.isObject()) continue;
      const Doc* tex = face.find("texture");
      if (!tex || tex->isNull()) continue;
      std::optional<BoxFaceQuad> quad = boxFaceQuad(f, low, high, face["uv"]);
      if (!quad) continue;
      if (const int k = faceQuarterTurns(face["rotation"]); k > 0) {
        const QuadUvs before = quad->uv;
        // Shifts the UVs along the corners: for k = 1, corner 0 takes the UV of corner 3 and
        // corner 1 that of corner 0. Adding 4 keeps the index from going negative.
        for (std::size_t j = 0; j < 4; ++j) quad->uv[j] = before[(j + 4 - k) % 4];
      }
      emit(textureIndex(*tex), e, quad->pos, quad->uv, centre);
    }
  }

  // Takes unrotated corners and hands the writer two versions: one posed through all the groups,
  // and a rest version with just the element's own rotation. A face whose texture index is not in
  // the document is dropped.
  void emit(std::int64_t tex, const Element& e, const QuadCorners& corners, const QuadUvs& uv, const Vec3& centre) {
    if (tex < 0 || static_cast<std::size_t>(tex) >= uvSizes_->size()) return;
    auto pose = [&](Vec3 p) {
      p = rotP(p, e.rot, e.pivot);
      // Rotations run from the innermost group outward; rotations about different pivots do not
      // commute, so another order would misplace nested parts.
      for (const BbGroup* g = e.group; g; g = g->parent) p = rotP(p, g->rot, g->origin);
      return p;
    };
    QuadCorners posed, rest;
    for (std::size_t j = 0; j < 4; ++j) {
      posed[j] = pose(corners[j]);
      rest[j] = rotP(corners[j], e.rot, e.pivot);
    }
    const UvSize size = (*uvSizes_)[static_cast<std::size_t>(tex)];
    writer_.add(static_cast<std::size_t>(tex), e.bone, posed, pose(centre), rest, rotP(centre, e.rot, e.pivot), uv,
                size.width, size.height);
  }

  const Doc& doc_;
  QuadModelWriter writer_;
  std::unordered_map<std::string, const Doc*> groupsByUuid_;
  std::deque<BbGroup> groups_;  // stable addresses for parent links
  std::unordered_map<std::string, const BbGroup*> elementGroup_;
  const std::vector<UvSize>* uvSizes_ = nullptr;
};

Result<BbResult> convertDocument(std::string_view bytes, const TextureNaming& entryPath, const TextureNaming& texRef,
                                 const TextureLink& link) {
  auto parsed = parseDoc(bytes);
  if (!parsed) return wrap("this .bbmodel could not be read", parsed.error());
  // Created first because doc, textures and the converter all refer into it. Moving the pointer
  // into the result at the end leaves the document at the same address.
  auto kept = std::make_shared<bbDoc>();
  kept->raw = std::move(*parsed);
  const Doc& doc = kept->raw;

  const auto& textures = doc["textures"].items();
  if (textures.empty()) return fail("this .bbmodel has no textures to change");

  // UV sizes divide pixel UVs into fractions. Blockbench's default project
  // resolution is 16 on each side; a missing height (width present) takes
  // that default too, as a 0 would divide into infinity.
  double projectWidth = num(doc["resolution"]["width"]);
  double projectHeight = num(doc["resolution"]["height"]);
  if (projectWidth == 0) projectWidth = projectHeight = 16;
  if (projectHeight == 0) projectHeight = 16;
  const std::string_view format = doc["meta"]["model_format"].str();
  // In these formats a texture may carry its own UV size; in the others the project resolution
  // applies to every texture.
  const bool perTexture = format.empty() || format == "free" || format == "java_block";
  std::vector<UvSize> uvSizes;
  uvSizes.reserve(textures.size());
  for (const Doc& t : textures) {
    UvSize s{num(t["uv_width"]), num(t["uv_height"])};
    if (!perTexture) s = {projectWidth, projectHeight};
    // A missing width discards the texture's height too: with a project of 64 x 32, a texture of 0
    // x 16 gets 64 x 32.
    if (s.width == 0) s = {projectWidth, projectHeight};
    if (s.height == 0) s.height = projectHeight;
    uvSizes.push_back(s);
  }

  BbResult result;
  Converter conv(doc);
  std::set<std::string> taken;
  kept->origSrc.reserve(textures.size());
  for (std::size_t i = 0; i < textures.size(); ++i) {
    const Doc& t = textures[i];
    std::string_view name = t["name"].str();
    if (name.size() >= 4 && name.substr(name.size() - 4) == ".png") name.remove_suffix(4);
    std::string file = patterns::nameFilter(name);
    // The index gives a name to a texture whose own name filters down to nothing. Clashes then
    // grow underscores, so two textures called "skin" become "skin" and "skin_".
    if (file.empty()) file = "texture_" + std::to_string(i);
    while (taken.count(file)) file += "_";
    taken.insert(file);
    file += ".png";

    const std::string_view source = t["source"].str();
    // Added for every texture before any continue, even when empty, so positions stay equal to
    // texture indices.
    kept->origSrc.emplace_back(source);
    // Stays empty when the source is not a data URL or its base64 does not decode; without a link,
    // such a texture counts as skipped.
    std::optional<std::string> png;
    if (source.size() >= 10 && source.starts_with("data:image")) {
      if (const auto comma = source.find(','); comma != std::string_view::npos) {
        if (Result<std::string> decoded = base64Decode(source.substr(comma + 1))) png = std::move(*decoded);
      }
    }
    if (link) {
      const BbTextureInfo info{i, t["name"].str(), t["path"].str(), t["relative_path"].str(), png ? &*png : nullptr};
      if (std::optional<LinkedTexture> linked = link(info)) {
        conv.writer().addTexture(linked->ref);
        // Recorded only with an embedded image, so a linked texture without one gets no path for a
        // rebuild to look up.
        if (png) kept->texPaths[linked->entry] = i;
        ++result.linked;
        continue;
      }
    }
    // A texture without an image is still registered, because leaving it out would shift the index
    // of every later texture.
    conv.writer().addTexture(texRef(file));
    if (!png) {
      ++result.skipped;
      continue;
    }
    std::string path = entryPath(file);
    // Must come before path is moved into pngs on the next line.
    kept->texPaths[path] = i;
    result.pngs[std::move(path)] = std::move(*png);
  }
  // Linked textures are not counted as skipped, so this fails only when no texture is either
  // linked or embedded.
  if (static_cast<std::size_t>(result.skipped) == textures.size()) return fail(std::string(kNotEmbedded));

  conv.readOutliner();
  conv.convertElements(uvSizes);
  if (conv.writer().quadCount() == 0) return fail("this .bbmodel has no textured cubes");

  result.qon = conv.writer().write();
  result.humanoid = conv.humanoid();
  result.doc = std::move(kept);
  return result;
}

}  // namespace

// The extension settles it alone. Otherwise the content must start with "{" after white space and
// have "meta", quotes included, within its first 4096 bytes.
bool isBBModel(std::string_view fileName, std::string_view bytes) {
  if (endsWithNoCase(fileName, ".bbmodel")) return true;
  // Limits the search for the first character; 512 bytes of nothing but white space give false.
  std::string_view head = bytes.substr(0, 512);
  while (!head.empty() && isSpace(head.front())) head.remove_prefix(1);
  if (head.empty() || head.front() != '{') return false;
  return bytes.substr(0, 4096).find("\"meta\"") != std::string_view::npos;
}

Result<BbResult> convertBBModel(std::string_view bytes, const TextureNaming& entryPath, const TextureNaming& texRef,
                                const TextureLink& link) {
  // Nothing a document holds may throw out of here; allocation failure is
  // the one exception left to catch.
  try {
    return convertDocument(bytes, entryPath, texRef, link);
  } catch (const std::exception& e) {
    return fail(std::string("this .bbmodel could not be read: ") + e.what());
  }
}

}  // namespace pelterra

#include "files/mcmeta.h"

#include <algorithm>
#include <cmath>

namespace pelterra {
namespace {

// A positive whole number of at most `most`, or nullopt.
std::optional<int> positive(const Doc& v, int most) {
  if (!v.isNumber()) return std::nullopt;
  const double d = num(v);
  if (!(d >= 1) || d > most || d != std::floor(d)) return std::nullopt;
  return static_cast<int>(d);
}

// The most frames listed: a texture shows at most a few thousand.
constexpr std::size_t kMaxFrames = 65536;

}  // namespace

Result<std::optional<TextureAnimation>> readTextureAnimation(std::string_view mcmeta, int imageWidth, int imageHeight) {
  Result<Doc> doc = parseDoc(mcmeta);
  if (!doc) return std::unexpected(Error{"the animation file is not JSON: " + doc.error().text});
  const Doc* anim = doc->find("animation");
  if (!anim || !anim->isObject()) return std::optional<TextureAnimation>{};
  if (imageWidth <= 0 || imageHeight <= 0) return std::unexpected(Error{"the animated image has no size"});

  TextureAnimation a;
  const std::optional<int> w = positive((*anim)["width"], imageWidth);
  const std::optional<int> h = positive((*anim)["height"], imageHeight);
  if (w && h) {
    a.frameWidth = *w;
    a.frameHeight = *h;
  } else if (w || h) {
    a.frameWidth = a.frameHeight = w ? *w : *h;
  } else {
    a.frameWidth = a.frameHeight = std::min(imageWidth, imageHeight);
  }
  if (a.frameWidth > imageWidth || a.frameHeight > imageHeight)
    return std::unexpected(Error{"a frame of " + std::to_string(a.frameWidth) + "×" + std::to_string(a.frameHeight) +
                                 " does not fit the image of " + std::to_string(imageWidth) + "×" +
                                 std::to_string(imageHeight)});
  if (imageWidth % a.frameWidth != 0 || imageHeight % a.frameHeight != 0)
    a.warnings.push_back("frames of " + std::to_string(a.frameWidth) + "×" + std::to_string(a.frameHeight) +
                         " do not divide the image of " + std::to_string(imageWidth) + "×" +
                         std::to_string(imageHeight));
  a.frameCount = (imageWidth / a.frameWidth) * (imageHeight / a.frameHeight);
  if (std::optional<int> t = positive((*anim)["frametime"], 1 << 20)) a.frametime = *t;
  a.interpolate = (*anim)["interpolate"].boolValue();

  std::size_t dropped = 0;
  if (const Doc* frames = anim->find("frames"); frames && frames->isArray() && frames->size() > 0) {
    for (const Doc& f : frames->items()) {
      if (a.frames.size() >= kMaxFrames) break;
      const Doc& index = f.isObject() ? f["index"] : f;
      if (!index.isNumber() || num(index) < 0 || num(index) != std::floor(num(index)) || num(index) >= a.frameCount) {
        ++dropped;
        continue;
      }
      TextureFrame frame{static_cast<int>(num(index)), a.frametime};
      if (f.isObject())
        if (std::optional<int> t = positive(f["time"], 1 << 20)) frame.time = *t;
      a.frames.push_back(frame);
    }
  } else {
    for (int i = 0; i < a.frameCount && a.frames.size() < kMaxFrames; ++i) a.frames.push_back({i, a.frametime});
  }
  if (dropped)
    a.warnings.push_back(std::to_string(dropped) + " listed frame" + (dropped == 1 ? " is" : "s are") +
                         " not in the image, which holds " + std::to_string(a.frameCount));
  return std::optional<TextureAnimation>(std::move(a));
}

Doc textureAnimationDoc(const TextureAnimation& a) {
  Doc d = Doc::object();
  d.set("frameHeight", Doc::number(a.frameHeight));
  d.set("frameWidth", Doc::number(a.frameWidth));
  Doc frames = Doc::array();
  for (const TextureFrame& f : a.frames) {
    Doc o = Doc::object();
    o.set("index", Doc::number(f.index));
    o.set("time", Doc::number(f.time));
    frames.push(std::move(o));
  }
  d.set("frames", std::move(frames));
  d.set("frametime", Doc::number(a.frametime));
  d.set("interpolate", Doc::boolean(a.interpolate));
  return d;
}

}  // namespace pelterra

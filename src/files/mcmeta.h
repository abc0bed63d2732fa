// The animation of a texture, from its "<texture>.png.mcmeta" file: the
// texture is a strip of frames, shown in turn.
//
// The file's `animation` object: `width` and `height` give a frame's size in
// pixels (by default a square of the image's smaller side, or the given one
// of the two for both); `frames` lists frame indices or {index, time}
// objects (by default every frame in order); `frametime` is the ticks a
// frame shows (default 1 tick, 50 ms); `interpolate` blends each frame into
// the next. Frames run left to right, then top to bottom.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/doc.h"
#include "util/result.h"

namespace pelterra {

struct TextureFrame {
  int index = 0;
  int time = 1;  // ticks
  friend bool operator==(const TextureFrame&, const TextureFrame&) = default;
};

struct TextureAnimation {
  int frameWidth = 0;
  int frameHeight = 0;
  int frameCount = 0;  // frames the image holds
  std::vector<TextureFrame> frames;
  int frametime = 1;
  bool interpolate = false;
  // What the file held that could not be used (frames past the image's
  // last, a frame size that does not divide the image), for the catalogue.
  std::vector<std::string> warnings;
};

// The animation of an image of imageWidth x imageHeight from the mcmeta
// file's text. Nullopt when the file has no `animation` object (a texture
// with only other metadata); an error when it is not JSON or its frame size
// does not fit the image at all.
[[nodiscard]] Result<std::optional<TextureAnimation>> readTextureAnimation(std::string_view mcmeta, int imageWidth,
                                                                           int imageHeight);

// The catalogue's form: {"frameHeight", "frameWidth", "frames": [{"index",
// "time"}], "frametime", "interpolate"}; frame times in ticks.
Doc textureAnimationDoc(const TextureAnimation& a);

}  // namespace pelterra

#include "convert/bbdoc.h"

#include <exception>
#include <string_view>
#include <utility>

#include "files/png.h"
#include "util/base64.h"

namespace pelterra {
namespace {

constexpr std::string_view kDataUrlPrefix = "data:image/png;base64,";

// Puts back every texture member a build changed, also when the build is
// left by an exception, so the kept document never drifts.
class TextureRestore {
 public:
  explicit TextureRestore(Doc* textures) : textures_(textures) {}
  TextureRestore(const TextureRestore&) = delete;
  TextureRestore& operator=(const TextureRestore&) = delete;
  ~TextureRestore() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      Doc* texture = textures_->at(it->index);
      if (Doc* value = texture ? texture->find(it->key) : nullptr) *value = std::move(it->value);
    }
  }

  // Replaces an existing member of texture `index`, remembering the old
  // value. A missing member is left missing: a build never adds keys.
  bool replace(std::size_t index, std::string_view key, Doc value) {
    Doc* texture = textures_->at(index);
    Doc* member = texture ? texture->find(key) : nullptr;
    if (!member) return false;
    saved_.push_back({index, key, std::move(*member)});
    *member = std::move(value);
    return true;
  }

 private:
  struct Saved {
    std::size_t index;
    std::string_view key;  // always a string literal
    Doc value;
  };
  Doc* textures_;
  std::vector<Saved> saved_;
};

Result<bbBuilt> buildDocument(bbDoc& doc, const Replacements& repl) {
  Doc* textures = doc.raw.find("textures");
  if (!textures || !textures->isArray()) return bbBuilt{writeDoc(doc.raw), 0};
  const std::size_t count = textures->size();

  // Texture index → its new image. texPaths holds one path per index.
  std::map<std::size_t, const std::string*> fresh;
  for (const auto& [path, index] : doc.texPaths) {
    if (index >= count) continue;
    if (auto r = repl.find(path); r != repl.end()) fresh[index] = &r->second;
  }

  bbBuilt out;
  TextureRestore restore(textures);
  for (std::size_t i = 0; i < count; ++i) {
    const Doc* texture = textures->at(i);
    if (!texture->isObject()) continue;
    if (auto f = fresh.find(i); f != fresh.end()) {
      const std::string& png = *f->second;
      std::string url;
      url.reserve(kDataUrlPrefix.size() + (png.size() + 2) / 3 * 4);
      url += kDataUrlPrefix;
      url += base64Encode(png);
      if (!restore.replace(i, "source", Doc::string(std::move(url)))) continue;
      ++out.replaced;
      // Bytes without a readable header keep the size the document had.
      if (Result<PngSize> size = decodePNGSize(png)) {
        restore.replace(i, "width", Doc::number(size->width));
        restore.replace(i, "height", Doc::number(size->height));
      }
    } else if (i < doc.origSrc.size()) {
      // Only a text source has an original to go back to; a source that was
      // missing or of another type is left as it is.
      const Doc* source = texture->find("source");
      if (source && source->isString() && source->str() != doc.origSrc[i])
        restore.replace(i, "source", Doc::string(doc.origSrc[i]));
    }
  }
  out.bytes = writeDoc(doc.raw);
  return out;
}

}  // namespace

Result<bbBuilt> bbDoc::build(const Replacements& repl) {
  // Only allocation can throw here; the document is restored on the way out.
  try {
    return buildDocument(*this, repl);
  } catch (const std::exception& e) {
    return fail(std::string("this .bbmodel could not be written: ") + e.what());
  }
}

}  // namespace pelterra

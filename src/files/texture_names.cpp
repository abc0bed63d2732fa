#include "files/texture_names.h"

#include <algorithm>

namespace pelterra {
namespace {

std::string_view folderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view fileOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Words this short ("e", "on", "v2") say nothing of what a texture shows.
constexpr std::size_t kShortestWord = 3;

}  // namespace

std::optional<std::string> glowBaseOf(std::string_view path) {
  if (!path.ends_with(".png")) return std::nullopt;
  const std::string_view stem = path.substr(0, path.size() - 4);
  for (std::string_view suffix : {"_glowmask", "_glow", "_e"}) {
    if (stem.size() > suffix.size() && stem.ends_with(suffix) && stem[stem.size() - suffix.size() - 1] != '/')
      return std::string(stem.substr(0, stem.size() - suffix.size())) + ".png";
  }
  return std::nullopt;
}

std::vector<std::string> nameWords(std::string_view path) {
  std::string_view file = fileOf(path);
  if (file.ends_with(".png")) file.remove_suffix(4);
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (word.size() >= kShortestWord && std::find(words.begin(), words.end(), word) == words.end())
      words.push_back(word);
    word.clear();
  };
  for (char c : file) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80) word.push_back(c);
    else flush();
  }
  flush();
  return words;
}

int variantAffinity(std::string_view loosePath, std::string_view modelTexturePath) {
  if (loosePath == modelTexturePath) return 0;
  const bool sameFolder = folderOf(loosePath) == folderOf(modelTexturePath);
  const std::vector<std::string> a = nameWords(loosePath), b = nameWords(modelTexturePath);
  int shared = 0;
  for (const std::string& w : a)
    if (std::find(b.begin(), b.end(), w) != b.end()) ++shared;
  if (!sameFolder && shared == 0) return 0;
  // Tiers of 100, shared words within a tier (names have far fewer than 100).
  const int tier = sameFolder && shared ? 3 : sameFolder ? 2 : 1;
  return tier * 100 + std::min(shared, 99);
}

}  // namespace pelterra

// The studio page's files, embedded into the executable at build time
// (see cmake/embed.cmake). Paths begin with "/".
#pragma once

#include <span>
#include <string_view>

struct WebFile {
  std::string_view path;
  std::string_view data;
};

std::span<const WebFile> webFiles();

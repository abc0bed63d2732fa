// The persisted settings: the record, its JSON forms (the settings file and
// the settings request) and reading and writing the settings file.
#pragma once

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace pelterra {

struct Config {
  // Newest first, at most 8, no two equal when letter case is ignored.
  // nullopt until the first path is added (written as null).
  std::optional<std::vector<std::string>> recent;
  std::string modsFolder;
  double volume = 0.6;
  bool muted = false;
  bool autoStone = true;
  bool applyLinked = true;
  bool seenWelcome = false;

  // Every field empty, false or 0: what a settings request starts from.
  static Config zero() { return Config{std::nullopt, "", 0, false, false, false, false}; }
};

// The record as it crosses the API, keys in field order.
nlohmann::ordered_json toJson(const Config& cfg);

// The settings file's text: the seven keys in order, two-space indent, no
// final line feed.
std::string encodeConfigFile(const Config& cfg);

// Reads a settings file over `defaults`, leniently: keys matched without
// regard to case, unknown keys ignored, a wrong-typed key keeps its value
// while the others are still taken; text that is not a JSON object changes
// nothing.
Config decodeConfigFile(std::string_view text, Config defaults);

// Reads a settings request body over Config::zero(). Keys are matched
// without regard to case; a syntax error, an empty body or a wrongly typed
// key fails with the decoder's message.
[[nodiscard]] Result<Config> decodeConfigRequest(std::string_view body);

// Puts `path` at the head of `recent`, dropping entries equal to it when
// case is folded, keeping at most 8.
void addRecentTo(Config& cfg, const std::string& path);

// The settings file at `path` read over `defaults` (decodeConfigFile);
// `defaults` when there is no file or it cannot be read.
Config readConfigFile(const std::string& path, Config defaults);

// Writes the settings file (encodeConfigFile) with permissions 0644 where
// the system has them, through a temporary file renamed over it: a write cut
// short leaves the file as it was. Errors are the system's.
[[nodiscard]] Status writeConfigFile(const std::string& path, const Config& cfg);

}  // namespace pelterra

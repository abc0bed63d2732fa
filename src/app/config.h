// The persisted settings and the small start-up rules around them.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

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

// Percent-encodes every byte except A-Z, a-z, 0-9, '-', '_' and '.'.
std::string urlEscape(std::string_view text);

struct WindowSize {
  int width = 0, height = 0;
  int minWidth = 0, minHeight = 0;
};
// 86% of the screen capped at 1800 x 1100 (1440 x 900 when the screen size is
// unknown), and a minimum of 62% of that.
WindowSize windowSizeFor(int screenWidth, int screenHeight);

// The debug flag: on only when the variable's value is exactly "1".
bool debugFlag(const char* envValue);

// The "&open=" addition for the command line: only a first argument ending
// in ".jar" (any case) is passed.
std::string openArgSuffix(const std::vector<std::string>& args);

// The browser course's keep-alive: sleeps in 5-second steps and returns once
// more than 45 seconds have passed since the last request.
void waitWhilePinged(const std::function<std::chrono::milliseconds()>& sinceLastPing,
                     const std::function<void(std::chrono::seconds)>& sleep);

}  // namespace pelterra

/*
 * Converts the settings to and from JSON and keeps them in a file. Both decoders use readInto,
 * which sets the fields it finds with the right type and notes the first mismatch.
 * decodeConfigFile ignores that note and falls back on the defaults, while decodeConfigRequest
 * turns it into an error. The key names are spelled out separately in readInto, toJson and
 * encodeConfigFile, so a new field has to be added to all three.
 */
#include "settings/config.h"

#include <charconv>
#include <cmath>
#include <filesystem>

#include "platform/files.h"
#include "platform/temp_files.h"
#include "platform/unicode.h"
#include "util/json_body.h"
#include "util/json_read.h"
#include "util/paths.h"
#include "util/text.h"

namespace pelterra {
namespace {

using nlohmann::json;

// Gives the shortest digits that read back as the same double, whatever the locale: 0.5 becomes
// "0.5". Infinity and NaN have no JSON form and become "0".
std::string numberText(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : "0";
}

// Where a key was read and what went wrong with it, for the strict decoder.
struct FieldError {
  std::string key;
  std::string expected;
  std::string got;
};

// Assigns every key of `obj` that the record knows (case ignored). A wrongly
// typed value keeps the field as it was and is reported through `bad`.
void readInto(const json& obj, Config& cfg, std::optional<FieldError>& bad) {
  // Only the first mismatch is kept. Objects iterate in sorted key order, not in the order of the
  // text, so for {"volume": "x", "muted": 1} the one reported is muted: expected bool, got number.
  auto mismatch = [&](const std::string& key, const char* expected, const json& v) {
    if (!bad) bad = FieldError{key, expected, v.type_name()};
  };
  auto boolField = [&](const std::string& key, const json& v, bool& field) {
    if (v.is_boolean()) field = v.get<bool>();
    else if (!v.is_null()) mismatch(key, "bool", v);
  };
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    // Two spellings of one key both match and the later one in byte order wins: "volume" overrides
    // "Volume", as capitals sort first.
    const std::string key = asciiLower(it.key());
    const json& v = it.value();
    if (key == "recent") {
      if (v.is_null()) {
        // Here null clears the list, whereas for the other keys it leaves the field as it was.
        cfg.recent.reset();
      } else if (v.is_array()) {
        std::vector<std::string> list;
        for (const json& e : v) {
          // An element of another type is dropped and reported while the rest stay: ["a", 3, "b"]
          // gives a and b.
          if (e.is_string()) list.push_back(e.get<std::string>());
          else mismatch(it.key(), "string", e);
        }
        cfg.recent = std::move(list);
      } else {
        mismatch(it.key(), "array", v);
      }
    } else if (key == "modsfolder") {
      if (v.is_string()) cfg.modsFolder = v.get<std::string>();
      else if (!v.is_null()) mismatch(it.key(), "string", v);
    } else if (key == "volume") {
      if (v.is_number()) cfg.volume = v.get<double>();
      else if (!v.is_null()) mismatch(it.key(), "number", v);
    } else if (key == "muted") {
      boolField(it.key(), v, cfg.muted);
    } else if (key == "autostone") {
      boolField(it.key(), v, cfg.autoStone);
    } else if (key == "applylinked") {
      boolField(it.key(), v, cfg.applyLinked);
    } else if (key == "seenwelcome") {
      boolField(it.key(), v, cfg.seenWelcome);
    }
  }
}

}  // namespace

nlohmann::ordered_json toJson(const Config& cfg) {
  nlohmann::ordered_json j;
  j["recent"] = cfg.recent ? nlohmann::ordered_json(*cfg.recent) : nlohmann::ordered_json(nullptr);
  j["modsFolder"] = cfg.modsFolder;
  j["volume"] = cfg.volume;
  j["muted"] = cfg.muted;
  j["autoStone"] = cfg.autoStone;
  j["applyLinked"] = cfg.applyLinked;
  j["seenWelcome"] = cfg.seenWelcome;
  return j;
}

std::string encodeConfigFile(const Config& cfg) {
  auto str = [](const std::string& s) { return json(s).dump(); };
  auto boolText = [](bool b) { return b ? "true" : "false"; };
  std::string recent = "null";
  if (cfg.recent) {
    if (cfg.recent->empty()) {
      recent = "[]";
    } else {
      recent = "[";
      for (size_t i = 0; i < cfg.recent->size(); ++i) {
        // The comma goes before each element but the first, so none trails the last one, which
        // JSON forbids.
        recent += i ? ",\n    " : "\n    ";
        recent += str((*cfg.recent)[i]);
      }
      recent += "\n  ]";
    }
  }
  std::string out = "{\n";
  out += "  \"recent\": " + recent + ",\n";
  out += "  \"modsFolder\": " + str(cfg.modsFolder) + ",\n";
  out += "  \"volume\": " + numberText(cfg.volume) + ",\n";
  out += std::string("  \"muted\": ") + boolText(cfg.muted) + ",\n";
  out += std::string("  \"autoStone\": ") + boolText(cfg.autoStone) + ",\n";
  out += std::string("  \"applyLinked\": ") + boolText(cfg.applyLinked) + ",\n";
  out += std::string("  \"seenWelcome\": ") + boolText(cfg.seenWelcome) + "\n";
  out += "}";
  return out;
}

Config decodeConfigFile(std::string_view text, Config defaults) {
  Result<json> obj = readJsonLenient(text, "config.json");
  if (!obj || !obj->is_object()) return defaults;
  std::optional<FieldError> ignored;
  // Works on the by-value copy, so a key that is absent or wrongly typed keeps its default.
  readInto(*obj, defaults, ignored);
  return defaults;
}

Result<Config> decodeConfigRequest(std::string_view body) {
  Result<json> obj = parseJsonObject(body, "settings");
  if (!obj) return std::unexpected(obj.error());
  // A key left out of the request ends up with its value from Config::zero(), not with the current
  // setting.
  Config cfg = Config::zero();
  std::optional<FieldError> bad;
  readInto(*obj, cfg, bad);
  if (bad) return fail("cannot read " + quote(bad->key) + ": expected " + bad->expected + ", got " + bad->got);
  return cfg;
}

// Puts the path first and drops older entries equal to it apart from case: adding "b" to A, B, C
// gives b, A, C. The limit of eight includes the new path, so a full list without it loses its
// last entry. The new list is built apart and swapped in at the end, so `path` may refer to an
// element of cfg.recent.
void addRecentTo(Config& cfg, const std::string& path) {
  std::vector<std::string> list{path};
  const std::string folded = platform::foldCase(path);
  if (cfg.recent) {
    for (const std::string& old : *cfg.recent) {
      if (list.size() >= 8) break;
      if (platform::foldCase(old) != folded) list.push_back(old);
    }
  }
  cfg.recent = std::move(list);
}

Config readConfigFile(const std::string& path, Config defaults) {
  Result<std::string> text = platform::readWholeFile(path);
  if (!text) return defaults;
  return decodeConfigFile(*text, std::move(defaults));
}

Status writeConfigFile(const std::string& path, const Config& cfg) {
  // Replaced whole: a write cut short must not leave the settings empty.
  const std::string text = encodeConfigFile(cfg);
  const std::string_view part = text;
  if (Status st = platform::replaceThroughTemp(path, std::span<const std::string_view>(&part, 1)); !st) return st;
  // A file made by an earlier version may carry other permissions.
  std::error_code ec;
  // Replaces the whole mode: the owner may read and write, others only read. The result in ec is
  // not looked at, since the settings are already written by then.
  std::filesystem::permissions(nativePath(path),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                               std::filesystem::perm_options::replace, ec);
  return {};
}

}  // namespace pelterra

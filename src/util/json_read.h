// The one way JSON text is read: nlohmann's SAX parser with a limit on
// nesting.
//
// The parser itself keeps its open containers on the heap, but a tree of
// nlohmann values is copied (and compared, and dumped) by recursion, so a
// few kilobytes of "[[[[…" would overflow the stack of whoever copies the
// tree. Nesting is therefore counted as the parser meets it and refused past
// kMaxJsonDepth levels, before a deeper container reaches the consumer: no
// tree deeper than the limit is ever built. Real files nest a few dozen
// levels at most.
//
// Thread safety: pure functions; a handler is used by the calling thread only.
#pragma once

#include <cstddef>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace pelterra {

// Containers (objects and lists) that may be open at once.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Why a text was not read whole.
struct JsonFault {
  bool tooDeep = false;
  // "nesting deeper than 512 levels" when too deep; otherwise the parser's
  // own text, as its exception gives it ("[json.exception.parse_error.101]
  // parse error at line 1, column 1: …").
  std::string what;
};

namespace jsonread_detail {

// Forwards nlohmann's SAX events to `Handler`, counting open containers.
template <class Handler>
class DepthLimited {
 public:
  using json = nlohmann::json;
  explicit DepthLimited(Handler& handler) : handler_(handler) {}

  bool null() { return handler_.null(); }
  bool boolean(bool v) { return handler_.boolean(v); }
  bool number_integer(json::number_integer_t v) { return handler_.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return handler_.number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) { return handler_.number_float(v, s); }
  bool string(json::string_t& s) { return handler_.string(s); }
  bool binary(json::binary_t& b) { return handler_.binary(b); }
  bool key(json::string_t& k) { return handler_.key(k); }
  bool start_object(std::size_t n) { return enter() && handler_.start_object(n); }
  bool start_array(std::size_t n) { return enter() && handler_.start_array(n); }
  bool end_object() {
    --depth_;
    return handler_.end_object();
  }
  bool end_array() {
    --depth_;
    return handler_.end_array();
  }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
    fault_ = JsonFault{false, e.what()};
    handler_.parse_error(position, token, e);
    return false;
  }

  std::optional<JsonFault> fault_;

 private:
  bool enter() {
    if (depth_ >= kMaxJsonDepth) {
      fault_ = JsonFault{true, "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
      return false;
    }
    ++depth_;
    return true;
  }

  Handler& handler_;
  std::size_t depth_ = 0;
};

}  // namespace jsonread_detail

// Feeds `text` (one JSON value as RFC 8259 has it: no comments, nothing
// after the value) to `handler`, which has nlohmann's SAX interface. No
// event of a container deeper than kMaxJsonDepth reaches it. A handler that
// returns false stops the read, which then has a fault with empty text
// unless the handler's own parse_error was the cause. nullopt when the
// whole text was read.
template <class Handler>
[[nodiscard]] std::optional<JsonFault> readJsonSax(std::string_view text, Handler& handler) {
  jsonread_detail::DepthLimited<Handler> limited(handler);
  try {
    if (nlohmann::json::sax_parse(text.begin(), text.end(), &limited, nlohmann::json::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false))
      return std::nullopt;
  } catch (const std::exception& e) {
    return JsonFault{false, e.what()};
  }
  return limited.fault_ ? *limited.fault_ : JsonFault{};
}

// A tree of `text`, as nlohmann::json::parse would build it (a later
// duplicate key wins). Errors: "<name>: nesting deeper than 512 levels";
// for any other fault the parser's own text, unchanged.
[[nodiscard]] Result<nlohmann::json> readJson(std::string_view text, std::string_view name);
[[nodiscard]] Result<nlohmann::ordered_json> readOrderedJson(std::string_view text, std::string_view name);

// For files that may hold anything: text that is not JSON reads as a
// discarded value (is_discarded()), as nlohmann::json::parse(text, nullptr,
// false) gives it. Only nesting too deep is an error, "<name>: nesting
// deeper than 512 levels", since such a file is made to do harm.
[[nodiscard]] Result<nlohmann::json> readJsonLenient(std::string_view text, std::string_view name);
[[nodiscard]] Result<nlohmann::ordered_json> readOrderedJsonLenient(std::string_view text, std::string_view name);

}  // namespace pelterra

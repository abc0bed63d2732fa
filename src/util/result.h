// Errors as values. An Error carries the user-facing text, which travels
// unchanged to the page; Result<T> is either a value or that Error.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace pelterra {

struct Error {
  std::string text;
};

template <class T>
using Result = std::expected<T, Error>;

// Result<void> reads better as Status at call sites that return nothing.
using Status = std::expected<void, Error>;

[[nodiscard]] inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error{std::move(text)}); }

// "%s: %v" wrapping: the context first, then the cause.
[[nodiscard]] inline std::unexpected<Error> wrap(const std::string& context, const Error& cause) {
  return std::unexpected(Error{context + ": " + cause.text});
}

}  // namespace pelterra

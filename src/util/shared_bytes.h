// Bytes that another owner keeps alive: a view and a shared handle on
// whatever holds it (a string, a file read into a buffer, a request body).
// Copies share the owner, so large inputs are never copied to be kept.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pelterra {

struct SharedBytes {
  std::shared_ptr<const void> owner;  // null: the caller keeps `view` alive
  std::string_view view;

  SharedBytes() = default;
  SharedBytes(std::shared_ptr<const void> owner, std::string_view view) : owner(std::move(owner)), view(view) {}
  // Shares a string.
  SharedBytes(std::shared_ptr<const std::string> text)  // NOLINT: a shared string is shared bytes
      : owner(text), view(text ? std::string_view(*text) : std::string_view()) {}
  // Takes a string over.
  static SharedBytes of(std::string text) { return SharedBytes(std::make_shared<const std::string>(std::move(text))); }
  // Borrows bytes the caller keeps alive for as long as the result is used.
  static SharedBytes borrow(std::string_view view) { return SharedBytes(nullptr, view); }

  std::size_t size() const { return view.size(); }
  bool empty() const { return view.empty(); }
};

}  // namespace pelterra

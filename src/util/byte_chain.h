// Bytes held as a run of blocks: a maker's own buffer with blocks of another,
// longer-lived buffer spliced in. A rebuilt archive points at the unchanged
// entries of the opened file this way instead of copying hundreds of
// megabytes into a fresh buffer only to write them out again.
//
// A chain is only valid while the buffers it borrows from are alive.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelterra {

class ByteChain {
 public:
  ByteChain() = default;
  explicit ByteChain(std::string own) : own_(std::move(own)) {}

  // Inserts `borrowed` at position `at` of the own buffer. Splices are made
  // in order: `at` never goes below the previous one.
  void splice(std::size_t at, std::string_view borrowed) {
    if (borrowed.empty()) return;
    splices_.emplace_back(at, borrowed);
    borrowed_ += borrowed.size();
  }

  std::size_t size() const { return own_.size() + borrowed_; }
  bool empty() const { return size() == 0; }
  bool borrows() const { return !splices_.empty(); }

  // The blocks in order, empty ones left out.
  std::vector<std::string_view> parts() const {
    std::vector<std::string_view> out;
    out.reserve(2 * splices_.size() + 1);
    std::string_view own = own_;
    std::size_t from = 0;
    for (const auto& [at, bytes] : splices_) {
      if (at > from) out.push_back(own.substr(from, at - from));
      out.push_back(bytes);
      from = at;
    }
    if (own.size() > from) out.push_back(own.substr(from));
    return out;
  }

  // All the bytes in one string.
  std::string joined() const {
    if (splices_.empty()) return own_;
    std::string out;
    out.reserve(size());
    for (std::string_view p : parts()) out.append(p);
    return out;
  }

  // Hands over the bytes as one string; the chain is empty afterwards.
  std::string take() {
    std::string out = splices_.empty() ? std::move(own_) : joined();
    *this = ByteChain();
    return out;
  }

 private:
  std::string own_;
  std::vector<std::pair<std::size_t, std::string_view>> splices_;
  std::size_t borrowed_ = 0;
};

}  // namespace pelterra

/*
 * Keeps three byte counters for one open under a single mutex. Spent inflate and derived bytes are
 * not returned, while held bytes come back through Hold, whose release wakes the reads waiting in
 * hold.
 */
#include "opening/budget.h"

#include <utility>

namespace pelterra {

OpenBudget::Hold& OpenBudget::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, nullptr);
    bytes_ = other.bytes_;
  }
  return *this;
}

void OpenBudget::Hold::release() {
  // The owner is cleared before the call, so a second release or the destructor gives nothing
  // back.
  if (owner_) std::exchange(owner_, nullptr)->giveBack(bytes_);
}

std::optional<OpenBudget::Hold> OpenBudget::reserve(std::uint64_t bytes) {
  if (!spend(bytes)) return std::nullopt;
  return hold(bytes);
}

bool OpenBudget::spend(std::uint64_t bytes) {
  std::lock_guard lock(mu_);
  // Subtracting cannot wrap, as inflated_ never passes the limit; inflated_ + bytes could, for a
  // huge size.
  if (bytes > limits_.inflatedBytes - inflated_) return false;
  inflated_ += bytes;
  return true;
}

OpenBudget::Hold OpenBudget::hold(std::uint64_t bytes) {
  std::unique_lock lock(mu_);
  // A read larger than the limit waits until it is alone.
  freed_.wait(lock, [&] { return held_ == 0 || held_ + bytes <= limits_.heldBytes; });
  held_ += bytes;
  return Hold(this, bytes);
}

void OpenBudget::giveBack(std::uint64_t bytes) {
  {
    std::lock_guard lock(mu_);
    held_ -= bytes;
  }
  // Waiting reads need different amounts, so all are woken and each checks again.
  freed_.notify_all();
}

bool OpenBudget::charge(std::uint64_t bytes) {
  std::lock_guard lock(mu_);
  if (bytes > limits_.derivedBytes - derived_) return false;
  derived_ += bytes;
  return true;
}

void OpenBudget::noteSkipped(std::string note) {
  std::lock_guard lock(mu_);
  skipped_.push_back(std::move(note));
}

std::vector<std::string> OpenBudget::takeSkipped() {
  std::lock_guard lock(mu_);
  return std::exchange(skipped_, {});
}

}  // namespace pelterra

// One memory and work budget per open.
//
// Every entry an open reads passes its own size cap (size_caps.h), but a
// small file can hold thousands of entries, or many names for one entry's
// bytes, and what the catalogue derives from them grows with their number.
// One OpenBudget bounds, for the whole of one open:
//
//  - the bytes inflated in all: once spent, further reads are refused, so an
//    archive whose entries share one huge stream costs a bounded time;
//  - the inflated bytes held at once: a read waits until earlier reads have
//    let go of theirs, so parallel reads cost the same memory whatever the
//    number of cores (a read larger than the whole limit runs alone);
//  - the derived data kept (language text and its index, texture records,
//    reference lists, kept documents): once spent, nothing more is added.
//
// Whatever is refused is skipped with a note; the open goes on with the rest.
// Thread safety: every member may be called from many threads at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelterra {

class OpenBudget {
 public:
  struct Limits {
    // Far above the unpacked size of the largest real mods (a few hundred
    // megabytes at most), and inflated within a few seconds.
    std::uint64_t inflatedBytes = 1ull << 30;
    // Above the largest single entry any cap lets through (a texture of
    // 96 MiB), so a real entry never waits for itself.
    std::uint64_t heldBytes = 112ull << 20;
    // Derived data of a very large mod: tens of thousands of textures and
    // language lines take a few megabytes.
    std::uint64_t derivedBytes = 80ull << 20;
  };

  OpenBudget() : OpenBudget(Limits{}) {}
  explicit OpenBudget(const Limits& limits) : limits_(limits) {}
  OpenBudget(const OpenBudget&) = delete;
  OpenBudget& operator=(const OpenBudget&) = delete;

  // Inflated bytes held by one read; given back when destroyed.
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept : owner_(other.owner_), bytes_(other.bytes_) { other.owner_ = nullptr; }
    Hold& operator=(Hold&& other) noexcept;
    ~Hold() { release(); }
    // Gives the bytes back early.
    void release();

   private:
    friend class OpenBudget;
    Hold(OpenBudget* owner, std::uint64_t bytes) : owner_(owner), bytes_(bytes) {}
    OpenBudget* owner_ = nullptr;
    std::uint64_t bytes_ = 0;
  };

  // Takes `bytes` (an entry's declared size) from the inflate budget, then
  // waits until they may be held at once with the reads in flight. Nothing
  // when the inflate budget cannot cover them (nothing is taken then). A
  // thread holds one read at a time: waiting while holding another could
  // wait forever.
  [[nodiscard]] std::optional<Hold> reserve(std::uint64_t bytes);

  // The two halves of reserve, for callers that take reads from the inflate
  // budget in a fixed order before reading them on many threads: spend
  // takes `bytes` (false, taking nothing, when they do not fit), hold waits.
  [[nodiscard]] bool spend(std::uint64_t bytes);
  [[nodiscard]] Hold hold(std::uint64_t bytes);

  // Counts `bytes` of derived data kept; false, counting nothing, when that
  // would pass the limit.
  [[nodiscard]] bool charge(std::uint64_t bytes);

  const Limits& limits() const { return limits_; }

  // Notes on what was skipped before the catalogue was built (kept
  // documents), for its warning.
  void noteSkipped(std::string note);
  std::vector<std::string> takeSkipped();

 private:
  void giveBack(std::uint64_t bytes);

  const Limits limits_;
  std::mutex mu_;
  std::condition_variable freed_;
  std::uint64_t inflated_ = 0;
  std::uint64_t held_ = 0;
  std::uint64_t derived_ = 0;
  std::vector<std::string> skipped_;
};

// The rough cost of keeping a string: its bytes beyond the small-string
// buffer, and the allocator's overhead.
inline std::uint64_t keptCost(std::uint64_t textBytes) { return textBytes > 15 ? textBytes + 16 : 0; }

}  // namespace pelterra

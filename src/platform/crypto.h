// Random bytes and SHA-1 from the operating system's crypto library.
// Thread safety: every function here may be called from any thread at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace pelterra::platform {

// Fills `out` from the cryptographically strong random source.
[[nodiscard]] Status randomBytes(std::span<std::uint8_t> out);

using Sha1Digest = std::array<std::uint8_t, 20>;

Sha1Digest sha1(std::string_view bytes);

// Incremental SHA-1, for digests fed from several pieces.
class Sha1 {
 public:
  Sha1();
  ~Sha1();
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;
  void update(std::string_view bytes);
  void update(std::span<const std::uint8_t> bytes);
  // Ends the digest; the object must not be updated afterwards.
  Sha1Digest finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Lower-case hexadecimal of `bytes`, most significant nibble first.
std::string hexLower(std::span<const std::uint8_t> bytes);

}  // namespace pelterra::platform

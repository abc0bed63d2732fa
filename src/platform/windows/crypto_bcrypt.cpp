/*
 * Supplies random bytes and SHA-1 digests through Windows' CNG library. A Sha1 object opens its
 * hash on construction, takes data in any number of updates and yields the digest once at finish;
 * all of them share one provider handle.
 */
#include <windows.h>
#include <bcrypt.h>

#include <climits>

#include "platform/crypto.h"

namespace pelterra::platform {
namespace {

// One provider for the process; hash objects made from it may be used by
// different threads at once.
BCRYPT_ALG_HANDLE sha1Provider() {
  // Opened once, on first use, and kept for the life of the process.
  static BCRYPT_ALG_HANDLE alg = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA1_ALGORITHM, nullptr, 0) < 0) h = nullptr;
    return h;
  }();
  return alg;
}

}  // namespace

Status randomBytes(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    // The call takes a 32-bit length: 5368709120 bytes go as 4294967295, then 1073741825.
    ULONG n = out.size() > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(out.size());
    if (BCryptGenRandom(nullptr, out.data(), n, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
      return fail("the system's random source failed");
    out = out.subspan(n);
  }
  return {};
}

struct Sha1::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash) BCryptDestroyHash(hash);
  }
};

Sha1::Sha1() : state_(std::make_unique<State>()) {
  if (BCRYPT_ALG_HANDLE alg = sha1Provider()) {
    // With no buffer given, CNG allocates the hash object itself and BCryptDestroyHash frees it.
    if (BCryptCreateHash(alg, &state_->hash, nullptr, 0, nullptr, 0, 0) < 0) state_->hash = nullptr;
  }
}
Sha1::~Sha1() = default;

void Sha1::update(std::string_view bytes) {
  update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void Sha1::update(std::span<const std::uint8_t> bytes) {
  if (!state_->hash) return;
  while (!bytes.empty()) {
    ULONG n = bytes.size() > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(bytes.size());
    BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes.data()), n, 0);
    bytes = bytes.subspan(n);
  }
}

Sha1Digest Sha1::finish() {
  Sha1Digest d{};
  // Finishing ends the hash: it takes no more data afterwards.
  if (state_->hash) BCryptFinishHash(state_->hash, d.data(), static_cast<ULONG>(d.size()), 0);
  return d;
}

}  // namespace pelterra::platform

/*
 * Fills buffers with random bytes and computes SHA-1 through OpenSSL; one digest context, owned by
 * the Sha1 object's state, is set up in the constructor, fed by update and read by finish.
 */
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/crypto.h"

namespace pelterra::platform {

Status randomBytes(std::span<std::uint8_t> out) {
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) return fail("the system's random source failed");
  return {};
}

struct Sha1::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha1::Sha1() : state_(std::make_unique<State>()) { EVP_DigestInit_ex(state_->ctx, EVP_sha1(), nullptr); }
Sha1::~Sha1() = default;

void Sha1::update(std::string_view bytes) { EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()); }
void Sha1::update(std::span<const std::uint8_t> bytes) { EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()); }

Sha1Digest Sha1::finish() {
  Sha1Digest d{};
  unsigned int n = 0;
  // Finalizing ends the digest, so the object takes no further update or finish.
  EVP_DigestFinal_ex(state_->ctx, d.data(), &n);
  return d;
}

}  // namespace pelterra::platform

/*
 * Hashes the whole input in one pass through nettle's init, update and digest calls, and spells a
 * digest as text.
 */
#include "platform/sha256.h"

#include <nettle/sha2.h>

namespace platform {

Sha256Digest Sha256(std::span<const std::uint8_t> bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), bytes.data());
  Sha256Digest digest{};
  sha256_digest(&context, digest.size(), digest.data());
  return digest;
}

std::string HexDigest(const Sha256Digest& digest) {
  static constexpr char k_hex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : digest) {
    // High nibble first, so 0xA3 becomes a3.
    out += k_hex[b >> 4];
    out += k_hex[b & 0x0F];
  }
  return out;
}

}  // namespace platform

#include "platform/sha256.h"

#include <sodium.h>

namespace platform {

Sha256Digest Sha256(std::span<const std::uint8_t> bytes) {
  Sha256Digest digest{};
  crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
  return digest;
}

std::string HexDigest(const Sha256Digest& digest) {
  static constexpr char k_hex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : digest) {
    out += k_hex[b >> 4];
    out += k_hex[b & 0x0F];
  }
  return out;
}

}  // namespace platform

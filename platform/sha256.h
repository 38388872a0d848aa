// SHA-256 of a run of bytes (nettle): the identity of a document image.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::span<const std::uint8_t> bytes);
// The digest as 64 lower-case hexadecimal digits.
std::string HexDigest(const Sha256Digest& digest);

}  // namespace platform

// Raw DEFLATE (RFC 1951) by libdeflate: expanding at memory speed for the
// reader, and compressing for the tools that write images.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// True when stored expands to exactly expanded.size() bytes, into expanded.
bool Inflate(std::span<const std::uint8_t> stored, std::span<std::uint8_t> expanded);

// bytes compressed at level (1..12, libdeflate's).
std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> bytes, int level);

}  // namespace platform

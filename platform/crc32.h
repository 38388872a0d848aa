// CRC-32 (the zip and PNG one) at memory speed.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

}  // namespace platform

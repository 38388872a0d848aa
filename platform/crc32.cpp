/*
 * Hands the bytes to libdeflate, starting from a checksum of 0.
 */
#include "platform/crc32.h"

#include <libdeflate.h>

namespace platform {

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  return libdeflate_crc32(0, bytes.data(), bytes.size());
}

}  // namespace platform

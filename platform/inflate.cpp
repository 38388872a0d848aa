#include <libdeflate.h>

#include "platform/deflate.h"

namespace platform {

bool Inflate(std::span<const std::uint8_t> stored, std::span<std::uint8_t> expanded) {
  // It keeps no state between calls: one serves the program's life.
  static libdeflate_decompressor* const decompressor = libdeflate_alloc_decompressor();
  std::size_t size = 0;
  return decompressor != nullptr &&
         libdeflate_deflate_decompress(decompressor, stored.data(), stored.size(), expanded.data(), expanded.size(),
                                       &size) == LIBDEFLATE_SUCCESS &&
         size == expanded.size();
}

}  // namespace platform

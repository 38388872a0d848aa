// The byte layout a long image's parts share: little-endian fields, line
// bounds and the block table of a compressed body. Standard library only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/long_image.h"

namespace image::longimage {

// A line longer than this in bytes cannot decode to a line of the screen's
// 255 characters; it is taken as damage.
inline constexpr std::size_t kMaxLineBytes = 8192;
inline constexpr std::uint8_t kLineEnd = 0x0D;

[[gnu::always_inline]] inline std::uint64_t ReadLe(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

[[gnu::always_inline]] inline void WriteLe(std::uint8_t* p, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

[[gnu::always_inline]] inline std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The block table: its head (method, expanded block size, block count, the
// body's expanded size, a reserved word), then a record for each block.
inline constexpr std::size_t kBlocksHeadSize = 24;
inline constexpr std::size_t kBlockRecordSize = 16;
// A line read from an expanded block may run on into the next one by this
// much (its CR before it included); so may a few index entries.
inline constexpr std::size_t kRunOn = kMaxLineBytes + 1;
inline constexpr std::uint32_t kNoBlock = 0xFFFFFFFFu;
// The most of a compressed body a run of lines is copied together from.
inline constexpr std::uint64_t kMostRun = std::uint64_t{1} << 20;
// Index entries in a block of the body: 64 KB of them, none across two.
inline constexpr std::uint64_t kEntriesPerBlock = kBlockSize / 4;

}  // namespace image::longimage

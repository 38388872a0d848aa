// Reading and changing the bytes of a built long image, for its tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/image_store.h"
#include "image/long_image.h"
#include "platform/sha256.h"

namespace image::longimage {

inline Digest Sha256(std::span<const std::uint8_t> bytes) { return platform::Sha256(bytes); }

inline std::string View(std::span<const std::uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline std::uint64_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

inline void PutLe(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Every checksum made right again after a change, as a crafted image would
// have them: only the checks of the structure can find what is wrong.
inline void Reseal(std::vector<std::uint8_t>& b) {
  const std::size_t table = Le(b, 120, 8);
  const std::size_t blocks = Le(b, 76, 4);
  for (std::size_t block = 0; block < blocks; ++block) {
    const std::size_t first = kHeaderSize + block * kBlockSize;
    const std::size_t end = std::min<std::size_t>(first + kBlockSize, table);
    PutLe(b, table + 4 * block, Crc32(b.data() + first, end - first), 4);
  }
  PutLe(b, table + 4 * blocks, Crc32(b.data() + table, 4 * blocks), 4);
  const Digest digest = Sha256({b.data() + kHeaderSize, b.size() - kHeaderSize});
  std::copy(digest.begin(), digest.end(), b.begin() + kDigestOffset);
  PutLe(b, 252, Crc32(b.data(), 252), 4);
}

}  // namespace image::longimage

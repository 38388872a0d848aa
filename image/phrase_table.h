// The table of 128 common phrases that bytes 7Fh..FEh stand for in the
// ordinary lines of a compressed image. Part of the program, not of the image.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace image {

struct PhraseEntry {
  std::uint8_t length;      // 2..6
  std::uint8_t chars[6];    // those behind the length are 0
  std::string_view Text() const { return {reinterpret_cast<const char*>(chars), length}; }
};
static_assert(sizeof(PhraseEntry) == 7);

inline constexpr std::uint8_t kFirstPhraseCode = 0x7F;
inline constexpr std::uint8_t kLastPhraseCode = 0xFE;
inline constexpr std::size_t kPhraseCount = 128;

extern const std::array<PhraseEntry, kPhraseCount> PhraseTable;

inline bool IsPhraseCode(std::uint8_t byte) { return byte >= kFirstPhraseCode && byte <= kLastPhraseCode; }
// The phrase a code stands for (the code must be 7Fh..FEh).
inline const PhraseEntry& PhraseFor(std::uint8_t code) { return PhraseTable[code - kFirstPhraseCode]; }

}  // namespace image

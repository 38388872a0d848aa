#include "viewer/search/byte_search.h"

#include <cstring>

namespace search {
namespace {

// Sixteen bytes, compared all at once (the compilers' vector extension).
using Lanes = std::uint8_t __attribute__((vector_size(16)));
constexpr std::size_t kLanes = sizeof(Lanes);

Lanes Load(const std::uint8_t* at) {
  Lanes lanes;
  std::memcpy(&lanes, at, kLanes);
  return lanes;
}

Lanes Splat(std::uint8_t b) {
  Lanes lanes;
  for (std::size_t i = 0; i < kLanes; ++i) lanes[i] = b;
  return lanes;
}

// The lanes set in a comparison's result, one bit each (lane i as bit 8i
// of the two halves).
struct LaneBits {
  std::uint64_t low = 0, high = 0;
};
template <typename Mask>
LaneBits Bits(Mask mask) {
  LaneBits bits;
  std::memcpy(&bits.low, &mask, 8);
  std::memcpy(&bits.high, reinterpret_cast<const char*>(&mask) + 8, 8);
  return bits;
}

}  // namespace

bool BytePattern::MatchesAt(const std::uint8_t* at) const {
  for (std::size_t k = 0; k < first_.size(); ++k) {
    const auto b = static_cast<char>(at[k]);
    if (b != first_[k] && b != second_[k]) return false;
  }
  return true;
}

// Lanes whose byte matches the pattern's first character and whose byte
// m - 1 further on its last are looked at whole.
std::size_t BytePattern::Find(std::span<const std::uint8_t> bytes, std::size_t from) const {
  const std::size_t m = first_.size();
  if (m == 0 || bytes.size() < m) return std::string::npos;
  const std::uint8_t* const p = bytes.data();
  const std::size_t last_start = bytes.size() - m;  // the last place a hit may start
  const Lanes first_a = Splat(static_cast<std::uint8_t>(first_.front())),
              first_b = Splat(static_cast<std::uint8_t>(second_.front()));
  const Lanes last_a = Splat(static_cast<std::uint8_t>(first_.back())),
              last_b = Splat(static_cast<std::uint8_t>(second_.back()));
  std::size_t i = from;
  for (; i + kLanes <= last_start + 1; i += kLanes) {
    const Lanes x = Load(p + i), y = Load(p + i + m - 1);
    const LaneBits bits = Bits(((x == first_a) | (x == first_b)) & ((y == last_a) | (y == last_b)));
    for (int h = 0; h < 2; ++h) {
      const std::size_t base = i + (h == 0 ? 0 : 8);
      for (std::uint64_t half = h == 0 ? bits.low : bits.high; half != 0; half &= half - 1) {
        const std::size_t at = base + static_cast<std::size_t>(__builtin_ctzll(half)) / 8;
        if (MatchesAt(p + at)) return at;
      }
    }
  }
  for (; i <= last_start; ++i)
    if (MatchesAt(p + i)) return i;
  return std::string::npos;
}

bool HoldsBreaker(std::span<const std::uint8_t> bytes, const Breakers& kinds) {
  const std::uint8_t* const p = bytes.data();
  const std::size_t n = bytes.size();
  // Bytes below 12h but Tab (unless asked for), form feed and CR; ESC.
  const auto breaks = [&kinds](std::uint8_t b, std::uint8_t next) {
    if (b < 0x12) return (b != 0x09 || kinds.tabs) && b != 0x0C && b != 0x0D;
    if (b == 0x1B || (b == '~' && kinds.tildes) || (b >= 0x7F && kinds.phrase_codes)) return true;
    return kinds.line_end_blanks && (b == '-' || b == ' ') && next == 0x0D;
  };
  // Comparisons that can never hold stand for the kinds not asked for.
  const Lanes below = Splat(0x12), tab = Splat(kinds.tabs ? 0xFF : 0x09), feed = Splat(0x0C), cr = Splat(0x0D);
  const Lanes esc = Splat(0x1B), tilde = Splat(kinds.tildes ? '~' : 0x1B), hyphen = Splat('-'), blank = Splat(' ');
  const Lanes phrases = Splat(0x7F);
  const bool line_ends = kinds.line_end_blanks;
  std::size_t i = 0;
  for (; i + kLanes + 1 <= n; i += kLanes) {
    const Lanes x = Load(p + i);
    auto hit = ((x < below) & (x != tab) & (x != feed) & (x != cr)) | (x == esc) | (x == tilde);
    if (kinds.phrase_codes) hit |= x >= phrases;
    if (line_ends) hit |= ((x == hyphen) | (x == blank)) & (Load(p + i + 1) == cr);
    const LaneBits bits = Bits(hit);
    if ((bits.low | bits.high) != 0) return true;
  }
  for (; i < n; ++i)
    if (breaks(p[i], i + 1 < n ? p[i + 1] : 0)) return true;
  return false;
}

ReadPages::~ReadPages() {
  if (read_ > 0) document_.ReleaseReadPages();
}

void ReadPages::Read(std::size_t bytes) {
  read_ += bytes;
  if (read_ < kReleaseEvery) return;
  document_.ReleaseReadPages();
  read_ = 0;
}

}  // namespace search

#include <string.h>

#include <cstdint>
#include <cstring>

#include "toolkit/toolkit.h"

namespace toolkit {

std::uint8_t MakeAttr(int fore, int back) { return static_cast<std::uint8_t>(back * 16 + fore); }

std::string RepeatChar(int count, std::uint8_t ch) {
  int n = static_cast<std::uint8_t>(count);
  if (n > 80) n = 1;
  return std::string(static_cast<std::size_t>(n), static_cast<char>(ch));
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  UpperCaseInPlace(out);
  return out;
}

void UpperCaseInPlace(std::string& s) {
  // Eight bytes at a step: in each byte below 80h, bit 7 of low + 1Fh is
  // set from 'a' on and that of low + 05h from past 'z'; the difference
  // marks the small letters, whose 20h bit then goes.
  constexpr std::uint64_t k_ones = 0x0101010101010101u, k_high = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, s.data() + i, 8);
    const std::uint64_t low = x & ~k_high;
    const std::uint64_t small = (low + (0x80 - 'a') * k_ones) & ~(low + (0x80 - 'z' - 1) * k_ones) & ~x & k_high;
    x ^= small >> 2;
    std::memcpy(s.data() + i, &x, 8);
  }
  for (; i < s.size(); ++i)
    if (s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 'a' + 'A');
}

std::string CharString(std::uint8_t ch, int count) {
  return std::string(static_cast<std::uint8_t>(count), static_cast<char>(ch));
}

// The C library's memmem is linear in the text for every pattern (glibc
// takes the Two-Way algorithm for all but the shortest).
int FindPos(std::string_view pattern, std::string_view text) {
  if (pattern.empty() || text.empty()) return 0;
  const void* hit = memmem(text.data(), text.size(), pattern.data(), pattern.size());
  return hit ? static_cast<int>(static_cast<const char*>(hit) - text.data()) + 1 : 0;
}

int CommonnessInText(std::uint8_t ch) {
  // Letters from the most common to the least common in English prose.
  constexpr std::string_view k_letters = "etaoinsrhldcumfpgwybvkxjqz";
  if (ch == ' ') return 60;
  const std::uint8_t small = ch >= 'A' && ch <= 'Z' ? static_cast<std::uint8_t>(ch + 0x20) : ch;
  if (small >= 'a' && small <= 'z') return 58 - static_cast<int>(k_letters.find(static_cast<char>(small))) * 2;
  if (ch >= '0' && ch <= '9') return 10;
  if (ch == '.' || ch == ',') return 12;
  if (ch > ' ' && ch < 0x7F) return 4;  // other punctuation
  return 0;
}

std::uint8_t LeastCommonByte(std::string_view text) {
  std::uint8_t rarest = ' ';
  for (char c : text)
    if (CommonnessInText(static_cast<std::uint8_t>(c)) < CommonnessInText(rarest)) rarest = static_cast<std::uint8_t>(c);
  return rarest;
}

PatternFinder::PatternFinder(std::string_view pattern) : pattern_(pattern), searcher_(pattern_.begin(), pattern_.end()) {}

int PatternFinder::Find(std::string_view text) const {
  if (pattern_.empty() || text.size() < pattern_.size()) return 0;
  auto [hit, end] = searcher_(text.begin(), text.end());
  return hit == text.end() ? 0 : static_cast<int>(hit - text.begin()) + 1;
}

}  // namespace toolkit

#include <array>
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
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string CharString(std::uint8_t ch, int count) {
  return std::string(static_cast<std::uint8_t>(count), static_cast<char>(ch));
}

// A skip-table search: the table gives, for each byte, how far the pattern
// may move right when that byte stands under the pattern's last position.
// Only the pattern's last byte has 0, which asks for a full comparison.
int FindPos(std::string_view pattern, std::string_view text) {
  const std::size_t m = pattern.size();
  const std::size_t n = text.size();
  if (m == 0 || n == 0) return 0;
  if (m == 1) {
    const void* hit = std::memchr(text.data(), pattern[0], n);
    return hit ? static_cast<int>(static_cast<const char*>(hit) - text.data()) + 1 : 0;
  }
  std::array<std::size_t, 256> skip;
  skip.fill(m);
  for (std::size_t i = 0; i + 1 < m; ++i) skip[static_cast<std::uint8_t>(pattern[i])] = m - 1 - i;
  const auto last = static_cast<std::uint8_t>(pattern[m - 1]);
  skip[last] = 0;

  std::size_t end = m - 1;  // text index under the pattern's last byte
  while (end < n) {
    const std::size_t step = skip[static_cast<std::uint8_t>(text[end])];
    if (step != 0) {
      end += step;
      continue;
    }
    std::size_t k = m;  // compare backwards; the last byte already matches
    while (k > 1 && pattern[k - 2] == text[end - m + k - 1]) --k;
    if (k == 1) return static_cast<int>(end - m + 1) + 1;
    end += 1;
  }
  return 0;
}

}  // namespace toolkit

#include <string.h>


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
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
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

}  // namespace toolkit

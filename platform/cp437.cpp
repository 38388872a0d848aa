/*
 * Converts between code page 437 bytes and Unicode code points, and writes code points as UTF-8.
 * Bytes going out are looked up directly through Cp437ToUnicode and encoded by AppendUtf8; code
 * points coming in are searched in a sorted copy of the same table, built at the first lookup that
 * needs it.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace platform {

std::optional<std::uint8_t> UnicodeToCp437(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<std::uint8_t>(cp);
  // Sorted once: Unicode code point to the code page 437 byte.
  static const auto table = [] {
    std::array<std::pair<char32_t, std::uint8_t>, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = {kCp437Unicode[static_cast<std::size_t>(i)], static_cast<std::uint8_t>(i)};
    // Stable, so that of several bytes with one code point the lowest stays first, which is the
    // one lower_bound finds.
    std::stable_sort(t.begin(), t.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return t;
  }();
  auto it = std::lower_bound(table.begin(), table.end(), cp, [](const auto& e, char32_t v) { return e.first < v; });
  if (it == table.end() || it->first != cp || cp == 0x20) return std::nullopt;
  return it->second;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // U+00E9 becomes C3 A9: E9h >> 6 is 3, and its low six bits are 29h.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendCp437AsUtf8(std::string& out, std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      // Control bytes come out as their glyphs, not as controls.
      AppendUtf8(out, Cp437ToUnicode(b));
    }
  }
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  AppendCp437AsUtf8(out, text);
  return out;
}

}  // namespace platform

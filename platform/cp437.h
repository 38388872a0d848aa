// Code page 437 and Unicode, one 256-entry table, used only where bytes meet
// the outside world (the terminal, typed keys, document sources, test dumps).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The glyph of a code page 437 byte; 00h and FFh give a blank.
char32_t Cp437ToUnicode(std::uint8_t ch);
// The byte whose glyph is cp, if there is one (a blank is always 20h).
std::optional<std::uint8_t> UnicodeToCp437(char32_t cp);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace platform

// Line text as printing and sending to a file prepare it: the left margin,
// screen-only lines, and the translation of a line for a text file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace output {

// Lines whose text begins with this are shown on screen only.
inline constexpr std::string_view kScreenOnlyPrefix = "-C-";
// Longest plain line text.
inline constexpr std::size_t kMaxLineText = 255;

// A screen-only line: not a cell line, and its text begins with "-C-".
bool IsScreenOnlyLine(std::string_view text, bool cell_line);

// margin blanks in front of text, the whole cut to 255 characters; UTF-8
// text (a UTF-8 document's, at most 255 cells) is not cut.
std::string WithMargin(std::string_view text, int margin, bool utf8 = false);

// One line of a sent file without its line end: emphasis-on codes become
// "<", emphasis-off codes ">", a form feed a blank, "~" nothing; every other
// character stays.
std::string TranslateForFile(std::string_view text);

}  // namespace output

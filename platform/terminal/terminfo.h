// What the terminal's terminfo entry says: the strings the writer needs,
// the strings that switch the terminal's modes, and its key strings.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/keyboard.h"
#include "platform/terminal/writer.h"

namespace platform {

struct TerminfoEntry {
  TerminalCaps caps;  // glyphs left as UTF-8; the caller picks them
  std::string acsc;
  int colours = 0;
  int columns = 0, rows = 0;  // sizes the entry gives, 0 when none
  std::string enter_alternate_screen, leave_alternate_screen;
  std::string enter_keypad, leave_keypad;
  std::string enable_line_drawing;  // enacs
  std::string reset_cursor_style;  // Se
  std::string reset_attributes;  // sgr0
  std::string bell;
  bool clipboard = false;  // Ms: the terminal takes OSC 52 clipboard writes
  std::vector<std::pair<std::string, KeyEvent>> keys;
};

// Reads the entry for `term` (nullptr: $TERM). `fd` is the terminal.
// On failure nullopt and a message in `error`.
std::optional<TerminfoEntry> LoadTerminfo(const char* term, int fd, std::string& error);

}  // namespace platform

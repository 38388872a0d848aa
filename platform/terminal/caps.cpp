#include "platform/terminal/caps.h"

namespace platform {
namespace {

// The control sequence that takes one count and ends with final.
Parameterized CsiWith(const char* final) { return Parameterized(std::string("\x1b[%p1%d") + final); }

}  // namespace

TerminalCaps TerminalCaps::Ansi() {
  return TerminalCaps{
      .cursor_to = Parameterized("\x1b[%i%p1%d;%p2%dH"),
      .scroll_region = Parameterized("\x1b[%i%p1%d;%p2%dr"),
      .region_homes_cursor = true,
      .index = "\n",
      .reverse_index = "\x1bM",
      .scroll_up = CsiWith("S"),
      .scroll_down = CsiWith("T"),
      .clear_all = "\x1b[H\x1b[2J",
      .hide_cursor = "\x1b[?25l",
      .show_cursor = "\x1b[?25h",
      .cursor_style = CsiWith(" q"),
      .enter_line_drawing = "\x1b(0",
      .exit_line_drawing = "\x1b(B",
      .background_erase = true,
      .erase_line = "\x1b[K",
      .erase_cells = CsiWith("X"),
      .line_start = "\r",
      .left_one = "\b",
      .right_one = "\x1b[C",
      .up_one = "\x1b[A",
      .down_one = "\n",
      .left = CsiWith("D"),
      .right = CsiWith("C"),
      .up = CsiWith("A"),
      .down = CsiWith("B"),
      .column_to = Parameterized("\x1b[%i%p1%dG"),
      .row_to = Parameterized("\x1b[%i%p1%dd"),
  };
}

}  // namespace platform

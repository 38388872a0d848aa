#include "platform/terminal/terminfo.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

// After our own headers: term.h defines the long capability names as macros.
#include <curses.h>
#include <term.h>
#undef bell
#undef columns
#undef lines

namespace platform {
namespace {

// Terminfo delays ("$<5>", "$<2*/>") are for hardware that needed them; a
// terminal emulator does not, and sending them literally would show them.
std::string WithoutDelays(std::string_view s) {
  if (s.find("$<") == std::string_view::npos) return std::string(s);  // most have none
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      std::size_t end = s.find('>', i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::string String(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return WithoutDelays(value);
}

// A string with numbers: most are put together by Parameterized itself,
// the rest by the terminfo library's interpreter (thousands of
// instructions a call).
Parameterized WithNumbers(const std::string& format) {
  return Parameterized(format, [format](int a, int b) {
    const char* s = tiparm(format.c_str(), a, b);
    return s ? WithoutDelays(s) : std::string();
  });
}

// A capability with one number; empty when the entry has none.
Parameterized Counted(const char* name) {
  std::string format = String(name);
  if (format.empty()) return {};
  return WithNumbers(format);
}

}  // namespace

std::optional<TerminfoEntry> LoadTerminfo(const char* term, int fd, std::string& error) {
  const char* type = term ? term : std::getenv("TERM");
  if (type == nullptr || type[0] == '\0') {
    error = std::string("TERM is ") + (type ? "empty" : "unset") +
            ": set it to the terminal's type (for example TERM=xterm-256color)";
    return std::nullopt;
  }
  int status = 0;
  if (setupterm(type, fd, &status) != OK) {
    error = status == 0 ? "the terminal type TERM=" + std::string(type) + " is not known to terminfo"
                        : "the terminfo database cannot be found";
    return std::nullopt;
  }
  TerminfoEntry entry;
  std::string cup = String("cup");
  if (cup.empty()) {
    error = "the terminal cannot move its cursor (terminfo has no cup)";
    return std::nullopt;
  }
  TerminalCaps& caps = entry.caps;
  caps.cursor_to = WithNumbers(cup);
  if (std::string csr = String("csr"); !csr.empty()) {
    // The VT100's own region setting homes the cursor; another may not.
    caps.region_homes_cursor = csr == "\x1b[%i%p1%d;%p2%dr";
    caps.scroll_region = WithNumbers(csr);
  }
  caps.index = String("ind");
  if (caps.index.empty()) caps.index = "\n";
  caps.reverse_index = String("ri");
  caps.scroll_up = Counted("indn");
  caps.scroll_down = Counted("rin");
  caps.clear_all = String("clear");
  if (caps.clear_all.empty()) caps.clear_all = caps.cursor_to(0, 0) + String("ed");
  caps.hide_cursor = String("civis");
  caps.show_cursor = String("cnorm");
  if (std::string ss = String("Ss"); !ss.empty()) caps.cursor_style = WithNumbers(ss);
  caps.background_erase = tigetflag("bce") > 0;
  caps.erase_line = String("el");
  caps.erase_cells = Counted("ech");
  caps.line_start = String("cr");
  caps.left_one = String("cub1");
  caps.right_one = String("cuf1");
  caps.up_one = String("cuu1");
  caps.down_one = String("cud1");
  caps.left = Counted("cub");
  caps.right = Counted("cuf");
  caps.up = Counted("cuu");
  caps.down = Counted("cud");
  caps.column_to = Counted("hpa");
  caps.row_to = Counted("vpa");
  caps.italic = !String("sitm").empty();
  caps.enter_line_drawing = String("smacs");
  caps.exit_line_drawing = String("rmacs");
  entry.acsc = String("acsc");
  if (caps.enter_line_drawing.empty()) entry.acsc.clear();
  entry.colours = tigetnum("colors");
  entry.columns = std::max(tigetnum("cols"), 0);
  entry.rows = std::max(tigetnum("lines"), 0);
  entry.enter_alternate_screen = String("smcup");
  entry.leave_alternate_screen = String("rmcup");
  entry.enter_keypad = String("smkx");
  entry.leave_keypad = String("rmkx");
  entry.enable_line_drawing = String("enacs");
  entry.reset_cursor_style = String("Se");
  entry.reset_attributes = String("sgr0");
  entry.clipboard = !String("Ms").empty();
  entry.bell = String("bel");
  if (entry.bell.empty()) entry.bell = "\a";

  struct Named {
    const char* name;
    std::uint8_t scan;
  };
  static constexpr Named k_keys[] = {
      {"kcuu1", scan::kUp},      {"kcud1", scan::kDown},     {"kcub1", scan::kLeft},      {"kcuf1", scan::kRight},
      {"khome", scan::kHome},    {"kend", scan::kEnd},       {"kpp", scan::kPgUp},        {"knp", scan::kPgDn},
      {"kich1", scan::kIns},     {"kdch1", scan::kDel},      {"kcbt", scan::kShiftTab},   {"kf1", scan::kF1},
      {"kf2", scan::kF2},        {"kf3", scan::kF3},         {"kf4", scan::kF4},          {"kf5", scan::kF5},
      {"kf6", scan::kF6},        {"kf7", scan::kF7},         {"kf8", scan::kF8},          {"kf9", scan::kF9},
      {"kf10", scan::kF10},      {"kLFT5", scan::kCtrlLeft}, {"kRIT5", scan::kCtrlRight}, {"kHOM5", scan::kCtrlHome},
      {"kEND5", scan::kCtrlEnd}, {"kPRV5", scan::kCtrlPgUp}, {"kNXT5", scan::kCtrlPgDn},
  };
  for (const Named& key : k_keys) {
    if (std::string s = String(key.name); s.size() >= 2) entry.keys.emplace_back(s, KeyEvent::Ext(key.scan));
  }
  // The Linux console sends its F13..F20 for Shift-F1..Shift-F8 under the
  // keymaps distributions load; elsewhere those strings are VT220 keys that
  // the key decoder knows (F13 is Shift-F3 there).
  if (std::string_view(type).starts_with("linux")) {
    for (int n = 13; n <= 20; ++n) {
      std::string cap = "kf" + std::to_string(n);
      if (std::string s = String(cap.c_str()); s.size() >= 2)
        entry.keys.emplace_back(s, KeyEvent::Ext(scan::FunctionKey(scan::kShiftF1, n - 12)));
    }
  }
  return entry;
}

}  // namespace platform

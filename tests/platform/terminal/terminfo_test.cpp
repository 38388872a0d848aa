// Key strings from the terminfo entries of the terminals people use, read
// the way the terminal back end reads them, decoded to the PC's values.
#include "platform/terminal/terminfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/key_decoder.h"

// Last: term.h defines the long capability names as macros.
#include <curses.h>
#include <term.h>

namespace platform {
namespace {

std::string Scans(const std::vector<KeyEvent>& keys) {
  std::string out;
  for (const KeyEvent& k : keys) out += std::to_string(k.ch) + "/" + std::to_string(k.scan) + " ";
  return out;
}

struct Case {
  const char* term;
  std::string bytes;
  std::vector<std::uint8_t> scans;
};

TEST(TerminfoKeys, EachTerminalsOwnKeysDecode) {
  const std::vector<Case> cases = {
      // The Linux console: F1..F5, Shift-F1, Shift-F3, Shift-F8 (its F13, F15,
      // F20), Shift-Tab, Home, End.
      {"linux",
       "\x1b[[A\x1b[[E\x1b[25~\x1b[28~\x1b[34~\x1b\t\x1b[1~\x1b[4~",
       {scan::kF1, scan::kF5, scan::kShiftF1, scan::kShiftF3, scan::kShiftF8, scan::kShiftTab, scan::kHome,
        scan::kEnd}},
      // xterm: the same bytes are VT220 keys there; its own Shift-F1, Home, End.
      {"xterm-256color",
       "\x1b[25~\x1b[1;2P\x1bOH\x1bOF\x1b[15;2~",
       {scan::kShiftF3, scan::kShiftF1, scan::kHome, scan::kEnd, scan::kShiftF5}},
      {"tmux-256color",
       "\x1b[1~\x1b[4~\x1bOP\x1b[1;2R\x1b[1;5D\x1b[5;5~",
       {scan::kHome, scan::kEnd, scan::kF1, scan::kShiftF3, scan::kCtrlLeft, scan::kCtrlPgUp}},
      {"screen",
       "\x1b[1~\x1b[4~\x1bOP\x1b[15~\x1b[Z",
       {scan::kHome, scan::kEnd, scan::kF1, scan::kF5, scan::kShiftTab}},
      {"rxvt-unicode-256color",
       "\x1b[7~\x1b[8~\x1b[11~\x1b[7^\x1bOd",
       {scan::kHome, scan::kEnd, scan::kF1, scan::kCtrlHome, scan::kCtrlLeft}},
  };
  int fd = open("/dev/null", O_RDWR);
  for (const Case& c : cases) {
    std::string error;
    std::optional<TerminfoEntry> entry = LoadTerminfo(c.term, fd, error);
    ASSERT_TRUE(entry) << c.term << ": " << error;
    del_curterm(cur_term);
    KeyDecoder decoder;
    for (const auto& [bytes, key] : entry->keys) decoder.AddSequence(bytes, key);
    decoder.Feed(c.bytes, 0);
    std::vector<KeyEvent> got, want;
    while (std::optional<KeyEvent> key = decoder.Next(1000)) got.push_back(*key);
    for (std::uint8_t scan : c.scans) want.push_back(KeyEvent::Ext(scan));
    EXPECT_EQ(Scans(got), Scans(want)) << c.term;
  }
  close(fd);
}

// The moves the writer sends are put together without the terminfo
// library where they are plain text and numbers: they must come out as the
// library's own, in entries with and without such strings (vt52's are not),
// and their sizes, told without building them, must be those of the strings.
TEST(TerminfoLoad, MovesComeOutAsTheLibraryExpandsThem) {
  auto library = [](const char* name, int a, int b) {
    const char* format = tigetstr(name);
    if (format == nullptr || format == reinterpret_cast<char*>(-1)) return std::string();
    std::string out = tiparm(format, a, b);
    for (std::size_t at; (at = out.find("$<")) != std::string::npos;) out.erase(at, out.find('>', at) - at + 1);
    return out;
  };
  const std::pair<int, int> numbers[] = {{0, 0}, {1, 9}, {9, 99}, {24, 79}, {59, 199}, {1000, 12345}};
  int fd = open("/dev/null", O_RDWR);
  for (const char* term :
       {"xterm-256color", "linux", "screen", "tmux-256color", "rxvt-unicode-256color", "vt100", "vt52"}) {
    std::string error;
    std::optional<TerminfoEntry> entry = LoadTerminfo(term, fd, error);
    ASSERT_TRUE(entry) << term << ": " << error;
    const TerminalCaps& caps = entry->caps;
    const std::pair<const char*, const Parameterized*> counted[] = {
        {"cuf", &caps.right},       {"cub", &caps.left},       {"cuu", &caps.up},
        {"cud", &caps.down},        {"hpa", &caps.column_to},  {"vpa", &caps.row_to},
        {"ech", &caps.erase_cells}, {"indn", &caps.scroll_up}, {"rin", &caps.scroll_down}};
    for (const auto& [a, b] : numbers) {
      EXPECT_EQ(caps.cursor_to(a, b), library("cup", a, b)) << term << " cup " << a << "," << b;
      EXPECT_EQ(caps.cursor_to.Size(a, b), library("cup", a, b).size()) << term << " cup " << a << "," << b;
      if (caps.scroll_region) {
        EXPECT_EQ(caps.scroll_region(a, b), library("csr", a, b)) << term << " csr " << a << "," << b;
      }
      for (const auto& [name, cap] : counted) {
        EXPECT_EQ(static_cast<bool>(*cap), !library(name, a, 0).empty()) << term << " " << name;
        if (*cap) {
          EXPECT_EQ((*cap)(a), library(name, a, 0)) << term << " " << name << " " << a;
          EXPECT_EQ(cap->Size(a), library(name, a, 0).size()) << term << " " << name << " " << a;
        }
      }
    }
    del_curterm(cur_term);
  }
  close(fd);
}

TEST(TerminfoLoad, MissingOrUnknownTerminalTypeSaysWhichItIs) {
  struct Case {
    const char* term;  // nullptr: from the environment
    const char* environment;  // nullptr: TERM unset
    std::string error;
  } cases[] = {
      {nullptr, nullptr, "TERM is unset: set it to the terminal's type (for example TERM=xterm-256color)"},
      {nullptr, "", "TERM is empty: set it to the terminal's type (for example TERM=xterm-256color)"},
      {"", "xterm", "TERM is empty: set it to the terminal's type (for example TERM=xterm-256color)"},
      {nullptr, "no-such-terminal-type", "the terminal type TERM=no-such-terminal-type is not known to terminfo"},
  };
  const char* found = std::getenv("TERM");
  const std::string saved = found ? found : "";
  int fd = open("/dev/null", O_RDWR);
  for (const Case& c : cases) {
    if (c.environment) setenv("TERM", c.environment, 1);
    else unsetenv("TERM");
    std::string error;
    EXPECT_FALSE(LoadTerminfo(c.term, fd, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
  close(fd);
  if (found) setenv("TERM", saved.c_str(), 1);
  else unsetenv("TERM");
}

}  // namespace
}  // namespace platform

/*
 * Turns launcher key codes into the key events a keyboard would deliver, and reads text and the
 * highlight back from screen cells. Key only appends to the scripted queue; nothing reacts until
 * the launcher runs. The two screen readers change nothing, so a probe can call them while the
 * launcher waits.
 */
#include "rig.h"

namespace launcher_test {

using namespace launcher;
namespace pc = platform::key;
namespace scan = platform::scan;

void LauncherRig::Key(KeyCode code) {
  platform::KeyEvent event;
  switch (code) {
    case key::kEsc: event = platform::KeyEvent::Char(pc::kEsc); break;
    case key::kEnter: event = platform::KeyEvent::Char(pc::kEnter); break;
    case key::kTab: event = platform::KeyEvent::Char(pc::kTab); break;
    // The character is the same 27 as for plain Esc, so only the flag tells the two apart.
    case key::kCtrlEsc: event = platform::KeyEvent{27, 0, false, true}; break;
    case key::kCtrlEnter: event = platform::KeyEvent{13, 0, true, false}; break;
    case key::kUp: event = platform::KeyEvent::Ext(scan::kUp); break;
    case key::kDown: event = platform::KeyEvent::Ext(scan::kDown); break;
    case key::kLeft: event = platform::KeyEvent::Ext(scan::kLeft); break;
    case key::kRight: event = platform::KeyEvent::Ext(scan::kRight); break;
    case key::kHome: event = platform::KeyEvent::Ext(scan::kHome); break;
    case key::kEnd: event = platform::KeyEvent::Ext(scan::kEnd); break;
    case key::kShiftTab: event = platform::KeyEvent::Ext(scan::kShiftTab); break;
    case key::kF1: event = platform::KeyEvent::Ext(scan::kF1); break;
    default:
      // ASSERT_LT leaves the function, so an unmapped code fails the test and queues nothing
      // instead of being cut to eight bits.
      ASSERT_LT(code, 256) << "no key event for code " << code;
      event = platform::KeyEvent::Char(static_cast<std::uint8_t>(code));
  }
  p.scripted_keyboard.Push(event);
}

int HighlightedItem(const platform::Screen& screen) {
  const int rows[3] = {11, 14, 17};
  int found = 0;
  // The scan goes on after a hit so that a second highlighted item is reported.
  for (int i = 0; i < 3; ++i)
    for (int column = 23; column <= 54; ++column)
      if (screen.At(column, rows[i]).attr == kHighlightAttr) {
        EXPECT_TRUE(found == 0 || found == i + 1) << "two items highlighted";
        found = i + 1;
      }
  return found;
}

std::string TextAt(const platform::Screen& screen, int row, int column, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) out += static_cast<char>(screen.At(column + i, row).ch);
  return out;
}

}  // namespace launcher_test

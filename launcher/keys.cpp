/*
 * Translates a platform key event into one 16-bit code the rest of the launcher can compare.
 * KeyCodeOf splits on the event's kind: extended keys go by scan code through ExtendedKeyCode, the
 * others by character.
 */
#include "launcher/keys.h"

namespace launcher {

namespace {

namespace scan = platform::scan;
namespace pc = platform::key;

KeyCode ExtendedKeyCode(std::uint8_t code) {
  switch (code) {
    case scan::kHome: return key::kHome;
    case scan::kUp: return key::kUp;
    case scan::kPgUp: return key::kPgUp;
    case scan::kLeft: return key::kLeft;
    case scan::kRight: return key::kRight;
    case scan::kEnd: return key::kEnd;
    case scan::kDown: return key::kDown;
    case scan::kPgDn: return key::kPgDn;
    case scan::kIns: return key::kIns;
    case scan::kDel: return key::kDel;
    case scan::kShiftTab: return key::kShiftTab;
    default: break;
  }
  if (code >= scan::kF1 && code <= scan::kF10) return static_cast<KeyCode>(key::kF1 + (code - scan::kF1));
  if (code >= scan::kShiftF1 && code <= scan::kShiftF10) return static_cast<KeyCode>(key::kShiftF1 + (code - scan::kShiftF1));
  // The largest result, for scan code FFh, is 8000h + 7F80h = FF80h, so the sum fits 16 bits. Scan
  // code 03h gives 8000h + 180h = 8180h, with low byte 80h.
  return static_cast<KeyCode>(key::kOtherExtended + (code << 7));
}

}  // namespace

KeyCode KeyCodeOf(const platform::KeyEvent& event) {
  if (event.Extended()) return ExtendedKeyCode(event.scan);
  switch (event.ch) {
    case pc::kEsc: return event.ctrl_esc ? key::kCtrlEsc : key::kEsc;
    case pc::kEnter: return event.ctrl_enter ? key::kCtrlEnter : key::kEnter;
    case pc::kTab: return key::kTab;
    case pc::kBackspace: return key::kBackspace;
    default: return event.ch;
  }
}

}  // namespace launcher

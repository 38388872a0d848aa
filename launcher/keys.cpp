#include "launcher/keys.h"

namespace launcher {

namespace {

KeyCode ExtendedKeyCode(std::uint8_t scan) {
  switch (scan) {
    case 0x47: return key::kHome;
    case 0x48: return key::kUp;
    case 0x49: return key::kPgUp;
    case 0x4B: return key::kLeft;
    case 0x4D: return key::kRight;
    case 0x4F: return key::kEnd;
    case 0x50: return key::kDown;
    case 0x51: return key::kPgDn;
    case 0x52: return key::kIns;
    case 0x53: return key::kDel;
    case 0x0F: return key::kShiftTab;
    default: break;
  }
  if (scan >= 0x3B && scan <= 0x44) return static_cast<KeyCode>(key::kF1 + (scan - 0x3B));
  if (scan >= 0x54 && scan <= 0x5D) return static_cast<KeyCode>(key::kF1 + 16 + (scan - 0x54));
  return static_cast<KeyCode>(key::kOtherExtended + (scan << 7));
}

}  // namespace

KeyCode KeyCodeOf(const platform::KeyEvent& event) {
  if (event.Extended()) return ExtendedKeyCode(event.scan);
  switch (event.ch) {
    case 27: return event.ctrl_esc ? key::kCtrlEsc : key::kEsc;
    case 13: return event.ctrl_enter ? key::kCtrlEnter : key::kEnter;
    case 9: return key::kTab;
    case 8: return key::kBackspace;
    default: return event.ch;
  }
}

}  // namespace launcher

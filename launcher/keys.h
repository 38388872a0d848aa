// The launcher's 16-bit key codes, made from the platform's keys: a
// character key is its character code (below 256); the keys the field editor
// and the launcher's procedures compare have codes of their own.
#pragma once

#include <cstdint>

#include "platform/keyboard.h"

namespace launcher {

using KeyCode = std::uint16_t;

namespace key {
constexpr KeyCode kNone = 0;  // no key yet: after a screen opens, after a forced selection
constexpr KeyCode kEsc = 256;
constexpr KeyCode kEnter = 257;
constexpr KeyCode kBackspace = 258;
constexpr KeyCode kTab = 259;
constexpr KeyCode kHome = 261;
constexpr KeyCode kUp = 262;
constexpr KeyCode kPgUp = 263;
constexpr KeyCode kLeft = 265;
constexpr KeyCode kRight = 266;
constexpr KeyCode kEnd = 268;
constexpr KeyCode kDown = 269;
constexpr KeyCode kPgDn = 270;
constexpr KeyCode kIns = 271;
constexpr KeyCode kDel = 272;
constexpr KeyCode kShiftTab = 276;
constexpr KeyCode kCtrlEsc = 279;
constexpr KeyCode kCtrlEnter = 280;
constexpr KeyCode kF1 = 2049;       // F1..F10 are 2049..2058
constexpr KeyCode kShiftF1 = 2065;  // Shift+F1..F10 are 2065..2074
constexpr KeyCode kCtrlQ = platform::key::kCtrlQ;
// Extended keys without a code of their own: this base plus the scan code
// shifted left by 7, so that the low byte (which the menu's letter search
// looks at) is 00h or 80h and never a character.
constexpr KeyCode kOtherExtended = 0x8000;
}  // namespace key

KeyCode KeyCodeOf(const platform::KeyEvent& event);

}  // namespace launcher

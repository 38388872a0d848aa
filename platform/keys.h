// Every key by its PC name. A key is a character (key::) or an extended
// key, which the PC reports as 0 followed by its scan code (scan::); the two
// number spaces overlap, so a code is only meaningful with KeyEvent's
// Extended(). Every part of the package names keys from here.
#pragma once

#include <cstdint>

namespace platform {

// Keys that arrive as a character.
namespace key {
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEsc = 27;
inline constexpr std::uint8_t kCtrlBackspace = 127;
// Ctrl with a letter: kCtrlA is 1, kCtrlZ 26.
inline constexpr std::uint8_t kCtrlA = 1;
inline constexpr std::uint8_t kCtrlC = 3;
inline constexpr std::uint8_t kCtrlQ = 17;
inline constexpr std::uint8_t kCtrlZ = 26;

// A key's code with a..z upper-cased, the way the viewer folds every key it
// reads (an extended key's scan code too: Alt-F1, 68h, becomes 48h, Up).
constexpr std::uint8_t Upper(std::uint8_t code) {
  return code >= 'a' && code <= 'z' ? static_cast<std::uint8_t>(code - 'a' + 'A') : code;
}
}  // namespace key

// Scan codes of extended keys.
namespace scan {
inline constexpr std::uint8_t kAltBackspace = 0x0E;
inline constexpr std::uint8_t kShiftTab = 0x0F;
inline constexpr std::uint8_t kAltEnter = 0x1C;
inline constexpr std::uint8_t kAltLeftBracket = 0x1A, kAltRightBracket = 0x1B;

// Alt with a letter: the scan code of the letter's place on the keyboard.
inline constexpr std::uint8_t kAltQ = 0x10, kAltW = 0x11, kAltE = 0x12, kAltR = 0x13, kAltT = 0x14;
inline constexpr std::uint8_t kAltY = 0x15, kAltU = 0x16, kAltI = 0x17, kAltO = 0x18, kAltP = 0x19;
inline constexpr std::uint8_t kAltA = 0x1E, kAltS = 0x1F, kAltD = 0x20, kAltF = 0x21, kAltG = 0x22;
inline constexpr std::uint8_t kAltH = 0x23, kAltJ = 0x24, kAltK = 0x25, kAltL = 0x26;
inline constexpr std::uint8_t kAltZ = 0x2C, kAltX = 0x2D, kAltC = 0x2E, kAltV = 0x2F, kAltB = 0x30;
inline constexpr std::uint8_t kAltN = 0x31, kAltM = 0x32;
// Alt with the digit row: kAlt1 .. kAlt9 are consecutive, then kAlt0.
inline constexpr std::uint8_t kAlt1 = 0x78, kAlt9 = 0x80, kAlt0 = 0x81, kAltMinus = 0x82, kAltEquals = 0x83;

// Function keys: F1 .. F10 are consecutive in each of the four sets, F11
// and F12 likewise.
inline constexpr std::uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F;
inline constexpr std::uint8_t kF6 = 0x40, kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44;
inline constexpr std::uint8_t kShiftF1 = 0x54, kShiftF2 = 0x55, kShiftF3 = 0x56, kShiftF4 = 0x57, kShiftF5 = 0x58;
inline constexpr std::uint8_t kShiftF6 = 0x59, kShiftF7 = 0x5A, kShiftF8 = 0x5B, kShiftF9 = 0x5C, kShiftF10 = 0x5D;
inline constexpr std::uint8_t kCtrlF1 = 0x5E, kCtrlF2 = 0x5F, kCtrlF3 = 0x60, kCtrlF4 = 0x61, kCtrlF5 = 0x62;
inline constexpr std::uint8_t kCtrlF6 = 0x63, kCtrlF7 = 0x64, kCtrlF8 = 0x65, kCtrlF9 = 0x66, kCtrlF10 = 0x67;
inline constexpr std::uint8_t kAltF1 = 0x68, kAltF2 = 0x69, kAltF3 = 0x6A, kAltF4 = 0x6B, kAltF5 = 0x6C;
inline constexpr std::uint8_t kAltF6 = 0x6D, kAltF7 = 0x6E, kAltF8 = 0x6F, kAltF9 = 0x70, kAltF10 = 0x71;
inline constexpr std::uint8_t kF11 = 0x85, kF12 = 0x86, kShiftF11 = 0x87, kShiftF12 = 0x88;
inline constexpr std::uint8_t kCtrlF11 = 0x89, kCtrlF12 = 0x8A, kAltF11 = 0x8B, kAltF12 = 0x8C;

// The cursor and editing block.
inline constexpr std::uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
inline constexpr std::uint8_t kCtrlLeft = 0x73, kCtrlRight = 0x74, kCtrlEnd = 0x75, kCtrlPgDn = 0x76;
inline constexpr std::uint8_t kCtrlHome = 0x77, kCtrlPgUp = 0x84, kCtrlUp = 0x8D, kCtrlDown = 0x91;
inline constexpr std::uint8_t kCtrlIns = 0x92, kCtrlDel = 0x93, kCtrlTab = 0x94;
inline constexpr std::uint8_t kAltHome = 0x97, kAltUp = 0x98, kAltPgUp = 0x99, kAltLeft = 0x9B, kAltRight = 0x9D;
inline constexpr std::uint8_t kAltEnd = 0x9F, kAltDown = 0xA0, kAltPgDn = 0xA1, kAltIns = 0xA2, kAltDel = 0xA3;
inline constexpr std::uint8_t kAltTab = 0xA5;

// Function key n (1..12) of a set: kF1, kShiftF1, kCtrlF1 or kAltF1.
constexpr std::uint8_t FunctionKey(std::uint8_t set_f1, int n) {
  std::uint8_t f11 = set_f1 == kShiftF1 ? kShiftF11 : set_f1 == kCtrlF1 ? kCtrlF11 : set_f1 == kAltF1 ? kAltF11 : kF11;
  return static_cast<std::uint8_t>(n <= 10 ? set_f1 + n - 1 : f11 + n - 11);
}

// Alt with an ASCII letter (either case), digit, '-' or '='; 0 when none.
constexpr std::uint8_t AltKey(std::uint8_t ch) {
  constexpr std::uint8_t k_letters[26] = {kAltA, kAltB, kAltC, kAltD, kAltE, kAltF, kAltG, kAltH, kAltI,
                                         kAltJ, kAltK, kAltL, kAltM, kAltN, kAltO, kAltP, kAltQ, kAltR,
                                         kAltS, kAltT, kAltU, kAltV, kAltW, kAltX, kAltY, kAltZ};
  if (ch >= 'a' && ch <= 'z') return k_letters[ch - 'a'];
  if (ch >= 'A' && ch <= 'Z') return k_letters[ch - 'A'];
  if (ch >= '1' && ch <= '9') return static_cast<std::uint8_t>(kAlt1 + ch - '1');
  if (ch == '0') return kAlt0;
  if (ch == '-') return kAltMinus;
  if (ch == '=') return kAltEquals;
  return 0;
}
}  // namespace scan

}  // namespace platform

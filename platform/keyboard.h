// Keys as the PC reports them: a character, or 0 followed by a scan code.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace platform {

struct KeyEvent {
  std::uint8_t ch = 0;    // character; 0 for an extended key
  std::uint8_t scan = 0;  // scan code of an extended key (0 otherwise)
  // Keys that only the launcher tells apart; ch then holds key::kEnter or
  // key::kEsc.
  bool ctrl_enter = false;
  bool ctrl_esc = false;
  // The code point of a character typed or pasted as UTF-8 beyond ASCII
  // (an ASCII key is its own code point): with ch its code page 437 code,
  // or, for a character that is no key (one without such a code, or the
  // glyph of a control code), with ch and scan 0. Characters that are no key
  // are reported only while the keyboard is asked to
  // (Keyboard::ReportTypedCharacters).
  char32_t typed = 0;
  // A click of the left mouse button on a cell (mouse reports on); ch and
  // scan are then 0.
  int click_column = 0, click_row = 0;

  constexpr bool IsClick() const { return click_row > 0; }
  // A character typed that is no key.
  constexpr bool IsTypedOnly() const { return ch == 0 && scan == 0 && typed != 0; }
  // The character of a key that stands for one, as its code point; 0 for
  // an extended key and a control code.
  constexpr char32_t CodePoint() const {
    if (typed != 0) return typed;
    if (Extended() || ch < 0x20 || ch == 0x7F) return 0;
    return Cp437ToUnicode(ch);
  }

  constexpr bool Extended() const { return ch == 0; }
  // The character, or the scan code of an extended key.
  constexpr std::uint8_t Code() const { return Extended() ? scan : ch; }
  static constexpr KeyEvent Char(std::uint8_t c) { return KeyEvent{c, 0, false, false}; }
  static constexpr KeyEvent Ext(std::uint8_t s) { return KeyEvent{0, s, false, false}; }
  static constexpr KeyEvent CtrlEnter() { return KeyEvent{key::kEnter, 0, true, false}; }
  static constexpr KeyEvent CtrlEsc() { return KeyEvent{key::kEsc, 0, false, true}; }
  static constexpr KeyEvent Typed(char32_t cp) { return KeyEvent{0, 0, false, false, cp}; }
  // A character typed beyond ASCII that has the code page 437 code c.
  static constexpr KeyEvent CharTyped(std::uint8_t c, char32_t cp) { return KeyEvent{c, 0, false, false, cp}; }
  static constexpr KeyEvent Click(int column, int row) { return KeyEvent{0, 0, false, false, 0, column, row}; }
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Is a key waiting? Never blocks.
  virtual bool KeyAvailable() = 0;
  // Waits (in the kernel, or on the scripted queue) for the next key.
  // nullopt when the wait ended because the display changed size.
  std::optional<KeyEvent> WaitKey() { return WaitKeyUntil(std::nullopt); }
  // The same, and nullopt too once the clock's NowMs reaches deadline_ms
  // (the wait may end earlier; the caller looks at the clock).
  virtual std::optional<KeyEvent> WaitKeyUntil(std::optional<std::uint64_t> deadline_ms) = 0;
  // Waits for one key while the terminal is handed back (the screen's
  // Suspend), decoded as usual. A terminal reads keys singly and without
  // echo for this wait only, and does not take keys typed before it began
  // (BeginKeyHandedBack, called before the prompt is shown so that a key
  // pressed once it shows counts, or else the wait itself).
  // A change of size is left for the next WaitKey.
  // While on, characters that are no key arrive as KeyEvent::Typed instead
  // of being dropped.
  virtual void ReportTypedCharacters(bool on) { (void)on; }
  // While fd is not -1, a wait for a key also ends (without a key) when fd
  // has bytes to read or has ended; the caller reads them.
  virtual void WatchInput(int fd) { (void)fd; }
  virtual void BeginKeyHandedBack() {}
  virtual KeyEvent WaitKeyHandedBack() {
    for (;;)
      if (std::optional<KeyEvent> key = WaitKey()) return *key;
  }
};

}  // namespace platform

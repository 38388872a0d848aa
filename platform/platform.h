// Everything the programs ask of the machine, in one bundle: the screen with
// its console, the keyboard, the clock, and the way the process ends.
// The terminal back end and the scripted back end both provide these parts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace platform {

class Platform {
 public:
  Platform(Screen& screen, Keyboard& keyboard, Clock& clock) : screen(screen), keyboard(keyboard), clock(clock), console(screen) {}
  virtual ~Platform() = default;

  Screen& screen;
  Keyboard& keyboard;
  Clock& clock;
  Console console;

  // Called after the display changed size, once Rows() and the console's
  // window are up to date; the program redraws what it shows.
  std::function<void()> on_resize;
  // Set by on_resize: the wait for a key ends once, with no key
  // (KeyEvent{}), so that the program acts on the new size at once.
  bool end_wait_after_resize = false;
  // Called in each key wait before the screen is presented: reads what a
  // watched input (Keyboard::WatchInput) has for the program.
  std::function<void()> on_input;
  // Called just before the process ends through Exit.
  std::function<void()> before_exit;

  // Presents the screen, then waits for a key; a resize meanwhile runs
  // on_resize and the wait goes on.
  KeyEvent WaitKey();
  // The same, until the clock's NowMs reaches deadline_ms: nullopt then.
  std::optional<KeyEvent> WaitKeyUntil(std::uint64_t deadline_ms);
  bool KeyAvailable();
  // Presents the screen, then waits.
  void Delay(unsigned ms);

  // Ends the program with an exit code. The scripted back end turns this
  // into an exception a test can catch.
  [[noreturn]] virtual void Exit(int code);

  // Hand the terminal to another program and take it back. Each does
  // nothing when the terminal is already in that state.
  void Suspend();
  void Resume();
  bool HandedBack() const { return handed_back_; }
  // While handed back: a line of text on the terminal's normal screen, and
  // a key read there (see Screen::WriteHandedBack, Keyboard::WaitKeyHandedBack).
  void WriteHandedBack(std::string_view text, std::optional<std::uint8_t> attr = std::nullopt) { screen.WriteHandedBack(text, attr); }
  void BeginKeyHandedBack() { keyboard.BeginKeyHandedBack(); }
  KeyEvent WaitKeyHandedBack() { return keyboard.WaitKeyHandedBack(); }

 protected:
  void HandleResizes();

 private:
  bool handed_back_ = false;
};

}  // namespace platform

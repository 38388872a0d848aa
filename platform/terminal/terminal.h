// The real back end: the screen, keyboard and clock of a user at a terminal.
//
// It talks to /dev/tty, so redirected standard output does no harm. Taking
// the terminal switches its modes on in this order: raw input, alternate
// screen, keypad mode, extended key reporting (xterm's modifyOtherKeys and
// the CSI u protocol); handing it back switches them off in reverse and
// restores the terminal settings exactly as found. That happens on every
// way out: the destructor, Exit, std::exit, SIGINT, SIGTERM, SIGHUP and the
// crash signals (these restore with async-signal-safe writes of a
// precomputed string, then die by the signal as they would have).
//
// While the terminal is handed back, text can be written after what it
// shows and a key read there; that read alone switches the terminal to
// single keys without echo, and the found settings come back after it
// (also when a signal ends the program meanwhile). The ending and crash
// signals also remove the files registered in signal_cleanup.h.
//
// Stopped by job control (SIGTSTP), it gives the terminal back the same way
// and takes it again when continued, repainting at the next key wait.
//
// While the terminal is smaller than 80 x 25 a notice shows instead of the
// screen and keys are not for the program; Q, Esc and Ctrl-C end it from
// there, the ordinary way (exit code 0, the terminal as found).
//
// A terminal resize sets a flag from the signal handler and wakes the key
// wait through a pipe; the wait rereads the size and ends without a key.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/terminal/key_decoder.h"
#include "platform/platform.h"
#include "platform/terminal/writer.h"

namespace platform {

// Why the terminal cannot be used; the message is for the user.
struct TerminalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TerminalClock : public Clock {
 public:
  std::uint64_t NowMs() override;
  void DelayMs(unsigned ms) override;
  LocalTime Now() override;
};

class TerminalSession;

// The fewest rows a program works with (80 columns always): 24 give the
// viewer a text window of 22 rows; the launcher's picture needs 25.
inline constexpr int kFewestRows = 24;

class TerminalScreen : public Screen {
 public:
  TerminalScreen(TerminalSession& session, int fewest_rows);
  int VideoMode() const override;
  void NoteScroll(int top, int bottom, int lines) override;
  void Present() override;
  void Bell() override;
  void Suspend() override;
  void Resume() override;
  void WriteHandedBack(std::string_view text, std::optional<std::uint8_t> attr) override;
  bool CopyToClipboard(std::string_view text) override;

  // Rereads the terminal's size. True when the program must redraw: the
  // size is usable again and differs from what was shown.
  bool RefreshSize();
  bool TooSmall() const { return too_small_; }
  // The terminal's content is unknown: the next Present sends it all.
  void Repaint();
  // Bytes written to the terminal so far, for diagnostics and tests.
  std::uint64_t BytesSent() const;

 private:
  void ShowNotice();

  TerminalSession& session_;
  TerminalWriter writer_;
  std::string out_;
  int fewest_rows_;
  int columns_ = 0, rows_ = 0;
  bool too_small_ = false;
  bool notice_shown_ = false;
};

class TerminalKeyboard : public Keyboard {
 public:
  TerminalKeyboard(TerminalSession& session, TerminalScreen& screen, Clock& clock);
  bool KeyAvailable() override;
  std::optional<KeyEvent> WaitKeyUntil(std::optional<std::uint64_t> deadline_ms) override;
  void BeginKeyHandedBack() override;
  KeyEvent WaitKeyHandedBack() override;
  void ReportTypedCharacters(bool on) override { decoder_.ReportTypedCharacters(on); }
  void WatchInput(int fd) override { watched_fd_ = fd; }

  // Called when Q, Esc or Ctrl-C is typed while the too-small notice
  // shows; the terminal platform ends the program there (exit code 0).
  std::function<void()> leave_from_notice;

 private:
  // Reads what the terminal sent, waiting at most timeout_ms (-1: no
  // limit, a signal's wake-up also ends it). True when bytes were read.
  bool ReadInput(int timeout_ms);
  void DiscardInput();

  bool handed_back_key_begun_ = false;
  int watched_fd_ = -1;
  bool watched_ready_ = false;  // the watched input has bytes: the wait ends

  TerminalSession& session_;
  TerminalScreen& screen_;
  Clock& clock_;
  KeyDecoder decoder_;
  std::uint64_t last_read_ms_ = ~std::uint64_t{0};  // when KeyAvailable last read the terminal
};

// Built before the Platform base, which needs a working screen.
struct TerminalParts {
  explicit TerminalParts(int fewest_rows);
  ~TerminalParts();
  std::unique_ptr<TerminalSession> session;
  TerminalClock terminal_clock;
  TerminalScreen terminal_screen;
  TerminalKeyboard terminal_keyboard;
};

class TerminalPlatform : private TerminalParts, public Platform {
 public:
  // Takes the terminal; throws TerminalError when there is none to take.
  // A terminal of fewer rows shows a notice asking for a larger one.
  explicit TerminalPlatform(int fewest_rows = kFewestRows);
  ~TerminalPlatform() override;
  [[noreturn]] void Exit(int code) override;

  using TerminalParts::terminal_screen;
};

}  // namespace platform

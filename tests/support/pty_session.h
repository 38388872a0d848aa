// A program running in a pseudo-terminal of a given size: keys are written
// to it, what it sends is read (PtySession), and may go on into a terminal
// emulator (PtyTerminal). The test keeps its side of the terminal open, so
// it can read the modes the program left there.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/vterm_model.h"

namespace testsupport {

struct PtyOptions {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH unless it has a slash
  int columns = 80, rows = 25;
  // Applied after TERM=xterm-256color, LC_ALL=C.UTF-8, DOCVIEW_STATE=off
  // and NO_COLOR unset:
  // "NAME=value" sets a variable for the program, "NAME" alone unsets it.
  std::vector<std::string> env = {};
  std::string folder = {};  // the program's working folder; "" for the test's own
};

class PtySession {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PtySession(const PtyOptions& options);
  PtySession(const std::vector<std::string>& argv, int columns, int rows, const std::vector<std::string>& env = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool Started() const { return pid_ > 0; }
  // Why the program could not be started, "" when it was.
  const std::string& failure() const { return failure_; }
  pid_t pid() const { return pid_; }
  int master() const { return master_; }

  // Writes all of bytes; false when the terminal refused them.
  bool Send(std::string_view bytes);

  // Waits up to timeout_ms for output (or for also_fd to become readable),
  // then appends all output waiting; false when no output came.
  bool ReadSome(std::string& out, int timeout_ms, int also_fd = -1);

  // Reads what arrives for up to `ms` milliseconds after the last byte (the
  // idle gap), at most max_ms in all. The time is that of the last byte,
  // counted from `since`.
  struct Burst {
    std::string bytes;
    double seconds = 0;
  };
  Burst ReadUntilIdle(int idle_ms, int max_ms, Clock::time_point since);
  // Reads until done(all bytes so far) holds or timeout_ms pass; false on timeout.
  bool ReadUntil(const std::function<bool(const std::string&)>& done, int timeout_ms, std::string& collected);

  // Waits for the program to end, adding what it still sends to `collected`;
  // its exit status, or -1 on timeout or when it died by a signal.
  int WaitExit(int timeout_ms, std::string* collected = nullptr);

  // The wait status when the program has ended, without waiting.
  std::optional<int> Ended();
  // What the program used (CPU time, peak memory), once it has ended.
  const rusage& Usage() const { return usage_; }
  // True once the program is stopped by job control, without waiting.
  bool Stopped();

  void Resize(int columns, int rows);

  // The terminal's modes now, and as they were before the program started.
  termios Modes() const;
  const termios& found() const { return found_; }
  // Bytes the program sent that the test has not read yet.
  int Pending() const;
  // Bytes waiting to be read on the program's side of the terminal.
  int Unread() const;

 private:
  void StartChild(const PtyOptions& options);

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  rusage usage_{};
  termios found_{};
  std::string failure_;
};

// Same modes of a terminal, as far as a program can change them.
bool SameTermios(const termios& a, const termios& b);

// A program in a pseudo-terminal whose output goes into a terminal
// emulator of the same size.
class PtyTerminal {
 public:
  using Clock = PtySession::Clock;

  explicit PtyTerminal(const PtyOptions& options);

  // Waits up to timeout_ms for output (or for also_fd to become readable)
  // and feeds what came to the emulator; true when output came.
  bool Pump(int timeout_ms, int also_fd = -1);
  // Pumps until the output has been quiet for quiet_ms.
  void Settle(int quiet_ms);
  // Pumps in steps of step_ms until the condition holds; false when it
  // still does not after patience.
  bool PumpUntil(const std::function<bool()>& condition, Clock::duration patience, int step_ms = 50);
  // Pumps in steps of step_ms until the program ends, then settles for
  // settle_ms (none when 0); the wait status, nullopt after patience.
  std::optional<int> WaitEnd(Clock::duration patience, int step_ms, int settle_ms);
  // Pumps until the program is stopped by job control, then settles.
  bool WaitStopped(Clock::duration patience, int step_ms, int settle_ms);
  // Resizes the emulator and the terminal.
  void Resize(int columns, int rows);

  bool Send(std::string_view bytes) { return session.Send(bytes); }

  PtySession session;
  platform::VtermModel vt;
  std::string log;            // everything the program sent
  std::size_t received = 0;   // its size
  // Called after each piece of output the emulator took.
  std::function<void()> after_feed;
};

}  // namespace testsupport

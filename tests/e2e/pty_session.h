// A program running in a pseudo-terminal of a given size: what it sends is
// read (and may be fed to a terminal emulator), keys are written to it.
// Used by the end-to-end tests and the benchmark of the viewer.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

class PtySession {
 public:
  using Clock = std::chrono::steady_clock;

  // env: "NAME=value" entries set for the child, "NAME" alone unsets it.
  PtySession(const std::vector<std::string>& argv, int columns, int rows, const std::vector<std::string>& env = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool Started() const { return pid_ > 0; }
  void Send(std::string_view bytes);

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
  int master() const { return master_; }
  void Resize(int columns, int rows);

 private:
  // Appends what is readable within timeout_ms; false when nothing came.
  bool ReadSome(std::string& out, int timeout_ms);

  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
};

}  // namespace e2e

/*
 * Runs a program on a pseudo-terminal so that a test can send it input, collect its output, resize
 * it and wait for it to stop or end. PtySession owns the child process and both ends of the
 * terminal; PtyTerminal builds on it and passes what it reads to a terminal emulator, a log and a
 * byte count. The parent keeps the slave end open so that it can query modes and unread input. The
 * waiting methods read output as they wait, since a child blocks once the terminal's buffer is
 * full.
 */
#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace testsupport {
namespace {

winsize Size(int columns, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  return ws;
}

void SetEnvironment(const std::vector<std::string>& env) {
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  unsetenv("NO_COLOR");
  // No test reads or leaves the reader's own state unless it asks to.
  setenv("DOCVIEW_STATE", "off", 1);
  // Applied after the defaults, so a test can override them. "A=b=c" sets A to "b=c", and a bare
  // "A" removes the variable.
  for (const std::string& e : env) {
    std::size_t eq = e.find('=');
    if (eq == std::string::npos) {
      unsetenv(e.c_str());
    } else {
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
  }
}

}  // namespace

PtySession::PtySession(const PtyOptions& options) {
  winsize ws = Size(options.columns, options.rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
    failure_ = std::string("openpty: ") + std::strerror(errno);
    return;
  }
  // Taken before the child starts, so these are the modes the program found.
  tcgetattr(slave_, &found_);
  StartChild(options);
  // Lets the read loop in ReadSome end when the terminal is drained; a blocking read would hang
  // there.
  fcntl(master_, F_SETFL, O_NONBLOCK);
}

PtySession::PtySession(const std::vector<std::string>& argv, int columns, int rows, const std::vector<std::string>& env)
    : PtySession(PtyOptions{argv, columns, rows, env, ""}) {}

// The child becomes a session leader with the terminal as its own.
void PtySession::StartChild(const PtyOptions& options) {
  pid_ = fork();
  if (pid_ < 0) {
    failure_ = std::string("fork: ") + std::strerror(errno);
    return;
  }
  if (pid_ != 0) return;
  close(master_);
  // Must come before TIOCSCTTY, since only a session leader without a terminal can take one as its
  // own.
  setsid();
  ioctl(slave_, TIOCSCTTY, 0);
  dup2(slave_, 0);
  dup2(slave_, 1);
  dup2(slave_, 2);
  // A descriptor of 0, 1 or 2 is now one of the standard streams and has to stay open.
  if (slave_ > 2) close(slave_);
  // _exit skips the exit handlers and buffered output that the fork copied from the parent.
  if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(126);
  SetEnvironment(options.env);
  std::vector<char*> args;
  for (const std::string& a : options.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // With an empty argv the first entry is the null terminator, and the child ends with 127, as it
  // does when the program cannot be started.
  if (args[0]) execvp(args[0], args.data());
  _exit(127);
}

PtySession::~PtySession() {
  // Once the child has been waited for, its process id may belong to another process, so it must
  // not be signalled.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

bool PtySession::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      // A write may take only part: if 4 of 10 bytes are accepted, the next turn sends the other
      // 6.
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool PtySession::ReadSome(std::string& out, int timeout_ms, int also_fd) {
  pollfd fds[2] = {{master_, POLLIN, 0}, {also_fd, POLLIN, 0}};
  // also_fd only wakes the poll early and is not read here, so false can also mean that the other
  // descriptor was the one ready. A negative value leaves it out.
  if (poll(fds, also_fd >= 0 ? 2 : 1, timeout_ms) <= 0) return false;
  char buffer[65536];
  bool any = false;
  for (;;) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    any = true;
  }
  return any;
}

PtySession::Burst PtySession::ReadUntilIdle(int idle_ms, int max_ms, Clock::time_point since) {
  Burst burst;
  const auto deadline = Clock::now() + std::chrono::milliseconds(max_ms);
  while (Clock::now() < deadline) {
    if (!ReadSome(burst.bytes, idle_ms)) {
      // Silence ends the burst only after something has arrived; until then the wait continues up
      // to max_ms. The time kept is that of the last output.
      if (!burst.bytes.empty()) break;
      continue;
    }
    burst.seconds = std::chrono::duration<double>(Clock::now() - since).count();
  }
  return burst;
}

bool PtySession::ReadUntil(const std::function<bool(const std::string&)>& done, int timeout_ms, std::string& collected) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is tested before the deadline, so text already collected can succeed without any
  // read.
  while (!done(collected)) {
    if (Clock::now() >= deadline) return false;
    ReadSome(collected, 20);
  }
  return true;
}

int PtySession::WaitExit(int timeout_ms, std::string* collected) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string drain;
  if (!collected) collected = &drain;
  while (Clock::now() < deadline) {
    if (std::optional<int> status = Ended()) {
      while (ReadSome(*collected, 50)) {
      }
      // A child ended by a signal gives -1, the same answer as a timeout.
      return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }
    ReadSome(*collected, 10);
  }
  return -1;
}

std::optional<int> PtySession::Ended() {
  if (pid_ <= 0 || exited_) return std::nullopt;
  int status = 0;
  // Collects the child without blocking and returns the raw wait status, which callers decode with
  // WIFEXITED and the like. The status is handed out once; later calls return nothing.
  if (wait4(pid_, &status, WNOHANG, &usage_) != pid_) return std::nullopt;
  exited_ = true;
  return status;
}

bool PtySession::Stopped() {
  if (pid_ <= 0 || exited_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG | WUNTRACED) != pid_) return false;
  // This wait may collect an ended child too, and the flag keeps later calls from waiting for that
  // process id or killing it.
  if (WIFEXITED(status) || WIFSIGNALED(status)) exited_ = true;
  return WIFSTOPPED(status);
}

void PtySession::Resize(int columns, int rows) {
  winsize ws = Size(columns, rows);
  ioctl(master_, TIOCSWINSZ, &ws);
}

termios PtySession::Modes() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

int PtySession::Pending() const {
  int n = -1;
  // On the master end this counts output the child has written and the test has not read. A failed
  // call leaves -1.
  ioctl(master_, FIONREAD, &n);
  return n;
}

int PtySession::Unread() const {
  int n = -1;
  // On the slave end this counts input that the child has not yet read.
  ioctl(slave_, FIONREAD, &n);
  return n;
}

bool SameTermios(const termios& a, const termios& b) {
  // Compares field by field, leaving out line speeds and any padding in the structure.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

PtyTerminal::PtyTerminal(const PtyOptions& options) : session(options), vt(options.columns, options.rows) {}

bool PtyTerminal::Pump(int timeout_ms, int also_fd) {
  std::string bytes;
  if (!session.ReadSome(bytes, timeout_ms, also_fd)) return false;
  // In small pieces, so that after_feed sees the states in between.
  constexpr std::size_t k_piece = 4096;
  // 10000 bytes are fed as 4096, 4096 and 1808. The log grows only after the last piece, so
  // after_feed does not yet find these bytes there.
  for (std::size_t at = 0; at < bytes.size(); at += k_piece) {
    vt.Feed(std::string_view(bytes).substr(at, k_piece));
    if (after_feed) after_feed();
  }
  log += bytes;
  received += bytes.size();
  return true;
}

void PtyTerminal::Settle(int quiet_ms) {
  // There is no overall limit: this returns only when no output comes for quiet_ms.
  while (Pump(quiet_ms)) {
  }
}

bool PtyTerminal::PumpUntil(const std::function<bool()>& condition, Clock::duration patience, int step_ms) {
  const auto until = Clock::now() + patience;
  while (Clock::now() < until) {
    if (condition()) return true;
    Pump(step_ms);
  }
  // The last Pump may have met the condition just as time ran out, so it is tested once more.
  return condition();
}

std::optional<int> PtyTerminal::WaitEnd(Clock::duration patience, int step_ms, int settle_ms) {
  const auto until = Clock::now() + patience;
  while (Clock::now() < until) {
    Pump(step_ms);
    if (std::optional<int> status = session.Ended()) {
      // Output written just before the end can still be waiting in the terminal; a settle_ms of 0
      // leaves it unread.
      if (settle_ms > 0) Settle(settle_ms);
      return status;
    }
  }
  return std::nullopt;
}

bool PtyTerminal::WaitStopped(Clock::duration patience, int step_ms, int settle_ms) {
  const auto until = Clock::now() + patience;
  while (Clock::now() < until) {
    Pump(step_ms);
    if (session.Stopped()) {
      Settle(settle_ms);
      return true;
    }
  }
  return false;
}

void PtyTerminal::Resize(int columns, int rows) {
  // Both sizes have to change together, since the child draws for the terminal's size while the
  // emulator places the output by its own.
  vt.Resize(columns, rows);
  session.Resize(columns, rows);
}

}  // namespace testsupport

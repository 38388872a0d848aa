/*
 * Runs a program as a child on a pseudo-terminal and talks to it through the master descriptor.
 * The constructor makes that descriptor non-blocking, which lets ReadSome drain whatever is
 * waiting and return; the longer reads repeat ReadSome until their condition holds or a deadline
 * passes. WaitExit reaps the child and sets exited_, which tells the destructor that there is no
 * process left to kill.
 */
#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace e2e {

PtySession::PtySession(const std::vector<std::string>& argv, int columns, int rows, const std::vector<std::string>& env) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("NO_COLOR");
    for (const std::string& e : env) {
      std::size_t eq = e.find('=');
      if (eq == std::string::npos) {
        unsetenv(e.c_str());
      } else {
        // Splits at the first '=' only: "A=b=c" sets A to "b=c", and "TERM=" sets TERM to an empty
        // string. This runs after the defaults above, so an entry can replace them.
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      }
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails; _exit skips the exit handlers and unflushed output copied
    // from the parent.
    _exit(127);
  }
  if (master_ >= 0) fcntl(master_, F_SETFL, O_NONBLOCK);
}

PtySession::~PtySession() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtySession::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    }
  }
}

bool PtySession::ReadSome(std::string& out, int timeout_ms) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char buffer[65536];
  bool any = false;
  for (;;) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    // Ends when nothing more is waiting (EAGAIN) as well as on end of file or an error, so the
    // result does not tell a quiet program from a finished one.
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
      // Silence before the first byte does not end the burst; only max_ms does.
      if (!burst.bytes.empty()) break;
      continue;
    }
    burst.seconds = std::chrono::duration<double>(Clock::now() - since).count();
  }
  return burst;
}

bool PtySession::ReadUntil(const std::function<bool(const std::string&)>& done, int timeout_ms, std::string& collected) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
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
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      while (ReadSome(*collected, 50)) {
      }
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Reading between the checks keeps the child from blocking on a full terminal before it can
    // exit.
    ReadSome(*collected, 10);
  }
  return -1;
}

void PtySession::Resize(int columns, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &ws);
}

}  // namespace e2e

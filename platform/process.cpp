#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"
#include "platform/signal_cleanup.h"

namespace platform {

int DosStatusFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return kDosPathNotFound;
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
      return kDosNotEnoughMemory;
    case ENOEXEC:
    case ELIBBAD:
    case EINVAL:
      return kDosBadFormat;
    default:  // EACCES, EPERM, ETXTBSY, EISDIR and anything unforeseen
      return kDosAccessDenied;
  }
}

std::vector<std::string> SplitParameters(std::string_view text) {
  std::vector<std::string> args;
  std::string current;
  bool in_argument = false;
  bool quoted = false;
  for (char c : text) {
    // Example: a"b c"d e gives "ab cd" and "e". A lone "" gives one empty argument, as the opening
    // quote already sets in_argument.
    if (quoted) {
      if (c == '"') quoted = false;
      else current += c;
    } else if (c == ' ' || c == '\t') {
      if (in_argument) args.push_back(std::move(current));
      current.clear();
      in_argument = false;
    } else {
      if (c == '"') quoted = true;
      else current += c;
      in_argument = true;
    }
  }
  if (in_argument) args.push_back(std::move(current));
  return args;
}

namespace {

// The terminal this process has in the foreground, which a child gets
// while it runs; -1 when there is none.
int ForegroundTerminal() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && tcgetpgrp(fd) == getpgrp()) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// Makes group the terminal's foreground, also from the background, where
// SIGTTOU would stop the caller. Async-signal-safe.
void GiveForeground(int tty, pid_t group) {
  if (tty < 0) return;
  sigset_t stop, old;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTTOU);
  sigprocmask(SIG_BLOCK, &stop, &old);
  tcsetpgrp(tty, group);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// The same, only while the group from has the foreground: a job the shell
// has put in the background (bg) does not take the terminal from it.
void PassForeground(int tty, pid_t from, pid_t to) {
  if (tty >= 0 && tcgetpgrp(tty) == from) GiveForeground(tty, to);
}

// Only async-signal-safe calls between fork and exec. The child leads a
// process group of its own, so that an ending signal reaches whatever it
// starts in turn, and has the terminal's foreground.
[[noreturn]] void ExecChild(const char* path, char* const* argv, int report_fd, int tty) {
  const pid_t parent_group = getpgrp();
  setpgid(0, 0);
  PassForeground(tty, parent_group, getpid());
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &fallback, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(path, argv);
  int error = errno;
  ssize_t written = write(report_fd, &error, sizeof error);
  (void)written;
  _exit(127);
}

// The errno the child reported before exec failed, or 0 when exec worked
// (the pipe closed on exec without a word).
int ReadChildError(int fd) {
  int error = 0;
  ssize_t n;
  do n = read(fd, &error, sizeof error);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// Waits for the child to end. Keys that stop it (Ctrl-Z) reach only its
// group: this process then takes the terminal back and stops as well, so
// that the shell sees the job stopped, and once continued it hands the
// terminal to the child again and continues it.
void WaitForChild(pid_t pid, int tty) {
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WUNTRACED);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 || !WIFSTOPPED(status)) return;
    PassForeground(tty, pid, getpgrp());
    raise(SIGTSTP);
    PassForeground(tty, getpgrp(), pid);
    kill(-pid, SIGCONT);
  }
}

}  // namespace

std::string_view DosStatusText(int status) {
  switch (status) {
    case kDosOk: return "";
    case kDosFileNotFound: return "FILE NOT FOUND";
    case kDosPathNotFound: return "PATH NOT FOUND";
    case kDosNotEnoughMemory: return "NOT ENOUGH MEMORY";
    case kDosBadEnvironment: return "BAD ENVIRONMENT";
    case kDosBadFormat: return "BAD FORMAT";
    default: return "ACCESS DENIED";
  }
}

int SpawnAndWait(const std::vector<std::string>& argv) {
  if (argv.empty()) return ENOENT;
  std::vector<char*> pointers;
  for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  std::fflush(nullptr);
  struct sigaction ignore {}, old_interrupt {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_interrupt);
  sigaction(SIGQUIT, &ignore, &old_quit);

  int error = 0;
  const int tty = ForegroundTerminal();
  pid_t pid = fork();
  if (pid == 0) ExecChild(pointers[0], pointers.data(), report[1], tty);
  if (pid < 0) error = errno;
  close(report[1]);
  if (pid > 0) {
    // Both sides set the group and the foreground: either may come first.
    setpgid(pid, pid);
    PassForeground(tty, getpgrp(), pid);
    EndWithProcess(pid);
    error = ReadChildError(report[0]);
    WaitForChild(pid, tty);
    EndWithProcess(0);
    PassForeground(tty, pid, getpgrp());
  }
  close(report[0]);
  if (tty >= 0) close(tty);

  sigaction(SIGINT, &old_interrupt, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return error;
}

int PosixChildProcesses::Run(const std::string& path, std::string_view params) {
  // The cut comes before the split, so quotes and blanks count towards the 126 and the last
  // argument may be shortened.
  if (params.size() > kCommandTailLimit) params = params.substr(0, kCommandTailLimit);
  std::vector<std::string> argv = SplitParameters(params);
  argv.insert(argv.begin(), path);
  const bool hand_over = !platform_.HandedBack();
  if (hand_over) platform_.Suspend();
  int error = SpawnAndWait(argv);
  if (hand_over) platform_.Resume();
  return error == 0 ? kDosOk : DosStatusFromErrno(error);
}

}  // namespace platform

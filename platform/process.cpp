#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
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

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void ExecChild(const char* path, char* const* argv, int report_fd) {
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

void WaitForChild(pid_t pid) {
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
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
  pid_t pid = fork();
  if (pid == 0) ExecChild(pointers[0], pointers.data(), report[1]);
  if (pid < 0) error = errno;
  close(report[1]);
  if (pid > 0) {
    EndWithProcess(pid);
    error = ReadChildError(report[0]);
    WaitForChild(pid);
    EndWithProcess(0);
  }
  close(report[0]);

  sigaction(SIGINT, &old_interrupt, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return error;
}

int PosixChildProcesses::Run(const std::string& path, std::string_view params) {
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

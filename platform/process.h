// Starting another program and waiting for it, the way DOS EXEC did: the
// program itself runs (no shell), with its parameter text as arguments, on
// the terminal in its normal mode; the result is a DOS status value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Platform;

// DOS status values of a program run.
enum DosStatus : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosAccessDenied = 5,
  kDosNotEnoughMemory = 8,
  kDosBadEnvironment = 10,
  kDosBadFormat = 11,
};

// The DOS status for an errno value of fork or exec.
int DosStatusFromErrno(int error);
// A DOS status in words, in capitals ("FILE NOT FOUND").
std::string_view DosStatusText(int status);

// The one way this package starts a program: argv[0] is its path (there is
// no search) and the rest its arguments. The child runs with the default
// handling of every signal and nothing blocked, in a process group of its
// own that has the terminal's foreground while it runs (as a shell runs a
// job; stopping it stops this process too, see WaitForChild). Meanwhile
// this process ignores SIGINT and SIGQUIT, as a shell does while it waits,
// and then waits for it to end; an ending signal that ends this process
// meanwhile is passed on to the child's group first (signal_cleanup.h). 0 when the program ran, whatever its own exit
// code; otherwise the errno value of the fork or exec that failed (the child reports a failed exec through a pipe that
// closes when exec works).
int SpawnAndWait(const std::vector<std::string>& argv);

// The longest parameter text a program is given (the DOS command tail).
constexpr std::size_t kCommandTailLimit = 126;

// Parameter text split into arguments at blanks (space, tab). A stretch in
// double quotes stays inside one argument, blanks included, and the quotes
// themselves are dropped; a quote left open runs to the end of the text.
std::vector<std::string> SplitParameters(std::string_view text);

class ChildProcesses {
 public:
  virtual ~ChildProcesses() = default;
  // Runs the program at path with the parameter text (cut to
  // kCommandTailLimit) and waits for it to end. 0 when it ran, whatever its
  // own exit code; otherwise the DOS status of the failure.
  virtual int Run(const std::string& path, std::string_view params) = 0;
};

// Real child processes, through SpawnAndWait. While the child runs the terminal is
// handed back (Platform::Suspend); a caller that has handed it back already
// keeps it that way and takes it back itself.
class PosixChildProcesses : public ChildProcesses {
 public:
  explicit PosixChildProcesses(Platform& platform) : platform_(platform) {}
  int Run(const std::string& path, std::string_view params) override;

 private:
  Platform& platform_;
};

}  // namespace platform

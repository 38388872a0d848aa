#include "launcher/program_runner.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace launcher {

namespace {

// The command is "$1": the file of that name here if there is one, else the
// name looked up along PATH.
constexpr const char* kShellScript = "[ -e \"./$1\" ] && exec \"./$1\"; exec \"$1\"";

}  // namespace

std::vector<std::string> InterpreterArguments(const char* comspec, const std::string& command) {
  if (comspec != nullptr && *comspec != '\0') return {comspec, "/C", command};
  return {"/bin/sh", "-c", kShellScript, "sh", command};
}

bool InterpreterRunner::Run(const std::string& command) {
  std::vector<std::string> arguments = InterpreterArguments(std::getenv("COMSPEC"), command);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  // While the child runs, a Ctrl+C or Ctrl+\ typed at the terminal is the
  // child's business, not ours.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  pid_t child = fork();
  if (child == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    execv(argv[0], argv.data());
    _exit(127);
  }
  bool started = child > 0;
  if (started) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return started;
}

}  // namespace launcher

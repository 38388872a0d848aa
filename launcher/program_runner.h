// Starting another program through the command interpreter and waiting for
// it. The interpreter is the program COMSPEC names, given "/C" and the
// command as two arguments; without COMSPEC it is /bin/sh, which gets the
// command as a positional argument (never as part of its script) and runs
// the file of that name in the current directory, or else along PATH.
#pragma once

#include <string>
#include <vector>

namespace launcher {

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  // Runs the command and waits for it to end; false when nothing could be started.
  virtual bool Run(const std::string& command) = 0;
};

// The interpreter's argument vector for a command (comspec may be null).
std::vector<std::string> InterpreterArguments(const char* comspec, const std::string& command);

class InterpreterRunner : public ProgramRunner {
 public:
  bool Run(const std::string& command) override;
};

}  // namespace launcher

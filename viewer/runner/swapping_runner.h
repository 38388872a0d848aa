// The one way the viewer starts another program: find it by name, pick the
// swap file's name, run it swapped out through the executor's hooks, or
// without swapping when that is not wanted or no swap space can be had.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/process.h"

namespace runner {

// The swap file's base name; its 7th character is the digit 1..9.
constexpr const char* kSwapFileBaseName = "qnswap1.$$$";
constexpr std::size_t kSwapDigitIndex = 6;

struct RunnerState {
  std::string SwapFileName = kSwapFileBaseName;  // the digit only ever grows
  int RunStatus = 0;  // result of the last RunProgram
  // The executor's operations, filled by the main program.
  std::function<bool(const std::string& name)> SwapPrepareHook;
  std::function<int(const std::string& path, const std::string& params)> SwapRunHook;
  std::function<void()> SwapReleaseHook;
};

class SwappingRunner {
 public:
  SwappingRunner(platform::FileSystem& files, platform::ChildProcesses& children) : files_(files), children_(children) {}

  // Runs the program named path (as written in the document, upper-cased)
  // with its parameter text; the outcome is left in RunStatus: 0 when it
  // ran, 2 when it was not found or the name is empty, 1 when the swapped
  // run could not start it, otherwise the DOS status of the failed run.
  void RunProgram(const std::string& path, const std::string& params, bool no_swap);
  int RunStatus() const { return state.RunStatus; }

  // The name as given (any permission bits), else the current folder and
  // then each folder of PATH, trying the name, then for a name without a dot
  // name.com and then name.exe; in that search only executable files count.
  std::optional<std::string> FindProgram(const std::string& name);
  // The swap file's full name: the first free digit from the one reached so
  // far, up to 9, which is taken whether or not it exists.
  std::string ChooseSwapFileName();

  RunnerState state;

 private:
  std::optional<std::string> SearchFolders(const std::string& name);

  platform::FileSystem& files_;
  platform::ChildProcesses& children_;
};

}  // namespace runner

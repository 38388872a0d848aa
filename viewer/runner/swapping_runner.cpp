/*
 * Turns a program name into a file and runs it, through the swap hooks when they can reserve space
 * and directly otherwise. RunProgram drives the rest: FindProgram settles the path,
 * ChooseSwapFileName supplies a name for the prepare hook, and the outcome is left in RunStatus.
 */
#include "viewer/runner/swapping_runner.h"

namespace runner {

namespace {

using platform::Join;

// Looks only at the last path component: "tools.d/edit" has no dot, "tools/edit.com" has one.
bool FileNameHasDot(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return path.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

}  // namespace

std::optional<std::string> SwappingRunner::SearchFolders(const std::string& name) {
  // A name with a folder in it is not looked for along PATH.
  if (name.find('/') != std::string::npos) return files_.FindFile(name, true);
  if (std::optional<std::string> here = files_.FindFile(Join(files_.CurrentDirectory(), name), true)) return here;
  for (const std::string& folder : files_.SearchPath())
    if (std::optional<std::string> found = files_.FindFile(Join(folder, name), true)) return found;
  return std::nullopt;
}

std::optional<std::string> SwappingRunner::FindProgram(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (std::optional<std::string> given = files_.FindFile(name, false)) return given;
  if (std::optional<std::string> found = SearchFolders(name)) return found;
  if (FileNameHasDot(name)) return std::nullopt;
  // Each ending is tried in all folders before the next, so edit.com in the last PATH folder wins
  // over edit.exe in the current one.
  for (const char* ending : {".com", ".exe"})
    if (std::optional<std::string> found = SearchFolders(name + ending)) return found;
  return std::nullopt;
}

std::string SwappingRunner::ChooseSwapFileName() {
  std::string folder = files_.SwapDirectory();
  // A reference into the stored name, so the digit is kept between calls: if 1 and 2 are taken,
  // this call gives 3 and the next starts at 3.
  char& digit = state.SwapFileName[kSwapDigitIndex];
  while (digit < '9' && files_.Exists(Join(folder, state.SwapFileName))) ++digit;
  return Join(folder, state.SwapFileName);
}

void SwappingRunner::RunProgram(const std::string& path, const std::string& params, bool no_swap) {
  // A name the search cannot find could only fail to start: nothing runs.
  std::optional<std::string> found = FindProgram(path);
  if (!found) {
    state.RunStatus = platform::kDosFileNotFound;
    return;
  }
  const std::string& program = *found;

  std::string swap_file = ChooseSwapFileName();
  if (!no_swap && state.SwapPrepareHook && state.SwapPrepareHook(swap_file)) {
    // Once space is reserved there is no falling back to a direct run; a missing run hook gives 1,
    // the same value as kSwapNotDone. The release follows whatever the status.
    state.RunStatus = state.SwapRunHook ? state.SwapRunHook(program, params) : 1;
    if (state.SwapReleaseHook) state.SwapReleaseHook();
    return;
  }
  state.RunStatus = children_.Run(program, params);
}

}  // namespace runner

// The X command: the program lines on the screen form the list of programs
// to run. With several the user picks one with the arrow keys (the list
// wraps within the screen and never scrolls the document); one runs at once.
// The viewer hands the screen over, the program runs, and the viewer comes
// back at the same place in the document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/core/viewer.h"
#include "viewer/runner/program_line.h"
#include "viewer/runner/swapping_runner.h"

namespace runner {

struct ProgramListState {
  bool NoPauseAfterRun = false;
  bool NoSwapOption = false;
};

enum class CursorStep { Forward, Backward };

inline constexpr const char* kSelectPrompt =
    " Select program to execute with arrow keys, Press Enter or X to execute, or Esc ";
inline constexpr const char* kReturnPrompt = "Press any key to return to text viewer";

class ProgramList {
 public:
  ProgramList(viewer::Viewer& viewer, SwappingRunner& runner) : viewer_(viewer), runner_(runner) {}

  void ChooseProgram();
  // Not a cell line, and its text begins with "[X".
  bool IsProgramLine(image::LineNumber line);
  // Removes the mark from the cursor's line, steps to the next program line
  // on the screen (wrapping within it) and marks that line's whole row.
  void MoveProgramCursor(image::LineNumber& cursor, CursorStep step);
  void ExecuteProgramLine(std::string_view text);

  ProgramListState state;

 private:
  int LastTextLine() const;
  int RowOf(image::LineNumber line) const { return line - viewer_.window().FirstLine + 2; }
  void MarkRow(int row);
  void DrawSelectPrompt();
  std::uint8_t MarkAttr() const;
  std::uint8_t PromptAttr() const;
  void ShowFailure(const std::string& name, int status);
  void PauseAfterRun();

  viewer::Viewer& viewer_;
  SwappingRunner& runner_;
};

}  // namespace runner

// Questions and messages on the status row: the single-key choice with a
// default answer, yes/no, a line of text, a message that waits for Esc, and
// the output range of printing and sending to a file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "viewer/core/viewer.h"

namespace viewer {

namespace key = platform::key;

// Widest entry of a line prompt.
inline constexpr int kPromptFieldWidth = 37;
// The longest message ShowUntilEsc shows whole beside its "Press Esc".
inline constexpr std::size_t kLongestMessage = 63;

inline constexpr std::string_view kRangePrompt = " <W>hole manuscript, <S>ection only, or s<C>reen only ? (or Esc) S ";

// The output range module.
struct OutputRangeState {
  image::LineNumber OutputFirstLine = 0;
  image::LineNumber OutputLastLine = 0;
};

// While alive, a change of the screen's size draws `draw` again on the
// redrawn text view, after whatever was shown under it (the overlay that was
// in place when this one came); that one comes back afterwards.
class OverlayWhileShown {
 public:
  OverlayWhileShown(Viewer& viewer, std::function<void()> draw);
  ~OverlayWhileShown() { viewer_.hooks.RedrawOverlay = std::move(saved_); }
  OverlayWhileShown(const OverlayWhileShown&) = delete;
  OverlayWhileShown& operator=(const OverlayWhileShown&) = delete;

 private:
  Viewer& viewer_;
  std::function<void()> saved_;
};

// A prompt or message from column 1 of the status row in attr, the rest of
// the row blank in the same colour: nothing the row showed before is left
// beside it.
void WriteStatusRow(Viewer& viewer, std::string_view text, std::uint8_t attr);

class Prompts {
 public:
  explicit Prompts(Viewer& viewer) : viewer_(viewer) {}

  OutputRangeState range;

  // Writes text (which ends with the default letter and a blank) at the
  // start of the status row and waits for one of the accepted keys; letters
  // count in either case. Enter gives the default letter; Esc, when
  // accepted, gives 27.
  std::uint8_t AskChoice(std::string_view text, std::string_view accepted);
  // " prompt ? (Y/N) Y " or "... N ": Y and N set answer, Enter keeps it.
  void AskYesNo(std::string_view prompt, bool& answer);
  // A line of at most 37 characters after " " + prompt, starting from
  // defaultText; sets LastPromptKey to the key that ended it (27 for Esc,
  // and then defaultText comes back). A longer longest (a file name up to
  // the system's limit) scrolls in the 37 columns, and a character that no
  // longer fits rings the bell.
  // utf8: the text is UTF-8 (toolkit::LineEditOptions::utf8).
  std::string AskLine(std::string_view prompt, std::string_view default_text, int longest = kPromptFieldWidth,
                      bool utf8 = false);
  // "  message.  Press Esc.  " until a plain Esc; a message too long for
  // the row is fitted to it (toolkit::FitMessage).
  void ShowUntilEsc(std::string_view message);
  // For a job the printer or a file keeps waiting: shows the screen as it
  // is, then reads a waiting key; true for a plain Esc (other keys are
  // discarded).
  bool EscWhileWaiting();
  // Whole document, current section or current screen into
  // OutputFirstLine..OutputLastLine. False (LastPromptKey 27) on Esc.
  bool AskOutputRange();

  std::uint8_t& LastPromptKey() { return viewer_.state.LastPromptKey; }

 private:
  std::uint8_t WaitForChoice(std::string_view accepted, std::uint8_t default_letter);
  void BlankStatusRow();
  int StatusRow() const { return viewer_.state.ScreenRows; }

  Viewer& viewer_;
};

}  // namespace viewer

#include "viewer/runner/program_list.h"

#include <vector>

namespace runner {

namespace {

namespace key = platform::key;
namespace scan = platform::scan;
constexpr int kYellow = 14, kBlack = 0;


// The messages for a run that failed, one text per row from row 10.
std::vector<std::string> FailureRows(const std::string& name, int status) {
  if (status == platform::kDosFileNotFound) return {name + " not found.  Press any key."};
  if (status == platform::kDosNotEnoughMemory)
    return {"Not enough memory to run program.", "Consider increasing the availability of",
            "either EMS memory or disk space on current drive.", "Press any key."};
  return {"Cannot execute " + name + "   Press any key."};
}

}  // namespace

int ProgramList::LastTextLine() const { return viewer_.window().FirstLine + viewer_.state.ScreenRows - 3; }

std::uint8_t ProgramList::MarkAttr() const { return viewer_.toolkit().IsColourScreen() ? 0x30 : 0x70; }

std::uint8_t ProgramList::PromptAttr() const { return viewer_.toolkit().IsColourScreen() ? 0x4E : 0x70; }

bool ProgramList::IsProgramLine(image::LineNumber line) {
  const image::LineText read = viewer_.GetLineText(line, true);
  return !read.cell_line && BeginsAsProgramLine(read.text);
}

void ProgramList::MarkRow(int row) {
  toolkit::Toolkit& tk = viewer_.toolkit();
  for (int column = 1; column <= platform::kColumns; ++column)
    tk.PutString(column, row, MarkAttr(), std::string(1, static_cast<char>(tk.ReadScreenChar(column, row))));
}

void ProgramList::MoveProgramCursor(image::LineNumber& cursor, CursorStep step) {
  const int first = viewer_.window().FirstLine;
  const int last = LastTextLine();
  int line = static_cast<int>(cursor);
  if (line >= first && line <= last) viewer_.DrawLine(cursor, RowOf(cursor));
  // At most one round of the screen: a screen without program lines leaves
  // the cursor where the round ends.
  for (int steps = 0; steps <= last - first + 1; ++steps) {
    if (step == CursorStep::Forward) line = line >= last ? first : line + 1;
    else line = line <= first ? last : line - 1;
    if (IsProgramLine(static_cast<image::LineNumber>(line))) break;
  }
  cursor = static_cast<image::LineNumber>(line);
  MarkRow(RowOf(cursor));
}

void ProgramList::DrawSelectPrompt() { viewer_.toolkit().PutString(1, viewer_.state.ScreenRows, PromptAttr(), kSelectPrompt); }

void ProgramList::ChooseProgram() {
  const int first = viewer_.window().FirstLine;
  int count = 0;
  image::LineNumber cursor = 0;
  for (int line = first; line <= LastTextLine() && line <= static_cast<int>(viewer_.LineCount()); ++line) {
    if (!IsProgramLine(static_cast<image::LineNumber>(line))) continue;
    if (count++ == 0) cursor = static_cast<image::LineNumber>(line);
  }

  bool chosen = count == 1;
  if (count > 1) {
    DrawSelectPrompt();
    cursor = static_cast<image::LineNumber>(first - 1);
    MoveProgramCursor(cursor, CursorStep::Forward);
    viewer_.hooks.RedrawOverlay = [&] {
      DrawSelectPrompt();
      if (cursor >= viewer_.window().FirstLine && static_cast<int>(cursor) <= LastTextLine()) MarkRow(RowOf(cursor));
    };
    toolkit::Toolkit& tk = viewer_.toolkit();
    for (;;) {
      // Only a plain key is a letter to upper-case: an extended key's scan
      // code stays as it is (Alt-F1 is 68h, not Up).
      std::uint8_t key = tk.GetKey();
      if (tk.key_reader.ExtendedKey) {
        if (key == scan::kUp || key == scan::kLeft) MoveProgramCursor(cursor, CursorStep::Backward);
        if (key == scan::kDown || key == scan::kRight) MoveProgramCursor(cursor, CursorStep::Forward);
      } else if (key == key::kEnter || key::Upper(key) == 'X') {
        chosen = true;
        break;
      } else if (key == key::kEsc) {
        break;
      }
    }
    viewer_.hooks.RedrawOverlay = nullptr;
  }

  if (chosen) ExecuteProgramLine(viewer_.GetLineText(cursor, true).text);
  viewer_.status().DrawStatusRows();
  viewer_.RedrawWindow();
}

// The terminal is handed back for the whole run: "Executing NAME", the
// program's output and the pause line all appear on its normal screen,
// where the user reads them; the viewer's own screen comes back after the
// key. The cells are written as well, so they always show the same.
void ProgramList::ExecuteProgramLine(std::string_view text) {
  ProgramLine line = ParseProgramLine(text);
  state.NoPauseAfterRun = line.NoPauseAfterRun;
  state.NoSwapOption = line.NoSwapOption;
  platform::Platform& platform = viewer_.platform();

  viewer_.LeaveViewer();
  platform.Suspend();
  const std::string executing = "Executing " + line.ProgramName + "\r\n";
  platform.console.Write(executing);
  platform.WriteHandedBack(executing);
  // A marker without its ":" or "]" names no program: the empty name is
  // reported as not found.
  runner_.RunProgram(line.ProgramName, line.ParameterText, line.NoSwapOption);

  if (int status = runner_.RunStatus(); status != 0) {
    platform.Resume();
    ShowFailure(line.ProgramName, status);
    return;
  }
  viewer_.toolkit().cursor().HideCursor();
  if (!state.NoPauseAfterRun) PauseAfterRun();
  platform.Resume();
  viewer_.SetUpScreen();
}

void ProgramList::ShowFailure(const std::string& name, int status) {
  auto draw = [this, name, status] {
    toolkit::Toolkit& tk = viewer_.toolkit();
    tk.FillRect(1, 1, platform::kColumns, viewer_.state.ScreenRows, 7, 0, ' ');
    int row = 10;
    for (const std::string& text : FailureRows(name, status)) tk.PutCentred(1, platform::kColumns, row++, kYellow, kBlack, text);
  };
  viewer_.SetUpScreen();
  draw();
  viewer_.hooks.RedrawOverlay = draw;
  viewer_.toolkit().GetKey();
  viewer_.hooks.RedrawOverlay = nullptr;
}

// The pause line goes below the program's output, on a line of its own,
// centred in the 80 columns as on the viewer's last row.
void ProgramList::PauseAfterRun() {
  platform::Platform& platform = viewer_.platform();
  const std::uint8_t attr = toolkit::MakeAttr(kYellow, kBlack);
  viewer_.status().CentreAt(1, platform::kColumns, viewer_.state.ScreenRows, attr, kReturnPrompt);
  const std::size_t indent = (platform::kColumns - std::string_view(kReturnPrompt).size()) / 2;
  // Keys typed before the prompt shows are dropped, keys typed after it kept.
  platform.BeginKeyHandedBack();
  platform.WriteHandedBack("\r\n" + std::string(indent, ' '));
  platform.WriteHandedBack(kReturnPrompt, attr);
  platform.WaitKeyHandedBack();
  platform.WriteHandedBack("\r\n");
}

}  // namespace runner

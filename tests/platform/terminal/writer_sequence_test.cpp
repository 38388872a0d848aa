// Long random sequences of frames through the terminal writer: cell edits,
// scroll hints (right, wrong and missing), invalidations, cursor changes,
// display mode switches and resizes, each frame presented into a terminal
// emulator and compared cell for cell; the bytes the writer counts must be
// those it sent, and never fewer than the limit it counts for them. Its
// knowledge of what the terminal shows carries from frame to frame, which
// is where such writers go wrong.
//
// The terminals are read from terminfo as the real back end reads them:
// xterm and entries that each lack a feature (compiled into a temporary
// folder). The emulator erases in the current background colour; for an
// entry without that, the stream is changed so that every erase uses the
// default colours, as such a terminal would (WithoutBackgroundErase).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "platform/scripted.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/writer.h"
#include "platform/unicode.h"
#include "tests/support/test_terminfo.h"
#include "tests/support/vterm_model.h"

// Last: term.h defines the long capability names as macros.
#include <curses.h>
#include <term.h>
#undef columns
#undef lines
#undef cursor_visible

namespace platform {
namespace {

using Terminal = testsupport::TerminalKind;

struct Size {
  int columns, rows;
};

std::string CaseName(const Terminal& t, Size size, unsigned seed) {
  return std::string(t.name) + " " + std::to_string(size.columns) + "x" + std::to_string(size.rows) + " seed " +
         std::to_string(seed);
}

// The screen, the emulator and the writer of one run, and the random edits.
class FrameRun {
 public:
  // `unicode`: text rows and edits hold Unicode text too (wide characters,
  // combining marks, joiners), and edits cut wide characters in half.
  FrameRun(const TerminalCaps& caps, const Terminal& terminal, Size size, unsigned seed, bool unicode = false)
      : unicode_(unicode),
        terminal_(terminal),
        random_(seed),
        screen_(size.rows),
        vt_(size.columns, size.rows),
        writer_(caps),
        uncounted_(caps),
        columns_(size.columns),
        rows_(size.rows) {
    mode_.monochrome = !terminal.colour;
    writer_.CountLimits(true);
  }

  // One random change, presented; "" when the terminal shows the cells.
  std::string Step() {
    std::string what = Change();
    screen_.MendWideCharacters();  // as every back end does before presenting
    std::string out, uncounted;
    writer_.Present(screen_, mode_, columns_, rows_, out);
    uncounted_.Present(screen_, mode_, columns_, rows_, uncounted);
    vt_.Feed(terminal_.bce ? out : WithoutBackgroundErase(out, pen_));
    std::string diff = CompareWithScreen(vt_, screen_, mode_);
    // Counting the limit tries every plan in full; without it the writer
    // leaves out the plans that cannot send less, and must send the same.
    if (diff.empty() && uncounted != out) diff = "without the limit counted the writer sends other bytes";
    if (what == "nothing" && presented_ && !out.empty()) diff = "bytes sent for an unchanged frame";
    const FrameCounters& frame = writer_.LastFrame();
    if (diff.empty() && (frame.bytes != out.size() || frame.limit > frame.bytes))
      diff = std::to_string(frame.bytes) + " bytes counted, " + std::to_string(out.size()) +
             " sent, against a limit of " + std::to_string(frame.limit);
    if (what == "notice not shown") diff = "the notice is not on the terminal's first row";
    if (diff.empty() && screen_.CursorVisible()) {
      int column = std::clamp(screen_.CursorColumn(), 1, kColumns),
          row = std::clamp(screen_.CursorRow(), 1, screen_.Rows());
      if (vt_.cursor_column != column || vt_.cursor_row != row || !vt_.cursor_visible)
        diff = "cursor at " + std::to_string(vt_.cursor_column) + "," + std::to_string(vt_.cursor_row) + ", want " +
               std::to_string(column) + "," + std::to_string(row);
    }
    if (diff.empty() && !screen_.CursorVisible() && vt_.cursor_visible) diff = "cursor shown";
    presented_ = true;
    return diff.empty() ? "" : "after " + what + ":\n" + diff;
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(int percent) { return Pick(1, 100) <= percent; }

  // Mostly the attributes screens use, now and then any byte.
  std::uint8_t Attr() {
    static constexpr std::uint8_t k_common[] = {0x07, 0x1F, 0x17, 0x70, 0x4E, 0x0F, 0x01,
                                                0x00, 0x87, 0x9F, 0x30, 0x08, 0x71};
    return Chance(85) ? k_common[Pick(0, std::size(k_common) - 1)] : static_cast<std::uint8_t>(Pick(0, 255));
  }
  std::uint8_t Char() {
    if (Chance(20)) return static_cast<std::uint8_t>(Pick(0, 255));
    if (Chance(15)) return Chance(50) ? 0x00 : 0xFF;  // blanks of another code
    return static_cast<std::uint8_t>(Pick('a', 'z'));
  }

  // A cluster of Unicode text at a cell; the cells it takes.
  int Text(int column, int row, std::uint8_t attr) {
    static constexpr const char* k_clusters[] = {
        "α", "Ж", "日", "本", "😀", "e\u0301", "👨\u200D", "🇯", "ａ", "한", "\u00A0\u0301", "ё\u0301\u0308", "\u2764"};
    std::string_view cluster = k_clusters[Pick(0, std::size(k_clusters) - 1)];
    return screen_.PutText(column, row, cluster, unicode::TextWidth(cluster), attr);
  }

  // A row as a text window shows it: words from a margin, blanks after.
  void TextRow(int row, std::uint8_t attr) {
    int margin = Pick(0, 6), length = Pick(0, kColumns);
    for (int column = 1; column <= kColumns; ++column) {
      bool text = column > margin && column <= margin + length && Chance(85);
      if (text && unicode_ && Chance(40)) {
        column += Text(column, row, attr) - 1;
        continue;
      }
      screen_.At(column, row) = Cell{text ? Char() : static_cast<std::uint8_t>(' '), attr};
    }
    if (Chance(20)) screen_.At(Pick(1, kColumns), row).attr = Attr();  // a highlight
  }

  std::string Change() {
    const int rows = screen_.Rows();
    switch (Pick(0, 12)) {
      case 0: {  // a few cells anywhere
        for (int n = Pick(1, 12); n > 0; --n) {
          if (unicode_ && Chance(50)) Text(Pick(1, kColumns), Pick(1, rows), Attr());
          else screen_.At(Pick(1, kColumns), Pick(1, rows)) = Cell{Char(), Attr()};
        }
        return "cell edits";
      }
      case 1: {  // a run of one cell, often blank
        Cell cell{Chance(60) ? static_cast<std::uint8_t>(' ') : Char(), Attr()};
        int row = Pick(1, rows), first = Pick(1, kColumns), last = Chance(40) ? kColumns : Pick(first, kColumns);
        for (int column = first; column <= last; ++column) screen_.At(column, row) = cell;
        return "a run in row " + std::to_string(row);
      }
      case 2:
      case 3: {  // rows of text in one colour
        std::uint8_t attr = Attr();
        for (int n = Pick(1, 4), row = Pick(1, rows); n > 0 && row <= rows; --n, ++row) TextRow(row, attr);
        return "text rows";
      }
      case 4:
      case 5:
      case 6: return Scroll(rows);
      case 7: {  // the whole screen anew: a page with a status row
        std::uint8_t attr = Attr();
        for (int row = 1; row < rows; ++row) TextRow(row, attr);
        TextRow(rows, Attr());
        return "new page";
      }
      case 8: {
        if (Chance(50)) {
          screen_.SetCursorPosition(Pick(0, kColumns + 1), Pick(0, rows + 1));
        } else {
          static constexpr std::pair<int, int> k_shapes[] = {{6, 7}, {0, 7}, {14, 0}, {8, 2}, {0, 13}};
          auto [top, bottom] = k_shapes[Pick(0, std::size(k_shapes) - 1)];
          screen_.SetCursorShape(top, bottom);
        }
        return "cursor";
      }
      case 9: {
        if (terminal_.colour && Chance(50)) mode_.monochrome = !mode_.monochrome;
        else mode_.bit7 = mode_.bit7 == Bit7::Blink ? Bit7::BrightBackground : Bit7::Blink;
        return "mode switch";
      }
      case 10: {  // the terminal's content lost to another program, which left a scrolling region
        writer_.Invalidate();
        uncounted_.Invalidate();
        vt_.Feed("\x1b[" + std::to_string(Pick(1, rows)) + "Hgarbage\x1b[41m more\x1b[K\x1b[3;" +
                 std::to_string(Pick(4, rows)) + "r");
        return "invalidation";
      }
      case 11: {  // a notice on the cleared terminal (too small for a while), then the screen again
        if (!Chance(20)) return "nothing";
        std::string notice;
        writer_.Notice("Please make the terminal at least 80 x 25.", columns_, rows_, notice);
        std::string ignored;
        uncounted_.Notice("Please make the terminal at least 80 x 25.", columns_, rows_, ignored);
        vt_.Feed(terminal_.bce ? notice : WithoutBackgroundErase(notice, pen_));
        if (vt_.RowText(1).rfind("Please make", 0) != 0) return "notice not shown";
        return "notice";
      }
      default: {
        if (!Chance(25)) return "nothing";
        static constexpr Size k_sizes[] = {{80, 25}, {200, 60}, {81, 30}, {120, 25}};
        Size size = k_sizes[Pick(0, std::size(k_sizes) - 1)];
        columns_ = size.columns;
        rows_ = size.rows;
        screen_.ResizeTo(size.rows);
        vt_.Resize(size.columns, size.rows);
        writer_.Invalidate();
        uncounted_.Invalidate();
        return "resize to " + std::to_string(size.columns) + "x" + std::to_string(size.rows);
      }
    }
  }

  // Rows move as a window scrolls or turns a page, the new ones filled;
  // the hint is wrong now and then, or missing.
  std::string Scroll(int rows) {
    int top = Chance(60) ? 2 : Pick(1, rows), bottom = Chance(60) ? rows - 1 : Pick(top, rows);
    int lines = (Chance(80) ? Pick(1, 3) : Pick(1, std::max(bottom - top, 1))) * (Chance(50) ? 1 : -1);
    std::uint8_t attr = Chance(70) ? 0x17 : Attr();
    for (int n = Chance(30) ? Pick(2, 4) : 1; n > 0; --n) {
      ScriptedScreen before(rows);
      for (int i = 0; i < before.CellCount(); ++i) before.Linear(i) = screen_.Linear(i);
      for (int row = top; row <= bottom; ++row) {
        int from = row - lines;
        if (from >= top && from <= bottom) {
          for (int column = 1; column <= kColumns; ++column) screen_.At(column, row) = before.At(column, from);
        } else {
          TextRow(row, attr);
        }
      }
      if (Chance(85)) {
        writer_.NoteScroll(top, bottom, lines);
        uncounted_.NoteScroll(top, bottom, lines);
      } else if (Chance(50)) {
        const int wrong_top = Pick(0, rows + 1), wrong_bottom = Pick(0, rows + 1), wrong_lines = Pick(-3, 3);
        writer_.NoteScroll(wrong_top, wrong_bottom, wrong_lines);
        uncounted_.NoteScroll(wrong_top, wrong_bottom, wrong_lines);
      }
    }
    return "scroll " + std::to_string(top) + ".." + std::to_string(bottom) + " by " + std::to_string(lines);
  }

  bool unicode_;
  const Terminal& terminal_;
  std::mt19937 random_;
  ScriptedScreen screen_;
  VtermModel vt_;
  TerminalWriter writer_;
  TerminalWriter uncounted_;  // the same frames, its limit not counted
  DisplayMode mode_;
  int columns_, rows_;
  bool presented_ = false;
  std::string pen_ = "\x1b[0m";  // the last SGR the terminal took
};

using TerminalWriterSequence = testsupport::OnTestTerminals;

TEST_P(TerminalWriterSequence, EveryFrameShowsTheCells) {
  const Terminal& terminal = GetParam();
  std::string error;
  std::optional<TerminfoEntry> entry = LoadEntry(terminal.name, error);
  ASSERT_TRUE(entry) << terminal.name << ": " << error;
  ASSERT_EQ(entry->colours >= 8, terminal.colour);
  for (Size size : {Size{80, 25}, Size{200, 60}}) {
    for (unsigned seed = 1; seed <= 9; ++seed) {
      const bool unicode = seed > 6;
      FrameRun run(entry->caps, terminal, size, seed, unicode);
      for (int step = 1; step <= 400; ++step) {
        std::string failure = run.Step();
        ASSERT_EQ(failure, "") << CaseName(terminal, size, seed) << (unicode ? " unicode" : "") << " step " << step;
      }
    }
  }
  del_curterm(cur_term);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalWriterSequence, ::testing::ValuesIn(testsupport::kTerminalKinds),
                         testsupport::TerminalTestName);

}  // namespace
}  // namespace platform

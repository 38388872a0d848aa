// A prompt whose caller names the row it belongs on follows a change of the
// screen's size while it is edited.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scripted.h"
#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

namespace key = platform::key;
namespace scan = platform::scan;
using platform::KeyEvent;

KeyEvent C(char c) { return KeyEvent::Char(static_cast<std::uint8_t>(c)); }
const KeyEvent kEnter = KeyEvent::Char(key::kEnter), kLeft = KeyEvent::Ext(scan::kLeft), kEnd = KeyEvent::Ext(scan::kEnd);

constexpr std::string_view kPrompt = " Find: ";
constexpr int kWidth = 10;
// 7 prompt columns and 10 field columns, 17 in all; the field therefore starts at column 8.
constexpr int kShown = static_cast<int>(kPrompt.size()) + kWidth;

std::string Cells(const platform::Screen& screen, int row) { return platform::RowBytes(screen, row).substr(0, kShown); }

std::string Attrs(const platform::Screen& screen, int row) {
  std::string attrs;
  for (int x = 1; x <= kShown; ++x) attrs += static_cast<char>(screen.At(x, row).attr);
  return attrs;
}

// What the screen showed while the edit was still open, copied because the final rewrite changes
// the cells and attributes.
struct Seen {
  std::string cells, attrs;
  int column = 0, row = 0;
};

// The queue runs in order: the first keys, the resizes, a snapshot, then the remaining keys. The
// redraw on a resize wipes the prompt, so the edit has to draw it again on the new row with text
// and cursor intact. In the second case x replaces "ab", y follows and Left puts the cursor on y,
// column 8 + 1 = 9; z is then inserted there and gives "xzy".
TEST(PromptLine, FollowsTheRowItIsGivenAfterAResize) {
  struct Case {
    const char* name;
    std::vector<KeyEvent> before;
    std::vector<int> sizes;  // the screen's row counts, one resize each
    std::vector<KeyEvent> after;
    std::string shown;       // the prompt and field just after the last resize
    int column;              // the cursor then
    std::string answer;
  } cases[] = {
      {"grow, cursor after the text", {kEnd, C('c')}, {30}, {C('d'), kEnter}, " Find: abc       ", 11, "abcd"},
      {"shrink, cursor inside the text", {C('x'), C('y'), kLeft}, {20}, {C('z'), kEnter}, " Find: xy        ", 9, "xzy"},
      {"grow then shrink, untouched default", {}, {30, 20}, {kEnd, C('!'), kEnter}, " Find: ab        ", 10, "ab!"},
  };
  const std::string prompt_then_field = std::string(kPrompt.size(), '\x3F') + std::string(kWidth, '\x1F');
  for (const Case& c : cases) {
    platform::ScriptedPlatform p(25, 3);
    Toolkit tk(p);
    // The program's own redraw: a cleared screen in another attribute.
    p.on_resize = [&p] {
      p.console.SetAttr(0x07);
      p.console.ClrScr();
    };
    p.console.SetAttr(0xBE);
    for (const KeyEvent& key : c.before) p.scripted_keyboard.Push(key);
    // The action runs later, inside PromptLine, when the loop variable is gone, so rows is
    // captured by value.
    for (int rows : c.sizes) p.scripted_keyboard.PushAction([&p, rows] { p.scripted_screen.ResizeTo(rows); });
    Seen seen;
    p.scripted_keyboard.PushAction([&] {
      // Read when the action runs, after the resizes, so this is the new last row.
      const int row = p.screen.Rows();
      seen = {Cells(p.screen, row), Attrs(p.screen, row), p.screen.CursorColumn(), p.screen.CursorRow()};
    });
    for (const KeyEvent& key : c.after) p.scripted_keyboard.Push(key);

    std::string answer = "ab";
    std::uint8_t last_key = 0;
    // The callback names the row the prompt belongs on, here the last one, and is asked for the
    // current size instead of keeping the 25 passed below.
    const LineFollow follow{[&p] { return p.screen.Rows(); }, {}};
    tk.PromptLine(1, 25, kWidth, kPrompt, answer, last_key, follow);

    const int last = c.sizes.back();
    EXPECT_EQ(seen.cells, c.shown) << c.name << "\n" << platform::DescribeScreen(p.screen);
    EXPECT_EQ(seen.attrs, prompt_then_field) << c.name;
    EXPECT_EQ(seen.column, c.column) << c.name;
    EXPECT_EQ(seen.row, last) << c.name;
    EXPECT_EQ(answer, c.answer) << c.name;
    EXPECT_EQ(last_key, key::kEnter) << c.name;
    std::string written = std::string(kPrompt) + c.answer;
    written.resize(kShown, ' ');
    EXPECT_EQ(Cells(p.screen, last), written) << c.name << ": the final rewrite";
    // The redraw switched the console to 07h during the edit, yet the final rewrite must use the
    // attribute from before the call.
    EXPECT_EQ(Attrs(p.screen, last), std::string(kShown, '\xBE')) << c.name;
    // Only a screen that ended up taller than 25 rows still has the old row below or above which
    // something could be left; after a shrink to 20 it does not exist.
    if (last > 25) {
      EXPECT_EQ(Cells(p.screen, 25), std::string(kShown, ' ')) << c.name << ": the old row";
    }
    EXPECT_EQ(p.console.Attr(), 0xBE) << c.name;

    // After the edit the program's own resize handling is left alone again.
    p.on_resize();
    // A redraw hook left over from the edit would put the prompt back on this row.
    EXPECT_EQ(Cells(p.screen, last), std::string(kShown, ' ')) << c.name;
  }
}

}  // namespace
}  // namespace toolkit

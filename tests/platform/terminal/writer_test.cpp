// The writer's bytes, fed into a terminal emulator, must show exactly the
// cells; and it must send little for small changes.
#include "platform/terminal/writer.h"

#include <gtest/gtest.h>

#include <tuple>

#include "platform/scripted.h"
#include "platform/unicode.h"
#include "tests/platform/terminal/probe_pattern.h"
#include "tests/support/vterm_model.h"

namespace platform {
namespace {

struct Fixture {
  explicit Fixture(int rows = 25, int columns = 80) : screen(rows), vt(columns, rows), columns(columns) {}
  std::size_t Present(DisplayMode mode) {
    std::string out;
    writer.Present(screen, mode, columns, screen.Rows(), out);
    vt.Feed(out);
    return out.size();
  }
  ScriptedScreen screen;
  VtermModel vt;
  TerminalWriter writer{TerminalCaps::Ansi()};
  int columns;
};

const DisplayMode kModes[] = {
    {false, Bit7::Blink}, {false, Bit7::BrightBackground}, {true, Bit7::Blink}, {true, Bit7::BrightBackground}};

TEST(TerminalWriter, ShowsAllCharactersAndAttributesInEveryMode) {
  for (DisplayMode mode : kModes) {
    Fixture f(25, 100);  // wider than 80: the rest stays blank
    for (int seed : {0, 1, 128}) {
      FillPattern(f.screen, seed);
      f.Present(mode);
      ASSERT_EQ(CompareWithScreen(f.vt, f.screen, mode), "")
          << "mono " << mode.monochrome << " bright " << (mode.bit7 == Bit7::BrightBackground) << " seed " << seed;
    }
  }
}

// A program that uses the whole width of a 132-column terminal: every cell
// reaches it, after a full redraw, a scroll of the rows and one change in
// the last columns, in every mode.
TEST(TerminalWriter, ShowsCellsAcrossTheWholeWidth) {
  constexpr int kWide = 132;
  for (DisplayMode mode : kModes) {
    Fixture f(25, kWide);
    f.screen.SetDisplayWidth(kWide);
    f.screen.UseWholeWidth(true);
    ASSERT_EQ(f.screen.Columns(), kWide);
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= kWide; ++column)
        f.screen.At(column, row) = PatternCell((row - 1) * kWide + column - 1, 5);
    f.Present(mode);
    ASSERT_EQ(CompareWithScreen(f.vt, f.screen, mode), "") << "full redraw, mono " << mode.monochrome;
    for (int row = 2; row < 24; ++row)
      for (int column = 1; column <= kWide; ++column) f.screen.At(column, row) = f.screen.At(column, row + 1);
    for (int column = 1; column <= kWide; ++column) f.screen.At(column, 24) = PatternCell(column * 7, 9);
    f.screen.NoteScroll(2, 24, -1);
    f.Present(mode);
    ASSERT_EQ(CompareWithScreen(f.vt, f.screen, mode), "") << "scrolled, mono " << mode.monochrome;
    f.screen.At(kWide - 1, 10) = Cell{'Z', 0x4E, 0};
    EXPECT_LT(f.Present(mode), 40u);
    ASSERT_EQ(CompareWithScreen(f.vt, f.screen, mode), "") << "one cell, mono " << mode.monochrome;
  }
}

// The 80 columns keep their cells when the whole width is taken, and the
// video buffer's addresses still run 80 cells a row.
TEST(Screen, WholeWidthKeepsTheEightyColumnsAndTheirAddresses) {
  ScriptedScreen screen(25);
  screen.At(80, 2) = Cell{'A', 0x1F, 0};
  screen.SetDisplayWidth(120);
  EXPECT_EQ(screen.Columns(), kColumns) << "only a program that asks gets the width";
  screen.UseWholeWidth(true);
  EXPECT_TRUE(screen.TakeResize());
  EXPECT_EQ(screen.Columns(), 120);
  EXPECT_EQ(screen.At(80, 2), (Cell{'A', 0x1F, 0}));
  EXPECT_EQ(&screen.Linear(kColumns + 79), &screen.At(80, 2));
  EXPECT_EQ(screen.CellCount(), kColumns * 25);
  screen.At(120, 25) = Cell{'B', 0x07, 0};
  screen.SetDisplayWidth(100);
  EXPECT_EQ(screen.Columns(), 100);
  EXPECT_EQ(screen.At(80, 2), (Cell{'A', 0x1F, 0}));
  screen.UseWholeWidth(false);
  EXPECT_EQ(screen.Columns(), kColumns);
  EXPECT_EQ(screen.At(80, 2), (Cell{'A', 0x1F, 0}));
}

// Bold, italic (underlined where the terminal has no italic) and underline
// reach the terminal as SGR 1, 3 and 4, in every mode, and go again when
// the cells are plain once more.
TEST(TerminalWriter, ShowsTextStylesAndTakesThemAway) {
  namespace ts = text_style;
  struct Word {
    const char* text;
    std::uint8_t style;
  };
  const Word words[] = {{"bold", ts::kBold},
                        {"italic", ts::kItalic},
                        {"under", ts::kUnderline},
                        {"plain", 0},
                        {"both", ts::kBold | ts::kItalic},
                        {"   ", ts::kUnderline},
                        {"all", ts::kAll},
                        {"end", 0}};
  for (bool italic : {true, false}) {
    for (DisplayMode mode : kModes) {
      Fixture f;
      TerminalCaps caps = TerminalCaps::Ansi();
      caps.italic = italic;
      TerminalWriter writer(caps);
      auto present = [&] {
        std::string out;
        writer.Present(f.screen, mode, 80, 25, out);
        f.vt.Feed(out);
        return out;
      };
      FillPattern(f.screen, 2);
      present();
      for (int row : {3, 12}) {
        int column = 1;
        for (const Word& w : words)
          for (const char* c = w.text; *c; ++c)
            f.screen.At(column++, row) = Cell{static_cast<std::uint8_t>(*c), 0x1E, w.style};
      }
      const std::string styled = present();
      const std::string where =
          std::string(italic ? "italic" : "no italic") + " mono " + std::to_string(mode.monochrome);
      EXPECT_EQ(CompareWithScreen(f.vt, f.screen, mode, italic), "") << where;
      EXPECT_NE(styled.find("\x1b[1m"), std::string::npos) << where;
      EXPECT_NE(styled.find("\x1b[4m"), std::string::npos) << where;
      EXPECT_EQ(styled.find("\x1b[3m") != std::string::npos, italic) << where;
      EXPECT_EQ(styled.find("\x1b[1;3m") != std::string::npos, italic) << where;
      EXPECT_TRUE(f.vt.At(1, 3).bold && !f.vt.At(1, 3).italic) << where;
      EXPECT_EQ(f.vt.At(5, 3).italic, italic) << where;
      EXPECT_EQ(f.vt.At(5, 3).underline, !italic) << where;
      EXPECT_TRUE(f.vt.At(25, 12).underline && f.vt.At(25, 12).ch == U' ') << "an underlined blank " << where;
      // The same cells plain: nothing of the styles is left.
      for (int row : {3, 12})
        for (int column = 1; column <= 40; ++column) f.screen.At(column, row).style = 0;
      present();
      EXPECT_EQ(CompareWithScreen(f.vt, f.screen, mode, italic), "") << where;
      EXPECT_FALSE(f.vt.At(1, 3).bold && !mode.monochrome) << where;
      EXPECT_FALSE(f.vt.At(25, 12).underline) << where;
    }
  }
}

TEST(TerminalWriter, SwitchingBit7RedrawsWhatItMeans) {
  Fixture f;
  FillPattern(f.screen, 3);
  f.Present(kModes[0]);
  f.Present(kModes[1]);
  EXPECT_EQ(CompareWithScreen(f.vt, f.screen, kModes[1]), "");
}

TEST(TerminalWriter, SendsOnlyChangedCells) {
  Fixture f;
  FillPattern(f.screen, 0);
  std::size_t full = f.Present(kModes[1]);
  EXPECT_EQ(f.Present(kModes[1]), 0u) << "nothing changed";
  f.screen.At(40, 12) = Cell{'Q', 0x4E};
  std::size_t one = f.Present(kModes[1]);
  EXPECT_LT(one, 32u);
  EXPECT_GT(full, 20 * one);
  EXPECT_EQ(CompareWithScreen(f.vt, f.screen, kModes[1]), "");
}

TEST(TerminalWriter, ScrollHintUsesTheTerminalsScrolling) {
  struct Case {
    int top, bottom, lines;
  };
  for (Case c : {Case{2, 24, -1}, Case{2, 24, 1}, Case{5, 20, -3}, Case{1, 25, 2}}) {
    Fixture f;
    FillPattern(f.screen, 0);
    std::size_t full = f.Present(kModes[0]);
    // Move the rows as a scrolling window would, then fill the new ones.
    ScriptedScreen before(25);
    for (int i = 0; i < before.CellCount(); ++i) before.Linear(i) = f.screen.Linear(i);
    for (int row = c.top; row <= c.bottom; ++row) {
      int from = row - c.lines;
      for (int column = 1; column <= kColumns; ++column) {
        f.screen.At(column, row) = from >= c.top && from <= c.bottom ? before.At(column, from)
                                                                     : Cell{static_cast<std::uint8_t>('a' + row), 0x1F};
      }
    }
    f.writer.NoteScroll(c.top, c.bottom, c.lines);
    std::size_t scrolled = f.Present(kModes[0]);
    EXPECT_LT(scrolled * 3, full) << c.top << ".." << c.bottom << " by " << c.lines;
    EXPECT_EQ(CompareWithScreen(f.vt, f.screen, kModes[0]), "") << c.top << ".." << c.bottom << " by " << c.lines;
  }
}

// A text window between two status rows: row `row` of the window shows line
// `line`, a few words and blanks after them.
void WindowRow(ScriptedScreen& screen, int row, int line) {
  const std::string text = std::string(static_cast<std::size_t>(10 + line % 37), static_cast<char>('a' + line % 26)) +
                           " " + std::to_string(line);
  for (int column = 1; column <= kColumns; ++column) {
    const std::size_t at = static_cast<std::size_t>(column - 1);
    screen.At(column, row) =
        Cell{at < text.size() ? static_cast<std::uint8_t>(text[at]) : static_cast<std::uint8_t>(' '), 0x1F};
  }
}
void Window(ScriptedScreen& screen, int first_line) {
  for (int column = 1; column <= kColumns; ++column) {
    screen.At(column, 1) = Cell{'T', 0x30};
    screen.At(column, 25) = Cell{static_cast<std::uint8_t>('0' + first_line % 10), 0x30};
  }
  for (int row = 2; row <= 24; ++row) WindowRow(screen, row, first_line + row - 2);
}

// Without a hint, a new page that keeps some of the rows moved is drawn
// after one scroll of the text window that brings them into place, and a
// page of new text after one scroll that blanks the window.
TEST(TerminalWriter, UnhintedPageTurnsScrollTheWindow) {
  struct Case {
    int from_line, to_line;
    const char* scroll;
  } cases[] = {{1, 23, "\x1b[22S"}, {23, 1, "\x1b[22T"}, {1, 400, "\x1b[23S"}};
  for (const Case& c : cases) {
    Fixture f, fresh;
    Window(f.screen, c.from_line);
    f.Present(kModes[0]);
    Window(f.screen, c.to_line);
    Window(fresh.screen, c.to_line);
    std::string out;
    f.writer.Present(f.screen, kModes[0], 80, 25, out);
    f.vt.Feed(out);
    EXPECT_NE(out.find(c.scroll), std::string::npos) << c.to_line << ": " << out;
    EXPECT_LT(out.size(), fresh.Present(kModes[0])) << c.to_line << ": less than drawing the page on a cleared screen";
    EXPECT_EQ(CompareWithScreen(f.vt, f.screen, kModes[0]), "") << c.to_line;
  }
}

// A blank shows its background alone: blanks that differ only in their
// foreground are not sent again, except under a visible cursor, which
// some terminals draw in its cell's foreground.
TEST(TerminalWriter, BlanksThatDifferOnlyInForegroundAreNotSentAgain) {
  Fixture f;
  Window(f.screen, 1);
  f.screen.SetCursorShape(14, 0);
  f.Present(kModes[0]);
  for (int column = 60; column <= 70; ++column) f.screen.At(column, 10).attr = 0x1E;
  EXPECT_EQ(f.Present(kModes[0]), 0u);
  f.screen.SetCursorShape(6, 7);
  f.screen.SetCursorPosition(65, 10);
  f.Present(kModes[0]);
  EXPECT_EQ(f.vt.At(65, 10).fg, 11) << "the cell under the cursor in its own colours";
  EXPECT_EQ(CompareWithScreen(f.vt, f.screen, kModes[0]), "");
  f.screen.At(1, 10).attr = 0x1E;  // a letter's colour is seen
  EXPECT_GT(f.Present(kModes[0]), 0u);
  EXPECT_EQ(CompareWithScreen(f.vt, f.screen, kModes[0]), "");
}

// A window blanked before its new text is drawn is blanked in the pen of
// the text drawn first, when that erases the same, so that no colour
// change follows the erase.
TEST(TerminalWriter, ABlankedWindowTakesThePenOfItsFirstText) {
  Fixture f;
  Window(f.screen, 1);
  f.Present(kModes[0]);
  Window(f.screen, 400);
  for (int column = 1; column <= kColumns; ++column) f.screen.At(column, 2).attr = 0x1E;
  std::string out;
  f.writer.Present(f.screen, kModes[0], 80, 25, out);
  f.vt.Feed(out);
  EXPECT_NE(out.find("\x1b[93;44m\x1b[23S"), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b[97;44m\x1b[23S"), std::string::npos) << out;
  EXPECT_EQ(CompareWithScreen(f.vt, f.screen, kModes[0]), "");
}

TEST(TerminalWriter, WrongHintStillEndsCorrect) {
  Fixture f;
  FillPattern(f.screen, 0);
  f.Present(kModes[0]);
  FillPattern(f.screen, 9);
  f.writer.NoteScroll(3, 10, -2);  // says rows moved, but they did not
  f.writer.NoteScroll(0, 99, 1);  // outside the screen: ignored
  f.Present(kModes[0]);
  EXPECT_EQ(CompareWithScreen(f.vt, f.screen, kModes[0]), "");
}

TEST(TerminalWriter, CursorHiddenForShape14_0AndPlacedOtherwise) {
  Fixture f;
  f.screen.SetCursorShape(14, 0);
  f.Present(kModes[0]);
  EXPECT_FALSE(f.vt.cursor_visible);
  f.screen.SetCursorShape(6, 7);
  f.screen.SetCursorPosition(17, 9);
  f.Present(kModes[0]);
  EXPECT_TRUE(f.vt.cursor_visible);
  EXPECT_EQ(f.vt.cursor_column, 17);
  EXPECT_EQ(f.vt.cursor_row, 9);
}

TEST(TerminalWriter, SgrMapsPcColoursToAnsiOrder) {
  struct Case {
    std::uint8_t attr;
    DisplayMode mode;
    const char* sgr;
  };
  for (Case c :
       {Case{0x07, kModes[0], "\x1b[0;37;40m"}, Case{0x1F, kModes[0], "\x1b[0;97;44m"},
        Case{0x4E, kModes[0], "\x1b[0;93;41m"}, Case{0x36, kModes[0], "\x1b[0;33;46m"},
        Case{0x9A, kModes[0], "\x1b[0;92;44;5m"}, Case{0x9A, kModes[1], "\x1b[0;92;104m"},
        Case{0x07, kModes[2], "\x1b[0m"}, Case{0x0F, kModes[2], "\x1b[0;1m"}, Case{0x70, kModes[2], "\x1b[0;7m"},
        Case{0x01, kModes[2], "\x1b[0;4m"}, Case{0x09, kModes[2], "\x1b[0;1;4m"}, Case{0x87, kModes[2], "\x1b[0;5m"},
        Case{0x87, kModes[3], "\x1b[0m"}}) {
    EXPECT_EQ(TerminalWriter::Sgr(c.attr, c.mode), c.sgr) << std::hex << int(c.attr);
  }
}

// Text on a handed-back terminal follows what it shows, in the terminal's
// own colours or an attribute's, and leaves the default pen behind.
TEST(TerminalWriter, FlowingTextFollowsTheTerminalsOwnOutput) {
  for (DisplayMode mode : {kModes[0], kModes[2]}) {
    Fixture f;
    f.vt.Feed("$ run\r\noutput without a line end");
    std::string out;
    f.writer.AppendFlowingText("\r\nExecuting X\r\n", std::nullopt, mode, out);
    f.writer.AppendFlowingText("Go \x10\xC4!", 0x0E, mode, out);
    f.writer.AppendFlowingText(" after", std::nullopt, mode, out);
    f.vt.Feed(out);
    for (auto [row, text] : {std::pair{2, "output without a line end "}, std::pair{3, "Executing X "},
                             std::pair{4, "Go \u25BA\u2500! after "}})
      EXPECT_EQ(f.vt.RowText(row).substr(0, std::string_view(text).size()), text);
    VtermModel::Seen plain = f.vt.At(1, 3), coloured = f.vt.At(1, 4), after = f.vt.At(9, 4);
    VtermModel::Seen want = Expected(Cell{'G', 0x0E}, mode);
    EXPECT_EQ(std::tie(plain.fg, plain.bg, plain.bold), std::make_tuple(-1, -1, false));
    EXPECT_EQ(std::tie(coloured.fg, coloured.bg, coloured.bold), std::tie(want.fg, want.bg, want.bold))
        << "mono " << mode.monochrome;
    EXPECT_EQ(std::tie(after.fg, after.bg, after.bold), std::make_tuple(-1, -1, false));
  }
}

TEST(TerminalWriter, LegacyLocaleUsesLineDrawingOrAscii) {
  const std::string acsc = "``aaffggjjkkllmmnnooqqssttuuvvwwxx~~";
  GlyphTable with = LegacyGlyphs(acsc, nullptr);
  GlyphTable without = LegacyGlyphs("", nullptr);
  struct Case {
    std::uint8_t ch;
    char32_t shown_with_acs;
    const char* ascii;
  };
  for (Case c : {Case{0xC4, U'\u2500', "-"}, Case{0xB3, U'\u2502', "|"}, Case{0xDA, U'\u250C', "+"},
                 Case{0xC5, U'\u253C', "+"}, Case{0xCD, U'\u2500', "-"}}) {
    EXPECT_TRUE(with[c.ch].line_drawing);
    EXPECT_EQ(without[c.ch].bytes(), c.ascii);
    // The terminal shows the line-drawing set's own glyph.
    Fixture f;
    f.writer = TerminalWriter([&] {
      TerminalCaps caps = TerminalCaps::Ansi();
      caps.glyphs = &with;
      return caps;
    }());
    f.screen.At(1, 1) = Cell{c.ch, 0x07};
    f.screen.At(2, 1) = Cell{'x', 0x07};
    f.Present(kModes[0]);
    EXPECT_EQ(f.vt.At(1, 1).ch, c.shown_with_acs) << int(c.ch);
    EXPECT_EQ(f.vt.At(2, 1).ch, U'x') << "back to the normal set";
  }
  for (const GlyphTable* table : {&with, &without}) {
    for (const Glyph& g : *table) {
      for (char b : g.bytes())
        EXPECT_LT(static_cast<unsigned char>(b), 0x80u) << "no 8-bit bytes in an unknown charset";
    }
  }
}

// Each glyph the terminal's alternate set can show is taken from its letter
// there (the letters of terminfo's acsc).
TEST(TerminalWriter, LegacyLocaleTakesEachGlyphFromItsAlternateSetLetter) {
  const std::string letters = "`afgjklmnqtuvwx~yz{}0-.+,";
  std::string acsc;
  for (char letter : letters) acsc += std::string{letter, letter};
  const GlyphTable table = LegacyGlyphs(acsc, nullptr);
  struct Case {
    const char* glyphs;  // code page 437 codes
    char letter;
  };
  const Case cases[] = {
      {"\xC4\xCD", 'q'},
      {"\xB3\xBA", 'x'},
      {"\xDA\xC9\xD6\xD5", 'l'},
      {"\xBF\xBB\xB7\xB8", 'k'},
      {"\xC0\xC8\xD3\xD4", 'm'},
      {"\xD9\xBC\xBD\xBE", 'j'},
      {"\xC3\xCC\xC7\xC6", 't'},
      {"\xB4\xB9\xB6\xB5", 'u'},
      {"\xC2\xCB\xD2\xD1", 'w'},
      {"\xC1\xCA\xD0\xCF", 'v'},
      {"\xC5\xCE\xD7\xD8", 'n'},
      {"\xB0\xB1\xB2", 'a'},
      {"\xDB", '0'},
      {"\x04", '`'},
      {"\xF8", 'f'},
      {"\xF1", 'g'},
      {"\xF9\xFA\x07", '~'},
      {"\xF3", 'y'},
      {"\xF2", 'z'},
      {"\xE3", '{'},
      {"\x9C", '}'},
      {"\x18", '-'},
      {"\x19", '.'},
      {"\x1A", '+'},
      {"\x1B", ','},
  };
  for (const Case& c : cases) {
    for (const char* g = c.glyphs; *g != 0; ++g) {
      const Glyph& glyph = table[static_cast<std::uint8_t>(*g)];
      EXPECT_TRUE(glyph.line_drawing) << std::hex << int(static_cast<std::uint8_t>(*g));
      EXPECT_EQ(glyph.bytes(), std::string(1, c.letter)) << std::hex << int(static_cast<std::uint8_t>(*g));
    }
  }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Rows of Unicode text: each cluster at its cell, wide characters over two.
void PutRow(Screen& screen, int row, std::string_view text, std::uint8_t attr = 0x07) {
  for (int column = 1; !text.empty() && column <= kColumns;) {
    std::string shown;
    unicode::Cluster c = unicode::NextCluster(text, &shown);
    text.remove_prefix(c.size);
    if (c.width == 0) continue;
    column += screen.PutText(column, row, shown, c.width, attr);
  }
}

const char* const kUnicodeRows[] = {
    "Καλημέρα κόσμε",
    "Привет, мир",
    "日本語のテキスト",
    "😀 emoji 👍🏻 and 🇯🇵",
    "cafe\u0301 e\u0301\u0302",
    "👨\u200D👩\u200D👧 family",
    "A日b本cＤ",
    "\u2764\uFE0F heart",
};

// Unicode text goes out as UTF-8 and the terminal puts every cluster in
// its cell; changing one wide character sends it alone, from its lead cell.
TEST(TerminalWriter, ShowsUnicodeTextCellForCell) {
  Fixture f;
  f.screen.SetCursorShape(14, 0);
  int row = 1;
  for (const char* text : kUnicodeRows) PutRow(f.screen, row++, text);
  f.Present(kModes[0]);
  ASSERT_EQ(CompareWithScreen(f.vt, f.screen, kModes[0]), "");
  PutRow(f.screen, 3, "日本語の");  // unchanged
  f.screen.PutText(5, 3, "本", 2, 0x07);  // 語 becomes 本
  std::string out;
  f.writer.Present(f.screen, kModes[0], 80, 25, out);
  f.vt.Feed(out);
  EXPECT_EQ(out, "\x1b[3;5H本");
  EXPECT_EQ(CompareWithScreen(f.vt, f.screen, kModes[0]), "");
}

// Half of a wide character written over (a window's border, a mark)
// leaves a blank in the other half, never half a glyph.
TEST(TerminalWriter, AWideCharacterCutInHalfShowsABlank) {
  Fixture f;
  PutRow(f.screen, 1, "日本語");
  f.Present(kModes[0]);
  f.screen.At(4, 1) = Cell{0xB3, 0x1F};  // over the trail of 本
  f.screen.Present();
  f.Present(kModes[0]);
  EXPECT_EQ(f.screen.At(3, 1), (Cell{' ', 0x07}));
  EXPECT_EQ(CompareWithScreen(f.vt, f.screen, kModes[0]), "");
  EXPECT_EQ(f.vt.RowText(1).substr(0, 12), "日 │語  ");
}

// In a locale that is not UTF-8, Unicode text shows as what the locale has
// and "?" for the rest (a blank and "?" for a wide character): no byte of
// UTF-8 reaches the terminal.
TEST(TerminalWriter, LegacyLocaleShowsQuestionMarksForUnicodeText) {
  Fixture f;
  f.writer = TerminalWriter([] {
    TerminalCaps caps = TerminalCaps::Ansi();
    static const GlyphTable ascii = LegacyGlyphs("", nullptr);
    caps.glyphs = &ascii;
    caps.text_glyphs = TextGlyphs(
        [](const void*, char32_t cp, int width) { return std::string(cp == 0xE9 && width == 1 ? "e" : ""); }, nullptr);
    return caps;
  }());
  int row = 1;
  for (const char* text : kUnicodeRows) PutRow(f.screen, row++, text);
  std::string out;
  f.writer.Present(f.screen, kModes[0], 80, 25, out);
  for (unsigned char b : out) ASSERT_LT(b, 0x80u) << "a UTF-8 byte sent in a locale without UTF-8";
  f.vt.Feed(out);
  EXPECT_EQ(f.vt.RowText(3).substr(0, 16), " ? ? ? ? ? ? ? ?");
  EXPECT_EQ(f.vt.RowText(5).substr(0, 6), "cafe e");  // a cluster shows its first character
  EXPECT_EQ(f.vt.RowText(7).substr(0, 9), "A ?b ?c ?");
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// When the screen's text numbers run out, those no cell shows are given to
// new text; the writer then draws afresh, so that a number given again
// never leaves the old text on the terminal.
TEST(TerminalWriter, TextNumbersGivenAgainAreDrawnAfresh) {
  Fixture f;
  f.screen.SetCursorShape(14, 0);
  f.screen.PutText(1, 1, "日", 2, 0x07);
  const std::uint32_t generation = f.screen.TextGeneration();
  // Each text replaces the last one presented, whose number is then the
  // first one free: the text that takes it stands where it stood.
  for (char32_t cp = 0x4E00; f.screen.TextGeneration() == generation; ++cp) {
    std::string text;
    unicode::AppendUtf8(text, cp);
    f.screen.At(5, 2) = f.screen.At(6, 2) = Cell{'x', 0x07};
    f.screen.PutText(5, 2, text, 2, 0x07);
    f.Present(kModes[0]);
  }
  EXPECT_EQ(f.screen.TextBytes(f.screen.At(1, 1)), "日");
  EXPECT_EQ(CompareWithScreen(f.vt, f.screen, kModes[0]), "");
}

}  // namespace
}  // namespace platform

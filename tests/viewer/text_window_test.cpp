// The text window: drawing lines from their bytes, moving through the
// document and sideways, the position indicator, the status rows and the
// colour schemes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/viewer_fixture.h"

namespace viewer_test {
namespace {

constexpr char kRight = '\xAF';  // "»"
constexpr char kLeft = '\xAE';  // "«"

// Also cuts a string that is longer than the width, since resize works both ways. Rows behind a
// left mark use a width of 79.
std::string Pad(std::string s, std::size_t width = 80) {
  s.resize(width, ' ');
  return s;
}

// A row starting with the mark that says the line goes on to the left.
std::string Left(const std::string& rest) { return std::string(1, kLeft) + rest; }

// Layout column c holds the digit (c - 1) % 10, so a digit on the screen tells how far the line is
// shifted: column 10 is '9' and column 11 is '0' again.
std::string Digits(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

// ---- Drawing one line --------------------------------------------------

struct DrawCase {
  const char* name;
  std::string line;
  int offset;
  std::string expected;  // row 2, 80 bytes
  std::uint8_t margin = 0;
  bool compressed = false;
};
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class DrawLineTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P(DrawLineTest, RowShowsTheLine) {
  const DrawCase& c = GetParam();
  ViewerFixture f(ImageBuilder().Line(c.line).Line("next line").Margin(c.margin).Compressed(c.compressed));
  f.Start();
  f.viewer->OpenAt({1, static_cast<std::uint8_t>(c.offset)});
  f.viewer->RedrawWindow();
  ASSERT_EQ(c.expected.size(), 80u);
  EXPECT_EQ(f.RowBytes(2), c.expected) << f.Describe();
  // Nothing is written past column 80 into the next row.
  f.viewer->toolkit().PutString(1, 3, 0x07, std::string(80, 'Z'));
  f.viewer->DrawLine(1, 2);
  EXPECT_EQ(f.RowBytes(3), std::string(80, 'Z'));
}

std::string ShiftedDigits(int length, int offset) {
  // Screen column c shows layout column c + offset.
  std::string row;
  // With length 100 and offset 30, column 1 shows layout column 31, a '0', and column 70 shows the
  // last digit. Columns 71 to 80 are blank.
  for (int c = 1; c <= 80; ++c) row += c + offset <= length ? static_cast<char>('0' + (c + offset - 1) % 10) : ' ';
  return row;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawLineTest,
    ::testing::Values(
        DrawCase{"Short", "abc", 0, Pad("abc")}, DrawCase{"LongLineEndsWithMark", Digits(100), 0, Digits(79) + kRight},
        DrawCase{"ExactlyEightyColumnsHasNoMark", Digits(80), 0, Digits(80)},
        // Past column 80 only a character or "~" means the line goes on.
        DrawCase{"TildePastTheEdgeMarksTheRow", Digits(80) + "~", 0, Digits(79) + kRight},
        DrawCase{"EmphasisPastTheEdgeLeavesNoMark", Digits(80) + "\x06", 0, Digits(80)},
        DrawCase{"TabPastTheEdgeLeavesNoMark", Digits(80) + "\t", 0, Digits(80)},
        DrawCase{"ShiftedEightShowsBothMarks", Digits(100), 8, Left(ShiftedDigits(100, 8).substr(1, 78)) + kRight},
        DrawCase{"ShiftedToTheEnd", Digits(100), 30, Left(ShiftedDigits(100, 30).substr(1))},
        DrawCase{"WholeLineLeftOfWindow", "abc", 8, Left(Pad("", 79))},
        DrawCase{"TabAtColumn76FillsToTheEdge", std::string(75, 'a') + "\t", 0, std::string(75, 'a') + Pad("", 5)},
        DrawCase{"TextAfterTabPastTheEdge", std::string(75, 'a') + "\tb", 0,
                 std::string(75, 'a') + Pad("", 4) + kRight},
        DrawCase{"TabIsEightBlanks", "a\tb", 0, Pad("a        b")},
        DrawCase{"TabCrossingTheLeftEdge", "\tX", 3, Left(Pad("    X", 79))},
        DrawCase{"MarginFive", "abc", 0, Pad("     abc"), 5},
        DrawCase{"MarginFiveOffsetThree", "abc", 3, Left(Pad(" abc", 79)), 5},
        DrawCase{"FormFeedIsABlankTildeTakesNoColumn",
                 "a~b\x0C"
                 "c",
                 0, Pad("ab c")},
        DrawCase{"TildeLeftOfWindowTakesNoColumn", "a~bcd", 1, Left(Pad("cd", 79))},
        DrawCase{"EmphasisCodesTakeNoColumn",
                 "a\x06"
                 "b\x05"
                 "c\x03"
                 "d\x04",
                 0, Pad("abcd")},
        DrawCase{"ScreenOnlyPrefixHidden", "-C-abc", 0, Pad("abc")},
        DrawCase{"ProgramMarkerHidden", "[X:prog]Run it", 0, Pad("Run it")},
        DrawCase{"UnclosedProgramMarkerHidesAll", "[X:prog", 0, Pad("")},
        DrawCase{"PhraseExpands",
                 "a\x84"
                 "b",
                 0, Pad("a the b"), 0, true},
        DrawCase{"PhraseCodeIsACharacterWhenNotCompressed",
                 "a\x84"
                 "b",
                 0,
                 Pad("a\x84"
                     "b")},
        DrawCase{"LiteralLineKeepsItsBytes", "\x01\xC4\xC4", 0, Pad("\xC4\xC4"), 0, true},
        DrawCase{"PhraseThatDoesNotFitEndsTheRow",
                 std::string(78, 'a') + "\x7F"
                                        "z",
                 0, std::string(78, 'a') + " " + kRight, 0, true},
        DrawCase{"PhraseSkippedLeftOfWindowCountsItsLength",
                 "\x84"
                 "abc",
                 3, Left(Pad(" abc", 79)), 0, true},
        DrawCase{"CellLine", ColourCellLine({{0x1F, 'A', 3}, {0x2F, '-', 13}}), 0, Pad("AAA" + std::string(13, '-'))},
        DrawCase{"CellLineHasNoMargin", ColourCellLine({{0x1F, 'A', 3}}), 0, Pad("AAA"), 5},
        DrawCase{"CellLineNeverGetsTheMark", ColourCellLine({{0x4F, '\xC4', 80}, {0x1F, 'x', 20}}), 0,
                 std::string(80, '\xC4')},
        DrawCase{"CellLineRunCrossingTheLeftEdge", ColourCellLine({{0x1F, 'A', 5}, {0x2F, 'B', 5}}), 3,
                 Left(Pad("ABBBBB", 79))},
        DrawCase{"CellLineAfterLiteralMarker", std::string("\x01").append(ColourCellLine({{0x1F, 'Q', 4}})), 0,
                 Pad("QQQQ"), 0, true},
        DrawCase{"PlainCellLine",
                 std::string("\x00"
                             "=\x05",
                             3),
                 0, Pad("=====")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DrawLine, MarginWiderThanTheRowStaysOnItsRow) {
  // The 30 lines fill all 23 text rows, so each row from 2 to 24 has text beyond the right edge. A
  // margin written without a limit would spill into the following rows and finally into the status
  // row.
  ViewerFixture f(ImageBuilder().NumberedLines(30).Margin(100));
  f.Start();
  // The text stands right of the window: each row shows the margin and the mark.
  for (int row = 2; row <= 24; ++row) EXPECT_EQ(f.RowBytes(row), std::string(79, ' ') + kRight) << row;
  EXPECT_EQ(f.RowBytes(25).substr(0, 4), " L: ");
}

TEST(DrawLine, EmphasisSwitchesColoursInAdjacentColumns) {
  ViewerFixture f(image::Document(ImageBuilder()
                                      .Line("a\x06"
                                            "b\x05"
                                            "c")
                                      .Build()));
  f.Start();
  EXPECT_EQ(f.RowBytes(2).substr(0, 3), "abc");
  EXPECT_EQ(f.Attr(1, 2), 0x07);
  EXPECT_EQ(f.Attr(2, 2), 0x0E);
  EXPECT_EQ(f.Attr(3, 2), 0x07);
  EXPECT_EQ(f.Attr(4, 2), 0x07) << "the rest of the row is in the colour in force";
}

// Each kind of emphasis looks its own in a long image: strong emphasis
// bold, emphasis italic, underlined text (a Markdown document's code)
// underlined in the highlight colour; the classic image shows all three in
// the highlight colour, as it always has. A chapter's or section's heading
// line keeps the highlight colour; a subsection's is bold.
TEST(DrawLine, ALongImageShowsEachEmphasisItsOwnWay) {
  namespace ts = platform::text_style;
  const std::string line =
      "a\x06"
      "b\x05"
      "c\x10"
      "d\x11"
      "e\x03"
      "f\x04"
      "g\x06\x10"
      "h\x11\x05";
  struct Case {
    const char* name;
    bool long_image;
    std::string attrs,
        styles;  // columns 1..9: N normal, H highlight; - plain, b bold, i italic, u underline, I bold italic
  } cases[] = {
      {"classic", false, "NHNHNHNHN", "---------"},
      {"long", true, "NNNNNHNNN", "-b-i-u-I-"},
  };
  for (const Case& c : cases) {
    image::longimage::Document d;
    d.lines = {line,
               "\x06"
               "Chapter"
               "\x05",
               "\x06"
               "Sub"
               "\x05"};
    d.sections = {{2, 1, "Chapter"}, {3, 3, "Sub"}};
    ImageBuilder classic;
    classic.Line(line);
    ViewerFixture f(c.long_image ? LongDocument(d) : image::Document(classic.Build()));
    if (c.long_image) f.Key(key::kEsc);  // from the section menu to the first page
    f.Start();
    std::string attrs, styles;
    for (int column = 1; column <= 9; ++column) {
      const platform::Cell cell = f.platform.screen.At(column, 2);
      attrs += cell.attr == 0x07 ? 'N' : cell.attr == 0x0E ? 'H' : '?';
      styles += cell.style == 0                           ? '-'
                : cell.style == ts::kBold                 ? 'b'
                : cell.style == ts::kItalic               ? 'i'
                : cell.style == ts::kUnderline            ? 'u'
                : cell.style == (ts::kBold | ts::kItalic) ? 'I'
                                                          : '?';
    }
    EXPECT_EQ(f.RowBytes(2).substr(0, 9), "abcdefgh ") << c.name;
    EXPECT_EQ(attrs, c.attrs) << c.name;
    EXPECT_EQ(styles, c.styles) << c.name;
    if (!c.long_image) continue;
    EXPECT_EQ(f.Attr(1, 3), 0x0E) << "a chapter's heading";
    EXPECT_EQ(f.platform.screen.At(1, 3).style, 0);
    EXPECT_EQ(f.Attr(1, 4), 0x07) << "a subsection's heading";
    EXPECT_EQ(f.platform.screen.At(1, 4).style, ts::kBold);
  }
}

// Shifted sideways, a long image's line shows the emphasis that began left
// of the window; a classic image's starts in the normal colour there.
TEST(DrawLine, EmphasisBegunLeftOfTheWindowGoesOnInALongImage) {
  const std::string line = "\x06" + std::string(100, 'b') + "\x05" + "c";
  for (bool long_image : {false, true}) {
    ImageBuilder builder;
    builder.Line(line);
    ViewerFixture f(long_image ? builder.BuildLong() : image::Document(builder.Build()));
    f.Key(key::kTab);  // 8 columns right
    f.StartAndRun();
    EXPECT_EQ(f.RowBytes(2).substr(1, 5), "bbbbb") << long_image;
    EXPECT_EQ(f.platform.screen.At(2, 2).style, long_image ? platform::text_style::kBold : 0) << long_image;
    EXPECT_EQ(f.Attr(2, 2), 0x07) << long_image;
  }
}

TEST(DrawLine, CellLineOfEightyColumnsShiftedTen) {
  ViewerFixture f(ImageBuilder().Line(ColourCellLine({{0x4F, '\xC4', 80}})));
  f.Start();
  for (int c = 1; c <= 80; ++c) ASSERT_EQ(f.Attr(c, 2), 0x4F) << c;
  f.viewer->OpenAt({1, 10});
  f.viewer->RedrawWindow();
  EXPECT_EQ(f.Char(1, 2), 0xAE);
  EXPECT_EQ(f.Attr(1, 2), 0x07);
  for (int c = 2; c <= 70; ++c) {
    ASSERT_EQ(f.Char(c, 2), 0xC4) << c;
    ASSERT_EQ(f.Attr(c, 2), 0x4F) << c;
  }
  for (int c = 71; c <= 80; ++c) {
    ASSERT_EQ(f.Char(c, 2), ' ') << c;
    ASSERT_EQ(f.Attr(c, 2), 0x07) << c;
  }
}

TEST(DrawLine, RecordsWhetherTheLineWasACellLine) {
  ViewerFixture f(ImageBuilder().Line("text").Line(ColourCellLine({{0x1F, 'A', 3}})));
  f.Start();
  // The cell line is drawn first and the text line second, which shows that drawing ordinary text
  // clears the flag again.
  f.viewer->DrawLine(2, 5);
  EXPECT_TRUE(f.viewer->decoder.LastLineWasCellLine);
  f.viewer->DrawLine(1, 5);
  EXPECT_FALSE(f.viewer->decoder.LastLineWasCellLine);
}

// ---- Moving through the document ---------------------------------------

struct MoveCase {
  // The unnamed namespace keeps this type apart from the MoveCase of the section menu tests, which
  // has other fields under the same name.
  const char* name;
  int lines;
  int firstLine;  // before the keys
  std::vector<std::uint8_t> keys;
  int expectedFirstLine;
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MovementTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MovementTest, FirstLineAfterKeys) {
  const MoveCase& c = GetParam();
  ViewerFixture f(ImageBuilder().NumberedLines(c.lines));
  f.Start();
  f.viewer->OpenAt({static_cast<std::uint16_t>(c.firstLine), 0});
  f.viewer->RedrawWindow();
  for (std::uint8_t k : c.keys) f.Ext(k);
  f.Run();
  EXPECT_EQ(f.viewer->window().FirstLine, c.expectedFirstLine);
  EXPECT_EQ(f.RowBytes(2), Pad("Line " + std::to_string(c.expectedFirstLine))) << f.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MovementTest,
    ::testing::Values(
        MoveCase{"PageForwardKeepsOneLine", 30, 1, {scan::kPgDn}, 23},
        MoveCase{"SecondPageForwardDoesNothing", 30, 1, {scan::kPgDn, scan::kPgDn}, 23},
        MoveCase{"PageBackReturnsToTheStart", 30, 1, {scan::kPgDn, scan::kPgUp}, 1},
        MoveCase{"LastPagePutsLastLineOnLastRow", 30, 1, {scan::kEnd}, 8},
        MoveCase{"CtrlPgDnIsEnd", 30, 1, {scan::kCtrlPgDn}, 8}, MoveCase{"ShiftF3IsEnd", 30, 1, {scan::kShiftF3}, 8},
        MoveCase{"HomeGoesToTheStart", 30, 8, {scan::kHome}, 1},
        MoveCase{"CtrlPgUpIsHome", 30, 8, {scan::kCtrlPgUp}, 1}, MoveCase{"PageBackFrom22", 100, 22, {scan::kPgUp}, 1},
        MoveCase{"PageBackFrom24", 100, 24, {scan::kPgUp}, 2}, MoveCase{"DownScrollsOne", 30, 1, {scan::kDown}, 2},
        MoveCase{"DownStopsWithLastLineShown", 30, 8, {scan::kDown}, 8},
        MoveCase{"UpScrollsOne", 30, 5, {scan::kUp}, 4}, MoveCase{"UpStopsAtTheStart", 30, 1, {scan::kUp}, 1},
        MoveCase{"ShortDocumentDoesNotMove", 10, 1, {scan::kDown, scan::kPgDn, scan::kEnd}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Movement, RowsPastTheEndAreBlankInNormalColour) {
  ViewerFixture f(ImageBuilder().NumberedLines(30).Scheme(10));
  f.Ext(scan::kPgDn);
  f.StartAndRun();
  EXPECT_EQ(f.RowBytes(9), Pad("Line 30"));
  for (int row = 10; row <= 24; ++row) {
    ASSERT_EQ(f.RowBytes(row), Pad("")) << row;
    ASSERT_EQ(f.Attr(1, row), 0x1F) << row;
  }
}

TEST(Movement, SpaceScrollsLikeDown) {
  ViewerFixture f(ImageBuilder().NumberedLines(30));
  f.Key(' ');
  f.StartAndRun();
  EXPECT_EQ(f.viewer->window().FirstLine, 2);
}

// One-line movement moves the rows with the console's line insert or delete
// and draws only the new line.
TEST(Movement, LineMovesScrollTheTextRowsAndDrawOneLine) {
  ViewerFixture f(ImageBuilder().NumberedLines(60));
  f.Start();
  platform::ScriptedScreen& screen = f.platform.scripted_screen;
  const std::string title = f.RowBytes(1);
  // Drops the scrolls recorded while Start drew the first screen, so the count below belongs to
  // the one key.
  screen.scrolls.clear();
  f.Ext(scan::kDown).Run();
  ASSERT_EQ(screen.scrolls.size(), 1u);
  EXPECT_EQ(screen.scrolls[0].top, 2);
  EXPECT_EQ(screen.scrolls[0].bottom, 24);
  // A negative count moves the rows up, as a line deleted at the top does; Up gives +1 for a line
  // inserted there. The range 2 to 24 leaves out the title row and the status row.
  EXPECT_EQ(screen.scrolls[0].lines, -1);
  EXPECT_EQ(f.RowBytes(2), Pad("Line 2"));
  // Row 24 is the row that the scroll left empty, so this is the newly drawn line: 2 + 22 = 24.
  EXPECT_EQ(f.RowBytes(24), Pad("Line 24"));
  EXPECT_EQ(f.RowBytes(1), title) << "the title row is not scrolled";

  screen.scrolls.clear();
  f.Ext(scan::kUp).Run();
  ASSERT_EQ(screen.scrolls.size(), 1u);
  EXPECT_EQ(screen.scrolls[0].lines, 1);
  EXPECT_EQ(f.RowBytes(2), Pad("Line 1"));
  EXPECT_EQ(f.RowBytes(24), Pad("Line 23"));
  EXPECT_EQ(f.platform.console.WindowTop(), 1) << "the console's window is the full screen again";
  EXPECT_EQ(f.platform.console.WindowBottom(), 25);
}

// ---- Sideways ------------------------------------------------------------

struct SidewaysCase {
  const char* name;
  int offset;
  std::vector<std::uint8_t> keys;  // extended keys; 9 is a plain Tab
  int expected;
};
void PrintTo(const SidewaysCase& c, std::ostream* os) { *os << c.name; }

class SidewaysTest : public ::testing::TestWithParam<SidewaysCase> {};

TEST_P(SidewaysTest, OffsetAfterKeys) {
  const SidewaysCase& c = GetParam();
  ViewerFixture f(ImageBuilder().Line(Digits(250)));
  f.Start();
  f.viewer->OpenAt({1, static_cast<std::uint8_t>(c.offset)});
  for (std::uint8_t k : c.keys) k == key::kTab ? f.Key(k) : f.Ext(k);
  f.Run();
  EXPECT_EQ(f.viewer->window().HorizontalOffset, c.expected);
}

// A step to the right is allowed while the offset is at most 185, whatever its size. A shift of 8
// can therefore end on 193 (185 + 8), while single columns stop at 186. Where repeated shifts stop
// depends on the start: from 0 they reach 24 * 8 = 192, from 1 they reach 193. Steps to the left
// stop at 0, so 7 less 8 gives 0 and does not wrap round in the byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, SidewaysTest,
    ::testing::Values(SidewaysCase{"CtrlRightShiftsEight", 0, {scan::kCtrlRight}, 8},
                      SidewaysCase{"ShiftF1ShiftsEight", 0, {scan::kShiftF1}, 8},
                      SidewaysCase{"TabShiftsEight", 0, {key::kTab}, 8},
                      SidewaysCase{"ShiftRightFrom185To193", 185, {scan::kCtrlRight}, 193},
                      SidewaysCase{"ShiftRightStopsAbove185", 186, {scan::kCtrlRight}, 186},
                      SidewaysCase{"ShiftsFromOneStopAt193", 1, std::vector<std::uint8_t>(30, scan::kCtrlRight), 193},
                      SidewaysCase{"ShiftsFromZeroStopAt192", 0, std::vector<std::uint8_t>(30, scan::kCtrlRight), 192},
                      SidewaysCase{"ColumnStepsStopAt186", 0, std::vector<std::uint8_t>(200, scan::kRight), 186},
                      SidewaysCase{"LeftStopsAtZero", 1, {scan::kLeft, scan::kLeft}, 0},
                      SidewaysCase{"CtrlLeftShiftsBack", 20, {scan::kCtrlLeft}, 12},
                      SidewaysCase{"DelShiftsBack", 20, {scan::kDel}, 12},
                      SidewaysCase{"ShiftTabShiftsBack", 20, {scan::kShiftTab}, 12},
                      SidewaysCase{"ShiftLeftBelowEightGoesToZero", 7, {scan::kCtrlLeft}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sideways, ShiftRightRedrawsWithTheLeftMark) {
  ViewerFixture f(ImageBuilder().Line(Digits(100)));
  f.Ext(scan::kCtrlRight);
  f.StartAndRun();
  EXPECT_EQ(f.Char(1, 2), 0xAE);
  // At offset 8 column 2 shows layout column 10, which Digits fills with '9'. The '8' of layout
  // column 9 is hidden by the mark.
  EXPECT_EQ(f.Char(2, 2), '9');
}

// ---- Position indicator and status rows ----------------------------------

struct PositionCase {
  // Lines is the length of the document, rows the height of the screen; the status row is the last
  // of those rows.
  const char* name;
  int lines;
  int rows;
  std::vector<std::uint8_t> keys;
  std::string expected;  // status row columns 4..13
};
void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class PositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(PositionTest, IndicatorShowsLastLineAndPercent) {
  const PositionCase& c = GetParam();
  ViewerFixture f(ImageBuilder().NumberedLines(c.lines), ScreenSetup{c.rows, 3, {}});
  for (std::uint8_t k : c.keys) f.Ext(k);
  f.StartAndRun();
  EXPECT_EQ(f.RowBytes(c.rows).substr(3, 10), c.expected) << f.Describe();
}

// The number is the last document line on the screen, and the percentage is its share of all
// lines, rounded with halves going up: 23 of 40 is 57.5 and shows 58%. Fifty rows leave 48 for
// text, and 48 of 1115 is 4%. A document of 10 lines shows 10, not the 23 rows available.
INSTANTIATE_TEST_SUITE_P(Cases, PositionTest,
                         ::testing::Values(PositionCase{"FirstPageOf1115", 1115, 25, {}, "   23   2%"},
                                           PositionCase{"LastPageOf1115", 1115, 25, {scan::kEnd}, " 1115 100%"},
                                           PositionCase{"FiftyRows", 1115, 50, {}, "   48   4%"},
                                           PositionCase{"HalfRoundsUp", 40, 25, {}, "   23  58%"},
                                           PositionCase{"ShortDocumentShowsItsLastLine", 10, 25, {}, "   10 100%"},
                                           PositionCase{"AfterOneLineDown", 1115, 25, {scan::kDown}, "   24   2%"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Position, RewrittenAfterEveryKey) {
  ViewerFixture f(ImageBuilder().NumberedLines(100));
  f.viewer->commands.Add({"ChooseProgram", viewer::Guard::None, [&] { f.viewer->status().ClearStatusRow(); }});
  f.Key('X').Key('Z');
  f.StartAndRun();
  EXPECT_EQ(f.RowBytes(25).substr(3, 10), "   23  23%");
}

// TitleEnd is what the last 16 columns of row 1 must hold, permissionText the part of the status
// row that depends on the output permission.
struct StatusCase {
  const char* name;
  int sections;
  std::uint8_t permission;
  std::string titleEnd;
  std::string permissionText;
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusRowsTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusRowsTest, TitleAndStatusRows) {
  const StatusCase& c = GetParam();
  ImageBuilder image;
  image.NumberedLines(40).Output(c.permission).Title("My Title");
  if (c.sections == 1) image.Section("Only", 1);
  ViewerFixture f(image);
  f.Start();
  std::string title = f.RowBytes(1);
  EXPECT_EQ(title.substr(0, 8), "My Title");
  EXPECT_EQ(title.substr(64), c.titleEnd);
  std::string status =
      " L:   23  58% \x18/\x19, PgUp/Dn,Hm,End, <F>ind, <R>epeat, " + Pad(c.permissionText, 19) + " <Q>uit ";
  EXPECT_EQ(f.RowBytes(25), status);
  EXPECT_EQ(f.Attr(1, 25), 0x70);
  EXPECT_EQ(f.Attr(80, 1), 0x70);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusRowsTest,
                         ::testing::Values(StatusCase{"NoOutput", 0, 0, "         <I>nfo ", "F1 help,"},
                                           StatusCase{"PrintOnly", 0, 1, "         <I>nfo ", "<P>rint, F1 help,"},
                                           StatusCase{"FileOnly", 0, 2, "         <I>nfo ", "<T>o file, F1 help,"},
                                           StatusCase{"Both", 0, 3, "         <I>nfo ", "<P>rint, <T>o file,"},
                                           StatusCase{"OtherValueAllowsNeither", 0, 7, "         <I>nfo ", "F1 help,"},
                                           StatusCase{"OneSectionOffersTheMenu", 1, 3, " <I>nfo, <M>enu ",
                                                      "<P>rint, <T>o file,"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A line figure of more than five digits takes room from the hints: the
// permission's padding, the keys' help, the trailing blank, the arrows, in
// that order; every hint left stays whole and apart from the next.
TEST(StatusRows, AWiderLineFigureLeavesEveryHintWhole) {
  struct Case {
    int lines;
    std::uint8_t permission;
    std::string row;
  } cases[] = {
      {100000, 3, " L:    23   0% \x18/\x19, PgUp/Dn,Hm,End, <F>ind, <R>epeat, <P>rint, <T>o file, <Q>uit"},
      {100000, 2, " L:    23   0% \x18/\x19, PgUp/Dn,Hm,End, <F>ind, <R>epeat, <T>o file,         <Q>uit "},
      {100000, 0, " L:    23   0% \x18/\x19, PgUp/Dn,Hm,End, <F>ind, <R>epeat, F1 help,           <Q>uit "},
      {1000000, 3, " L:     23   0% PgUp/Dn,Hm,End, <F>ind, <R>epeat, <P>rint, <T>o file, <Q>uit    "},
  };
  for (const Case& c : cases) {
    ViewerFixture f(ImageBuilder().NumberedLines(c.lines).Output(c.permission).BuildLong());
    f.Start();
    EXPECT_EQ(f.RowBytes(25), c.row) << c.lines << " lines, permission " << int{c.permission};
  }
}

// The section's name stands beside a long title, not over it; one that is
// longer than the room left shows as many whole words as fit.
TEST(StatusRows, TheSectionNameKeepsClearOfALongTitle) {
  struct Case {
    std::string title, section, row;
  } cases[] = {
      {"My Title", "TTY keybindings",
       "My Title" + std::string(26, ' ') + "\x15-TTY keybindings" + std::string(13, ' ') + " <I>nfo, <M>enu "},
      {"Node.js ChangeLog Archive 2024", "TTY keybindings",
       "Node.js ChangeLog Archive 2024" + std::string(9, ' ') + "\x15-TTY keybindings" + std::string(8, ' ') +
           " <I>nfo, <M>enu "},
      {"Node.js ChangeLog Archive 2024", "Alpha beta gamma delta epsilon zeta eta",
       "Node.js ChangeLog Archive 2024 \x15-Alpha beta gamma delta epsilon  <I>nfo, <M>enu "},
  };
  for (const Case& c : cases) {
    ViewerFixture f(ImageBuilder().NumberedLines(40).Title(c.title).Section(c.section, 1));
    f.Start();
    EXPECT_EQ(f.RowBytes(1), c.row) << c.title << " / " << c.section;
  }
}

TEST(StatusRows, SectionNameFollowsFirstLine) {
  ViewerFixture f(ImageBuilder().NumberedLines(120).Section("Alpha", 1).Section("Beta  ", 50).Section("Gamma", 90));
  f.Start();  // opens on the menu
  f.Key(key::kEsc);
  f.Call([&] { f.viewer->SectionMenu(); });
  // "§-" and a title padded to five characters, centred between 23 and 64.
  EXPECT_EQ(f.RowBytes(1).substr(39, 7), "\x15-Alpha");
  f.viewer->OpenAt({50, 0});
  f.viewer->status().ShowPosition();
  EXPECT_EQ(f.RowBytes(1).substr(39, 7), "\x15-Beta ");
  f.viewer->OpenAt({49, 0});
  f.viewer->status().ShowPosition();
  EXPECT_EQ(f.RowBytes(1).substr(39, 7), "\x15-Alpha");
  f.viewer->OpenAt({120, 0});
  f.viewer->status().ShowPosition();
  EXPECT_EQ(f.RowBytes(1).substr(39, 7), "\x15-Gamma");
}

TEST(CentreAt, CentresOrStartsAtTheLeft) {
  ViewerFixture f(ImageBuilder().NumberedLines(5));
  f.Start();
  f.viewer->status().CentreAt(1, 80, 5, 0x07, "hello");
  EXPECT_EQ(f.RowBytes(5).substr(37, 5), "hello");
  f.viewer->status().CentreAt(10, 14, 6, 0x07, "toolong");
  EXPECT_EQ(f.RowBytes(6).substr(9, 7), "toolong");
}

TEST(WriteHere, WritesAtTheCursorInTheConsoleColourAndMovesOn) {
  ViewerFixture f(ImageBuilder().NumberedLines(5));
  f.Start();
  f.viewer->toolkit().cursor().MoveCursor(5, 10);
  f.platform.console.SetAttr(0x4E);
  f.viewer->status().WriteHere("abc");
  EXPECT_EQ(f.RowBytes(10).substr(4, 3), "abc");
  EXPECT_EQ(f.Attr(5, 10), 0x4E);
  EXPECT_EQ(f.viewer->toolkit().cursor().CursorX(), 8);
  EXPECT_EQ(f.viewer->toolkit().cursor().CursorY(), 10);
}

// ---- Colour schemes --------------------------------------------------------

struct SchemeCase {
  // AltC is how often Alt-C is pressed, and video mode 7 is the monochrome text mode. The four
  // colours are those in force after the last key.
  const char* name;
  std::uint8_t imageScheme;
  int altC;
  int videoMode;
  std::uint8_t normal, highlight, status, message;
};
void PrintTo(const SchemeCase& c, std::ostream* os) { *os << c.name; }

class SchemeTest : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(SchemeTest, Colours) {
  const SchemeCase& c = GetParam();
  // Underlined text is in the highlight colour in both kinds of image.
  ViewerFixture f(ImageBuilder()
                      .Line("a\x03"
                            "b")
                      .Scheme(c.imageScheme),
                  ScreenSetup{25, c.videoMode, {}});
  for (int i = 0; i < c.altC; ++i) f.Ext(scan::kAltC);
  f.StartAndRun();
  const viewer::WindowViewState& w = f.viewer->window();
  EXPECT_EQ(w.NormalAttr, c.normal);
  EXPECT_EQ(w.HighlightAttr, c.highlight);
  EXPECT_EQ(w.StatusAttr, c.status);
  EXPECT_EQ(w.MessageAttr, c.message);
  EXPECT_EQ(f.Attr(1, 2), c.normal) << "the window is drawn in the scheme";
  EXPECT_EQ(f.Attr(2, 2), c.highlight);
  EXPECT_EQ(f.Attr(1, 25), c.status);
  EXPECT_EQ(f.Attr(1, 1), c.status);
}

// Schemes run from 0 to 18. Alt-C goes from 18 back to 0, and an image with a higher number, such
// as 40, is shown in scheme 18. Monochrome takes the text and status colours of scheme 0 whatever
// the image asks for, but its messages are 0Fh instead of 1Fh, and Alt-C leaves all four alone.
INSTANTIATE_TEST_SUITE_P(Cases, SchemeTest,
                         ::testing::Values(SchemeCase{"ImageScheme10", 10, 0, 3, 0x1F, 0x1E, 0x90, 0x1F},
                                           SchemeCase{"AltCFrom18GoesTo0", 18, 1, 3, 0x07, 0x0E, 0x70, 0x1F},
                                           SchemeCase{"AltCFrom3To4", 3, 1, 3, 0x07, 0x0F, 0x1E, 0x0F},
                                           SchemeCase{"Scheme7MessagesWhiteOnBlack", 7, 0, 3, 0x0E, 0x0F, 0x1F, 0x0F},
                                           SchemeCase{"SchemeAbove18Acts18", 40, 0, 3, 0x6E, 0x6F, 0x40, 0x1F},
                                           SchemeCase{"MonochromeUsesScheme0", 15, 0, 7, 0x07, 0x0E, 0x70, 0x0F},
                                           SchemeCase{"AltCDoesNothingOnMonochrome", 15, 2, 7, 0x07, 0x0E, 0x70, 0x0F}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Schemes, AltCCyclesThroughAllNineteen) {
  ViewerFixture f(ImageBuilder().NumberedLines(3).Scheme(5));
  for (int i = 0; i < 19; ++i) f.Ext(scan::kAltC);
  f.StartAndRun();
  EXPECT_EQ(f.viewer->document().ColourScheme(), 5);
  EXPECT_EQ(f.viewer->window().NormalAttr, 0x0F);
  EXPECT_EQ(f.viewer->window().StatusAttr, 0x4F);
}

// ---- Lines of a UTF-8 image ------------------------------------------

struct Utf8DrawCase {
  const char* name;
  std::string line;
  int offset;
  std::string expected;  // row 2 as its glyphs (a wide character once), blanks after it left out
};
void PrintTo(const Utf8DrawCase& c, std::ostream* os) { *os << c.name; }

const Utf8DrawCase kUtf8DrawCases[] = {
    {"Greek", "Καλημέρα κόσμε", 0, "Καλημέρα κόσμε"},
    {"Cyrillic", "Привет, мир", 0, "Привет, мир"},
    {"Japanese", "日本語のテキスト", 0, "日本語のテキスト"},
    {"CombiningAccent", "cafe\u0301!", 0, "cafe\u0301!"},
    {"Emoji", "😀 ok", 0, "😀 ok"},
    {"ShiftOneColumnPastAWideCharacter", "日本語", 1, "«本語"},
    {"ShiftCuttingAWideCharacterShowsABlank", "日本語", 2, "« 語"},
    {"OneMoreShowsItWhole", "日本語", 3, "«語"},
    {"WideCharacterAtTheRightEdgeGoesOn", std::string(79, 'a') + "日", 0, std::string(79, 'a') + "»"},
};

class Utf8DrawLineTest : public ::testing::TestWithParam<Utf8DrawCase> {};

// Each character in its cells: a wide one over two, a combining mark with
// the letter before it; one a sideways shift or the right edge cuts shows
// as a blank.
TEST_P(Utf8DrawLineTest, RowShowsEachCharacterInItsCells) {
  const Utf8DrawCase& c = GetParam();
  ViewerFixture f(Utf8Document({c.line, "next line"}));
  f.Start();
  f.viewer->OpenAt({1, static_cast<std::uint8_t>(c.offset)});
  f.viewer->RedrawWindow();
  std::string row = f.RowText(2);
  row.erase(row.find_last_not_of(' ') + 1);
  EXPECT_EQ(row, c.expected) << f.Describe();
  const std::vector<platform::Cell> cells = f.Cells();
  for (int column = 1; column <= platform::kColumns; ++column) {
    const platform::Cell& cell = cells[static_cast<std::size_t>(platform::kColumns + column - 1)];
    if (cell.Part() != platform::cell_part::kLead) continue;
    ASSERT_LT(column, platform::kColumns);
    EXPECT_EQ(cells[static_cast<std::size_t>(platform::kColumns + column)].Part(), platform::cell_part::kTrail)
        << "column " << column;
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, Utf8DrawLineTest, ::testing::ValuesIn(kUtf8DrawCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace viewer_test

// The section menu: layouts, moving the highlight, colours and bars, the
// banner, accepting and cancelling, and the bounds of the current section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/viewer_fixture.h"

namespace viewer_test {
namespace {

// A title of exactly eight characters, so that TitleWidth is 8 and the
// columns stand at 41 - 4, or 21 - 4 and 61 - 4, or 17 - 4, 41 - 4, 65 - 4.
std::string TitleOf(int i) {
  // Pads with dots rather than blanks, so the full width stays visible in a screen row: 3 gives
  // "Title 3." and 12 gives "Title 12". The width holds up to 99; resize would cut "Title 100" to
  // "Title 10" and two titles would then match.
  std::string t = "Title " + std::to_string(i);
  t.resize(8, '.');
  return t;
}

ImageBuilder MenuImage(int sections) {
  ImageBuilder image;
  image.NumberedLines(200);
  for (int i = 1; i <= sections; ++i) image.Section(TitleOf(i), static_cast<std::uint16_t>(i * 3));
  return image;
}

// The menu as the viewer opens it at start.
struct MenuFixture : ViewerFixture {
  // Start runs here with no keys queued and comes back with the menu still on the screen, so a
  // test can read the layout at once and queue its own keys afterwards.
  explicit MenuFixture(const ImageBuilder& image, ScreenSetup setup = {}) : ViewerFixture(image, setup) { Start(); }
  // Columns count from 1 and string positions from 0, hence the column - 1.
  bool TitleAt(int i, int column, int row) const { return RowBytes(row).substr(column - 1, 8) == TitleOf(i); }
  std::uint8_t Selection() const { return viewer->menu.SectionChoice; }
  // Opens the menu with a title highlighted and presses keys in it.
  void Press(int start, std::vector<std::uint8_t> extended_keys) {
    // The highlight is set before ChooseSection runs and the keys are queued ahead of the call
    // that reads them. Selection then gives the title on which the keys left the highlight.
    viewer->menu.SectionChoice = static_cast<std::uint8_t>(start);
    for (std::uint8_t k : extended_keys) Ext(k);
    Call([&] { viewer->ChooseSection(); });
  }
};

// ---- Layouts -------------------------------------------------------------------

struct Placed {
  // Title number, then the screen column and row of its first character, all counted from 1.
  int title, column, row;
};

struct LayoutCase {
  const char* name;
  int sections;
  std::vector<Placed> places;
  int rows = 25;
};
// GoogleTest finds PrintTo by argument-dependent lookup and uses it when it reports a parameter.
// Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, TitlesStandAtTheirPositions) {
  const LayoutCase& c = GetParam();
  MenuFixture f(MenuImage(c.sections), ScreenSetup{c.rows, 3, {}});
  for (const Placed& p : c.places) EXPECT_TRUE(f.TitleAt(p.title, p.column, p.row)) << p.title << "\n" << f.Describe();
  // The bottom row is the frame's with the hint, whatever the layout.
  const std::string hint = " Select with arrow keys, Enter to accept, Esc to cancel, Q to quit ";
  const std::string bottom = "\xC0" + std::string(5, '\xC4') + hint + std::string(6, '\xC4') + "\xD9";
  EXPECT_EQ(f.RowBytes(c.rows), bottom) << f.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutTest,
    ::testing::Values(
        // One column; y0 one less below 9 titles.
        LayoutCase{"Two", 2, {{1, 37, 13}, {2, 37, 14}}}, LayoutCase{"Nine", 9, {{1, 37, 11}, {9, 37, 19}}},
        // 16 titles: y0 = 7, rows 8..23.
        LayoutCase{"Sixteen", 16, {{1, 37, 8}, {16, 37, 23}}},
        // 17 titles: 9 in the first column, 8 in the second.
        LayoutCase{"Seventeen", 17, {{1, 17, 11}, {9, 17, 19}, {10, 57, 11}, {17, 57, 18}}},
        // Above 30 titles the two columns move down one row.
        LayoutCase{"ThirtyOne", 31, {{1, 17, 8}, {16, 17, 23}, {17, 57, 8}, {31, 57, 22}}},
        // 33 titles: 11, 11 and 11.
        LayoutCase{
            "ThirtyThree", 33, {{1, 13, 10}, {11, 13, 20}, {12, 37, 10}, {22, 37, 20}, {23, 61, 10}, {33, 61, 20}}},
        // 35 titles: 12, 12 and 11.
        LayoutCase{"ThirtyFive", 35, {{1, 13, 9}, {12, 13, 20}, {13, 37, 9}, {24, 37, 20}, {25, 61, 9}, {35, 61, 19}}},
        // 40 titles: 14, 13 and 13.
        LayoutCase{"Forty", 40, {{1, 13, 8}, {14, 13, 21}, {15, 37, 8}, {27, 37, 20}, {28, 61, 8}, {40, 61, 20}}},
        // 56 titles: 19, 19 and 18, down to the last row above the hint.
        LayoutCase{"FiftySix", 56, {{1, 13, 6}, {19, 13, 24}, {20, 37, 6}, {38, 37, 24}, {39, 61, 6}, {56, 61, 23}}},
        // On 24 rows the hint row is where 25 rows have their last titles:
        // the columns move up one row; shorter ones stand where they did.
        LayoutCase{"FiftySixOn24Rows",
                   56,
                   {{1, 13, 5}, {19, 13, 23}, {20, 37, 5}, {38, 37, 23}, {39, 61, 5}, {56, 61, 22}},
                   24},
        LayoutCase{"ThirtyOneOn24Rows", 31, {{1, 17, 8}, {16, 17, 23}, {17, 57, 8}, {31, 57, 22}}, 24},
        LayoutCase{"SixteenOn24Rows", 16, {{1, 37, 8}, {16, 37, 23}}, 24}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a banner the frame takes the whole screen. The codes are those of code page 437: DAh and
// D9h are the top left and bottom right corners, B3h is the upright side.
TEST(Menu, FrameHintAndHighlight) {
  MenuFixture f(MenuImage(4));
  EXPECT_EQ(f.Char(1, 1), 0xDA);
  EXPECT_EQ(f.Char(80, 25), 0xD9);
  EXPECT_EQ(f.Char(1, 12), 0xB3);
  const std::string hint = " Select with arrow keys, Enter to accept, Esc to cancel, Q to quit ";
  // The hint is 67 characters long and centred in the bottom border: (80 - 67) / 2 = 6, so it
  // starts in column 7.
  EXPECT_EQ(f.RowBytes(25).substr((80 - hint.size()) / 2, hint.size()), hint);
  EXPECT_EQ(f.Attr(37, 12), 0x30) << "title 1 highlighted\n" << f.Describe();
  EXPECT_EQ(f.Attr(37, 13), 0x1F);
  EXPECT_EQ(f.Attr(2, 2), 0x1F) << "the screen is filled in the menu colour";
}

TEST(Menu, ThreeColumnsCutLongTitlesTo22) {
  ImageBuilder image = MenuImage(32);
  image.Section("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 150);  // 30 characters, title 33
  ViewerFixture f(image);
  f.Ext(scan::kEnd).Key(key::kEnter);
  f.Start();
  EXPECT_EQ(f.viewer->menu.TitleWidth, 22);
  EXPECT_EQ(f.viewer->document().SectionTitle(33), "ABCDEFGHIJKLMNOPQRSTUV");
  EXPECT_EQ(f.viewer->document().SectionTitle(1).size(), 22u) << "all titles share the width";
  // The section name on the title row keeps the cut title: "§-" and 22
  // characters centred between columns 23 and 64.
  EXPECT_EQ(f.RowBytes(1).substr(31, 25), "\x15-ABCDEFGHIJKLMNOPQRSTUV ") << f.Describe();
}

TEST(Menu, TitlesArePaddedToTheLongest) {
  ViewerFixture f(ImageBuilder().NumberedLines(9).Section("Short   ", 1).Section("Much longer", 5));
  f.Start();
  EXPECT_EQ(f.viewer->menu.TitleWidth, 11);
  EXPECT_EQ(f.viewer->document().SectionTitle(1), "Short      ");
}

// ---- Moving the highlight --------------------------------------------------------

struct MoveCase {
  // Start is the title highlighted before the keys, expected the one highlighted after them. Both
  // count from 1.
  const char* name;
  int sections;
  int start;
  std::vector<std::uint8_t> keys;
  int expected;
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveTest, Selection) {
  const MoveCase& c = GetParam();
  MenuFixture f(MenuImage(c.sections));
  f.Press(c.start, c.keys);
  EXPECT_EQ(f.Selection(), c.expected);
}

// Left and Right keep the row and wrap round the columns, and a row that the target column lacks
// gives the last title. With 40 titles the columns hold 1..14, 15..27 and 28..40. Left from 1 goes
// to 28, 27 further on; Left from 14 would give 41 and is capped at 40. With 17 titles Right adds
// 9: 3 becomes 12, and 9 would become 18 and is capped at 17.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveTest,
    ::testing::Values(MoveCase{"UpFromFirstGoesToLast", 5, 1, {scan::kUp}, 5},
                      MoveCase{"DownFromLastGoesToFirst", 5, 5, {scan::kDown}, 1},
                      MoveCase{"Home", 5, 4, {scan::kHome}, 1}, MoveCase{"End", 5, 2, {scan::kEnd}, 5},
                      MoveCase{"LeftInOneColumn", 5, 3, {scan::kLeft, scan::kRight}, 3},
                      MoveCase{"TwoColumnsRight", 17, 3, {scan::kRight}, 12},
                      MoveCase{"TwoColumnsRightCapped", 17, 9, {scan::kRight}, 17},
                      MoveCase{"TwoColumnsLeftFromSecond", 17, 12, {scan::kLeft}, 3},
                      MoveCase{"TwoColumnsLeftFromFirst", 17, 2, {scan::kLeft}, 11},
                      MoveCase{"LeftOnLastRowOfFirstColumnIsCapped", 40, 14, {scan::kLeft}, 40},
                      MoveCase{"LeftFromFirstToThird", 40, 1, {scan::kLeft}, 28},
                      MoveCase{"LeftFromThirdToMiddle", 40, 30, {scan::kLeft}, 17},
                      MoveCase{"LeftFromMiddleToFirst", 40, 15, {scan::kLeft}, 1},
                      MoveCase{"RightFromFirstToMiddle", 40, 2, {scan::kRight}, 16},
                      MoveCase{"RightFromMiddleToThird", 40, 27, {scan::kRight}, 40},
                      MoveCase{"RightFromThirdToFirst", 40, 40, {scan::kRight}, 13},
                      MoveCase{"RightFromMiddleLastRowIsCapped", 35, 24, {scan::kRight}, 35},
                      MoveCase{"ThirtyThreeAround", 33, 5, {scan::kRight, scan::kRight, scan::kRight}, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Menu, HighlightFollowsTheSelection) {
  MenuFixture f(MenuImage(40));
  // Title 14 stands alone on the last row of its column, so Left is capped at title 40, one row
  // higher. The move therefore changes both column and row, and each title has to be recoloured at
  // its own place.
  f.Press(14, {scan::kLeft});
  EXPECT_EQ(f.Attr(61, 20), 0x30) << "title 40\n" << f.Describe();
  EXPECT_EQ(f.Attr(13, 21), 0x1F) << "title 14 back in the menu colour";
}

TEST(Menu, PlainKeysOtherThanEnterEscQChangeNothing) {
  MenuFixture f(MenuImage(5));
  // These plain characters are queued ahead of Press, so the menu reads them with title 3
  // highlighted. The blank is among them because it scrolls in the text window, while here it must
  // do nothing.
  f.Text("ab 1");
  f.Press(3, {});
  EXPECT_EQ(f.Selection(), 3);
  EXPECT_EQ(f.viewer->Shown(), viewer::ViewShown::SectionMenu);
}

// ---- Accepting, cancelling, quitting ----------------------------------------------

TEST(Menu, EnterJumpsToTheSectionEscKeepsThePlace) {
  ViewerFixture f(MenuImage(5));
  f.Ext(scan::kDown).Ext(scan::kDown).Key(key::kEnter);  // title 3, line 9
  f.Key('M').Ext(scan::kDown).Key(key::kEsc);           // title 4 highlighted, then Esc
  f.StartAndRun();
  EXPECT_EQ(f.viewer->window().FirstLine, 9);
  EXPECT_EQ(f.viewer->state.LastPromptKey, key::kEsc);
  EXPECT_EQ(f.viewer->Shown(), viewer::ViewShown::Text);
  EXPECT_EQ(f.RowBytes(2).substr(0, 7), "Line 9 ");
  f.Key('M');
  f.Run();
  EXPECT_EQ(f.viewer->menu.SectionChoice, 4) << "the menu reopens on the title highlighted at the Esc";
  EXPECT_EQ(f.RowBytes(15).substr(36, 8), TitleOf(4));
  EXPECT_EQ(f.Attr(37, 15), 0x30);
}

TEST(Menu, EnterSetsLastPromptKeyToZeroAndKeepsTheOffset) {
  ViewerFixture f(MenuImage(3));
  f.Key(key::kEnter).Ext(scan::kCtrlRight).Key('M').Ext(scan::kEnd).Key(key::kEnter);
  f.StartAndRun();
  EXPECT_EQ(f.viewer->state.LastPromptKey, 0);
  EXPECT_EQ(f.viewer->window().FirstLine, 9);
  EXPECT_EQ(f.viewer->window().HorizontalOffset, 8);
}

TEST(Menu, QEndsTheProgramWithoutTheQuestion) {
  ViewerFixture f(MenuImage(3));
  f.platform.console.SetAttr(0x07);
  f.Key('q');
  // Only one key is queued, so Start has to end on the q itself with no answer to read. The blank
  // bottom row shows that the menu hint has gone from the screen.
  EXPECT_EQ(f.Start(), 0);
  EXPECT_EQ(f.RowBytes(25), std::string(80, ' '));
  EXPECT_TRUE(f.platform.scripted_screen.CursorVisible());
}

TEST(Menu, ExtendedCodeOfQIsPageDownNotQuit) {
  MenuFixture f(MenuImage(3));
  // Extended and plain keys share the same byte values. The menu has to tell the two kinds apart
  // before it compares a code with a letter, or Page Down would quit.
  f.Press(1, {scan::kPgDn});  // scan code 51h is the letter Q's code
  EXPECT_EQ(f.viewer->Shown(), viewer::ViewShown::SectionMenu);
}

// ---- Colours, bars and banner -------------------------------------------------------

struct StyleCase {
  // MenuAttr is the colour of an empty menu cell, selection the colour of the highlighted title.
  const char* name;
  std::uint8_t style;
  int videoMode;
  std::uint8_t menuAttr, selection;
  std::string leftBar;  // row 1, columns 1..20
};
void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.name; }

// The left bar gets denser towards the middle: 11 light, 5 medium and 3 dark shade cells and one
// full block, 20 columns in all.
const std::string kGradientLeft = std::string(11, '\xB0') + std::string(5, '\xB1') + std::string(3, '\xB2') + "\xDB";

class StyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(StyleTest, ColoursAndBars) {
  const StyleCase& c = GetParam();
  ImageBuilder image = MenuImage(3);
  // The bars belong to the banner. Without one, row 1 would hold the top border of the frame.
  image.MenuStyle(c.style).Banner("Hello");
  MenuFixture f(image, ScreenSetup{25, c.videoMode, {}});
  EXPECT_EQ(f.Attr(40, 20), c.menuAttr) << f.Describe();
  EXPECT_EQ(f.Attr(37, 13), c.selection);
  EXPECT_EQ(f.RowBytes(1).substr(0, 20), c.leftBar);
}

// The last digit of the style picks the colours and its band of ten picks the bars. 5, 35 and 45
// share 2Fh and 02h but differ in their bars; 20 takes the colours of 10 and is still in the
// second band, with light shade. Style 60 has its own look on monochrome, video mode 7, and falls
// back to style 1 in colour.
INSTANTIATE_TEST_SUITE_P(
    Cases, StyleTest,
    ::testing::Values(StyleCase{"Style1", 1, 3, 0x1F, 0x30, kGradientLeft},
                      StyleCase{"Style10", 10, 3, 0x9F, 0xF0, kGradientLeft},
                      StyleCase{"Style5", 5, 3, 0x2F, 0x02, kGradientLeft},
                      StyleCase{"Style8", 8, 3, 0x6F, 0xE0, kGradientLeft},
                      StyleCase{"Style0CountsAs10", 20, 3, 0x9F, 0xF0, std::string(20, '\xB0')},
                      StyleCase{"Style23", 23, 3, 0x07, 0x40, std::string(20, '\xB1')},
                      StyleCase{"Style35", 35, 3, 0x2F, 0x02, std::string(20, '\xB2')},
                      StyleCase{"Style45", 45, 3, 0x2F, 0x02, std::string(20, '\xDB')},
                      StyleCase{"Style60BecomesStyle1", 60, 3, 0x1F, 0x30, kGradientLeft},
                      StyleCase{"Style60OnMonochrome", 60, 7, 0x0F, 0x70, std::string(20, '\xDB')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Menu, BannerRows) {
  ImageBuilder image = MenuImage(3);
  image.Banner("Hello").Banner("World!");
  MenuFixture f(image);
  // The right bar mirrors the left one but has one light cell less, so the row adds up: 20 + 41 +
  // 19 = 80.
  const std::string right = std::string("\xDB") + std::string(3, '\xB2') + std::string(5, '\xB1') + std::string(10, '\xB0');
  EXPECT_EQ(f.RowBytes(1), kGradientLeft + std::string(41, '\xDF') + right);
  // Banner text is centred on the whole row, not between the unequal bars: (80 - 5) / 2 = 37
  // blanks and bar cells precede "Hello". "World!" also gets 37, since (80 - 6) / 2 is a whole
  // number.
  EXPECT_EQ(f.RowBytes(2), kGradientLeft + std::string(17, ' ') + "Hello" + std::string(19, ' ') + right);
  EXPECT_EQ(f.RowBytes(3).substr(37, 6), "World!");
  EXPECT_EQ(f.RowBytes(4), kGradientLeft + std::string(41, '\xDC') + right);
  EXPECT_EQ(f.Attr(38, 2), 0x1E) << "banner text in yellow on the menu background";
  EXPECT_EQ(f.Attr(1, 2), 0x1F);
  EXPECT_EQ(f.Char(1, 5), 0xB3) << "the frame below the banner";
}

// ---- Section bounds --------------------------------------------------------------

struct BoundsCase {
  const char* name;
  std::vector<std::uint16_t> starts;
  int firstLine;
  int start, end;
};
void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }

class BoundsTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(BoundsTest, SectionHoldingFirstLine) {
  const BoundsCase& c = GetParam();
  ImageBuilder image;
  image.NumberedLines(120);
  for (std::uint16_t s : c.starts) image.Section("S", s);
  ViewerFixture f(image);
  f.viewer->OpenAt({static_cast<std::uint16_t>(c.firstLine), 0});
  EXPECT_EQ(viewer::SectionStartOf(f.viewer->document(), f.viewer->window().FirstLine), c.start);
  EXPECT_EQ(viewer::SectionEndOf(f.viewer->document(), f.viewer->window().FirstLine), c.end);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundsTest,
                         ::testing::Values(BoundsCase{"BeforeTheFirstSection", {10, 50, 90}, 5, 10, 49},
                                           BoundsCase{"InTheLastSection", {10, 50, 90}, 95, 90, 120},
                                           BoundsCase{"OnASectionStart", {10, 50, 90}, 50, 50, 89},
                                           BoundsCase{"JustBeforeASection", {10, 50, 90}, 89, 50, 89},
                                           BoundsCase{"NoSections", {}, 40, 1, 120},
                                           BoundsCase{"OneSectionBeforeIt", {10}, 5, 10, 120}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace viewer_test

namespace viewer_test {
namespace {

TEST(Menu, ResizeWhileOpenDrawsTheMenuAtTheNewHeight) {
  ViewerFixture f(MenuImage(5));
  f.Ext(scan::kDown);
  // The action is queued between two keys, so the screen grows while the menu is waiting for
  // input. The Down after it has to work on the redrawn menu and move the highlight from title 2
  // to title 3.
  f.platform.scripted_keyboard.PushAction([&] { f.platform.scripted_screen.ResizeTo(50); });
  f.Ext(scan::kDown);
  f.Start();
  EXPECT_EQ(f.viewer->Shown(), viewer::ViewShown::SectionMenu);
  EXPECT_EQ(f.Char(1, 50), 0xC0) << f.Describe();
  // Row 25 held the bottom border before the change; now the side of the frame must run through
  // it, with the corner and the hint on row 50.
  EXPECT_EQ(f.Char(1, 25), 0xB3);
  EXPECT_NE(f.RowBytes(50).find(" Select with arrow keys"), std::string::npos);
  EXPECT_EQ(f.viewer->menu.SectionChoice, 3);
  EXPECT_EQ(f.Attr(37, 14), 0x30) << "title 3 highlighted";
  EXPECT_EQ(f.Attr(37, 13), 0x1F);
}

}  // namespace
}  // namespace viewer_test

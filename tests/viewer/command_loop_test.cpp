// Start-up, the command loop, the quit question, the colour argument and
// changes of the screen's size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/monochrome.h"
#include "tests/support/viewer_fixture.h"

namespace viewer_test {
namespace {

// Builds a document in memory with ImageBuilder, queues keys or screen actions on a ViewerFixture,
// lets the viewer run, and then reads back the screen cells, cursor, attributes and exit value.
// Hooks on the viewer's commands and the console's first attribute have to be set before the
// viewer starts or runs. The queue is worked through in order, and a run whose keys end with the
// viewer still open gives std::nullopt, while leaving the program gives 0. Tables of cases feed
// the parameterised tests, and their names label the results.
std::string Pad(std::string s, std::size_t width = 80) {
  s.resize(width, ' ');
  return s;
}

// Character and attribute must both match, so a cleared screen in the wrong colour fails. The
// first differing cell ends the search.
bool ScreenIsBlankIn(const ViewerFixture& f, std::uint8_t attr) {
  for (const platform::Cell& c : f.Cells())
    if (c.ch != ' ' || c.attr != attr) return false;
  return true;
}

// ---- Start-up ----------------------------------------------------------------

struct StartCase {
  const char* name;
  int sections;
  // The menu needs at least two sections, so a document with one section opens on its text like
  // one with none.
  bool opensOnMenu;
};
// GoogleTest finds PrintTo by the argument's type, so a failing case is reported by its name
// instead of as raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartTest, OpensOnTextOrMenu) {
  const StartCase& c = GetParam();
  ViewerFixture f(ImageBuilder().NumberedLines(50).NumberedSections(c.sections, 10));
  f.Start();
  EXPECT_EQ(f.viewer->Shown(), c.opensOnMenu ? viewer::ViewShown::SectionMenu : viewer::ViewShown::Text);
  // Comparing two booleans checks both directions: without the menu row 2 must be exactly the
  // first line padded to 80 columns, and with the menu it must not be.
  EXPECT_EQ(f.RowBytes(2) == Pad("Line 1"), !c.opensOnMenu) << f.Describe();
}

INSTANTIATE_TEST_SUITE_P(Cases, StartTest,
                         ::testing::Values(StartCase{"NoSections", 0, false}, StartCase{"OneSection", 1, false},
                                           StartCase{"TwoSections", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartUp, ScreenFactsAndColours) {
  ViewerFixture f(ImageBuilder().NumberedLines(5).Scheme(10).Margin(3));
  f.platform.console.SetAttr(0x1E);
  f.Start();
  const viewer::Viewer& v = *f.viewer;
  EXPECT_EQ(v.state.ScreenRows, 25);
  EXPECT_EQ(v.state.AdapterClass, 3);
  EXPECT_EQ(v.state.StartAttr, 0x1E);
  EXPECT_EQ(v.window().HitColour, 0x30);
  EXPECT_EQ(v.window().MessageAttr, 0x1F);
  EXPECT_EQ(v.window().MarginText, "   ");
  EXPECT_EQ(f.platform.console.Attr(), 0x1F) << "the console writes in NormalAttr";
  EXPECT_EQ(f.platform.scripted_screen.GetBit7(), platform::Bit7::BrightBackground);
  EXPECT_FALSE(f.platform.scripted_screen.CursorVisible());
  EXPECT_EQ(f.RowBytes(2), Pad("   Line 1"));
}

TEST(StartUp, MonochromeScreen) {
  ViewerFixture f(ImageBuilder().NumberedLines(5).Scheme(10), ScreenSetup{25, 7, {}});
  f.Start();
  const viewer::Viewer& v = *f.viewer;
  EXPECT_EQ(v.state.AdapterClass, 1);
  EXPECT_EQ(v.window().NormalAttr, 0x07);
  EXPECT_EQ(v.window().StatusAttr, 0x70);
  EXPECT_EQ(v.window().MessageAttr, 0x0F);
  EXPECT_EQ(v.window().HitColour, 0x70);
}

// ---- The colour argument -----------------------------------------------------

struct ArgumentCase {
  const char* name;
  std::vector<std::string> arguments;
  int videoMode;
  bool message;            // the message and the end of the program
  std::uint8_t normal = 0; // NormalAttr when the viewer runs
};
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class ColourArgumentTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ColourArgumentTest, ChoosesSchemeOrEnds) {
  const ArgumentCase& c = GetParam();
  // Image scheme 10: NormalAttr 1Fh.
  ViewerFixture f(ImageBuilder().NumberedLines(5).Scheme(10), ScreenSetup{25, c.videoMode, c.arguments});
  f.platform.console.SetAttr(0x07);
  std::optional<int> exit = f.Start();
  if (c.message) {
    ASSERT_EQ(exit, 0);
    EXPECT_EQ(f.standard_output.str(), "\nValid colours 0..18\n");
    EXPECT_TRUE(ScreenIsBlankIn(f, 0x07)) << "the screen is handed back first";
    EXPECT_TRUE(f.platform.scripted_screen.CursorVisible());
  } else {
    ASSERT_EQ(exit, std::nullopt);
    EXPECT_EQ(f.standard_output.str(), "");
    EXPECT_EQ(f.viewer->window().NormalAttr, c.normal);
    EXPECT_EQ(f.viewer->document().ColourScheme(), 10) << "the image's scheme is not changed by the argument";
  }
}

// The accepted range is 0 to 18 and the text must be a number throughout, so 5x is refused rather
// than read as 5, and 256 does not wrap round to 0. Seven-character 0000005 is cut to 000000,
// which is scheme 0, hence 07h and not the 0Fh of scheme 5. Two arguments count as none, even bad
// ones, and leave the image's 1Fh. An argument also holds in mode 7: scheme 5 gives 0Fh there
// instead of the monochrome 07h.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColourArgumentTest,
    ::testing::Values(ArgumentCase{"Nineteen", {"19"}, 3, true}, ArgumentCase{"Letter", {"x"}, 3, true},
                      ArgumentCase{"MinusOne", {"-1"}, 3, true}, ArgumentCase{"TwoHundredFiftySix", {"256"}, 3, true},
                      ArgumentCase{"Empty", {""}, 3, true}, ArgumentCase{"TrailingLetter", {"5x"}, 3, true},
                      ArgumentCase{"Five", {"5"}, 3, false, 0x0F}, ArgumentCase{"Zero", {"0"}, 3, false, 0x07},
                      ArgumentCase{"Eighteen", {"18"}, 3, false, 0x6E},
                      ArgumentCase{"FiveOnMonochrome", {"5"}, 7, false, 0x0F},
                      ArgumentCase{"CutToSixCharacters", {"0000005"}, 3, false, 0x07},
                      ArgumentCase{"TwoArgumentsIgnored", {"5", "6"}, 3, false, 0x1F},
                      ArgumentCase{"TwoBadArgumentsIgnored", {"x", "y"}, 3, false, 0x1F},
                      ArgumentCase{"NoArgument", {}, 3, false, 0x1F}),
    [](const auto& info) { return std::string(info.param.name); });

// Every scheme given on a monochrome screen keeps emphasised text apart
// from plain text, as the monochrome adapter shows them.
TEST(ColourArgument, EmphasisStandsOutOnMonochromeInEveryScheme) {
  for (int scheme = 0; scheme <= 18; ++scheme) {
    ViewerFixture f(ImageBuilder().Margin(0).Line("plain \x06" "bold\x05"), ScreenSetup{25, 7, {std::to_string(scheme)}});
    f.Start();
    const platform::Cell plain = f.platform.screen.At(1, 2), bold = f.platform.screen.At(7, 2);
    ASSERT_EQ(plain.ch, 'p');
    ASSERT_EQ(bold.ch, 'b');
    // A classic image by its colour, a long one by its bold.
    EXPECT_TRUE(platform::MonochromeLookOf(plain.attr) != platform::MonochromeLookOf(bold.attr) ||
                (bold.style & platform::text_style::kBold) != 0)
        << "scheme " << scheme;
    EXPECT_TRUE(platform::MonochromeLookOf(bold.attr).visible) << "scheme " << scheme;
  }
}

TEST(ColourArgument, AltCContinuesFromTheImageScheme) {
  ViewerFixture f(ImageBuilder().NumberedLines(5).Scheme(10), ScreenSetup{25, 3, {"5"}});
  f.Ext(scan::kAltC);
  f.StartAndRun();
  EXPECT_EQ(f.viewer->document().ColourScheme(), 11);
  EXPECT_EQ(f.viewer->window().NormalAttr, 0x1F);
  EXPECT_EQ(f.viewer->window().StatusAttr, 0x70);
}

// ---- Ways out ------------------------------------------------------------------

TEST(Quit, QEndsAtOnceAndHandsTheScreenBack) {
  for (std::uint8_t key : {std::uint8_t{'Q'}, std::uint8_t{'q'}}) {
    ViewerFixture f(ImageBuilder().NumberedLines(50).Scheme(10));
    f.platform.console.SetAttr(0x1E);  // the attribute found at start comes back
    f.Key(key).Key('X');
    int programs = 0;
    f.viewer->commands.Add({"ChooseProgram", viewer::Guard::None, [&] { ++programs; }});
    EXPECT_EQ(f.StartAndRun(), 0);
    EXPECT_EQ(programs, 0) << "nothing after Q is read";
    EXPECT_TRUE(ScreenIsBlankIn(f, 0x1E));
    EXPECT_TRUE(f.platform.scripted_screen.CursorVisible());
    EXPECT_EQ(f.platform.scripted_screen.GetBit7(), platform::Bit7::Blink);
  }
}

TEST(Quit, QuestionShowsItsDefaultUnderTheCursor) {
  ViewerFixture f(ImageBuilder().NumberedLines(50));
  f.Key(key::kEsc);
  // Esc is the one key queued, so the run stops with the question still on the screen.
  f.StartAndRun();
  EXPECT_EQ(f.viewer->Shown(), viewer::ViewShown::QuitQuestion);
  EXPECT_EQ(f.RowBytes(25).substr(0, 17), "  Quit? (Y/N) Y  ");
  EXPECT_EQ(f.Attr(1, 25), 0x07);
  // In the row text the default Y is the fifteenth character, so the cursor stands on it and not
  // behind it.
  EXPECT_EQ(f.platform.scripted_screen.CursorColumn(), 15);
  EXPECT_EQ(f.platform.scripted_screen.CursorRow(), 25);
  EXPECT_TRUE(f.platform.scripted_screen.CursorVisible());
}

// Unlike the prompts of the other commands, the question keeps the status
// row's hints beside it, in their own colour.
TEST(Quit, QuestionKeepsTheHintsBesideIt) {
  ViewerFixture f(ImageBuilder().NumberedLines(50));
  f.Start();
  const std::string hints = f.RowBytes(25);
  const std::uint8_t status = f.Attr(40, 25);
  f.Key(key::kEsc);
  f.Run();
  EXPECT_EQ(f.RowBytes(25), "  Quit? (Y/N) Y  " + hints.substr(17));
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(f.Attr(column, 25), column <= 17 ? 0x07 : status) << column;
}

struct AnswerCase {
  const char* name;
  // Keys pressed after the question opens, in order. There may be several, since keys that are no
  // answer are passed over.
  std::vector<platform::KeyEvent> answer;
  bool quits;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class QuitAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(QuitAnswerTest, EndsOrReturnsToTheText) {
  const AnswerCase& c = GetParam();
  ViewerFixture f(ImageBuilder().NumberedLines(50));
  f.Key(key::kEsc);
  // Whole key events are pushed because the cases mix characters with extended codes.
  for (const platform::KeyEvent& k : c.answer) f.platform.scripted_keyboard.Push(k);
  std::optional<int> exit = f.StartAndRun();
  if (c.quits) {
    EXPECT_EQ(exit, 0);
  } else {
    EXPECT_EQ(exit, std::nullopt);
    EXPECT_EQ(f.viewer->Shown(), viewer::ViewShown::Text);
    // On 25 rows the text fills rows 2 to 24, which is 23 lines. The last line shown is 23, and 23
    // of 50 is 46%.
    EXPECT_EQ(f.RowBytes(25).substr(0, 14), " L:   23  46% ") << "the status row is drawn again";
    EXPECT_FALSE(f.platform.scripted_screen.CursorVisible());
  }
}

// Enter accepts the Y under the cursor, while Esc counts as a no. In OtherKeysIgnored the a and
// the Down key leave the question open, and the closing N is what brings the text back.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuitAnswerTest,
    ::testing::Values(AnswerCase{"EnterTakesTheDefault", {platform::KeyEvent::Char(key::kEnter)}, true},
                      AnswerCase{"Y", {platform::KeyEvent::Char('Y')}, true},
                      AnswerCase{"LowerY", {platform::KeyEvent::Char('y')}, true},
                      AnswerCase{"N", {platform::KeyEvent::Char('n')}, false},
                      AnswerCase{"Esc", {platform::KeyEvent::Char(key::kEsc)}, false},
                      // Only the character is tested: Shift-F6 gives 59h, "Y"; Alt-F7
                      // gives 6Eh, upper-cased to "N".
                      AnswerCase{"ExtendedCodeOfY", {platform::KeyEvent::Ext(scan::kShiftF6)}, true},
                      AnswerCase{"ExtendedCodeOfLowerN", {platform::KeyEvent::Ext(scan::kAltF7)}, false},
                      AnswerCase{"OtherKeysIgnored",
                                 {platform::KeyEvent::Char('a'), platform::KeyEvent::Ext(scan::kDown),
                                  platform::KeyEvent::Char('N')},
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Quit, EscWithSectionsOpensTheMenuInstead) {
  ViewerFixture f(ImageBuilder().NumberedLines(50).NumberedSections(2, 20));
  // Two sections make the viewer open on the menu. Enter leaves it for the text, and Esc there
  // goes back to the menu where a document without sections would ask the quit question.
  f.Key(key::kEnter).Key(key::kEsc);
  f.StartAndRun();
  EXPECT_EQ(f.viewer->Shown(), viewer::ViewShown::SectionMenu);
}

// ---- Commands of other modules and the Enter that repeats a search -----------------

struct Counts {
  int find = 0, repeat = 0, file = 0, print = 0, program = 0;
};

void Hook(ViewerFixture& f, Counts& n) {
  using viewer::Guard;
  viewer::CommandTable& c = f.viewer->commands;
  c.Add({"FindNew", Guard::None, [&f, &n] {
           ++n.find;
           f.viewer->state.EnterRepeatsSearch = true;
         }});
  c.Add({"FindRepeat", Guard::None, [&n] { ++n.repeat; }});
  c.Add({"SendToFile", Guard::MaySendToFile, [&n] { ++n.file; }});
  c.Add({"PrintText", Guard::MayPrint, [&n] { ++n.print; }});
  c.Add({"ChooseProgram", Guard::None, [&n] { ++n.program; }});
}

struct HookCase {
  const char* name;
  // 1 allows printing, 2 allows the file, 3 allows both. It is compared as a whole value and not
  // bit by bit: 9 has the lowest bit set and still allows neither.
  std::uint8_t permission;
  std::string keys;
  int find, repeat, file, print, program;
};
void PrintTo(const HookCase& c, std::ostream* os) { *os << c.name; }

class HookTest : public ::testing::TestWithParam<HookCase> {};

TEST_P(HookTest, KeysReachTheirCommands) {
  const HookCase& c = GetParam();
  ViewerFixture f(ImageBuilder().NumberedLines(50).Output(c.permission));
  Counts n;
  Hook(f, n);
  f.Text(c.keys);
  f.StartAndRun();
  EXPECT_EQ(n.find, c.find);
  EXPECT_EQ(n.repeat, c.repeat);
  EXPECT_EQ(n.file, c.file);
  EXPECT_EQ(n.print, c.print);
  EXPECT_EQ(n.program, c.program);
}

// In the first case each letter comes in both cases, so each counter ends at 2. With f, Enter, x,
// Enter the x ends the repeating: the first Enter counts as a repeat and the second does nothing,
// leaving repeat at 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, HookTest,
    ::testing::Values(HookCase{"LettersInEitherCase", 3, "fFrRtTpPxX", 2, 2, 2, 2, 2},
                      HookCase{"PrintOnly", 1, "tp", 0, 0, 0, 1, 0}, HookCase{"FileOnly", 2, "tp", 0, 0, 1, 0, 0},
                      HookCase{"Neither", 0, "tp", 0, 0, 0, 0, 0}, HookCase{"OtherValue", 9, "tp", 0, 0, 0, 0, 0},
                      HookCase{"EnterRepeatsAfterFind", 3, "f\r\r", 1, 2, 0, 0, 0},
                      HookCase{"OtherKeyEndsTheRepeating", 3, "f\rx\r", 1, 1, 0, 0, 1},
                      HookCase{"EnterBeforeAnyFindDoesNothing", 3, "\r\r", 0, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Commands, EmptyHooksDoNothing) {
  ViewerFixture f(ImageBuilder().NumberedLines(50));
  f.Text("FRTPX");
  f.Start();
  // Taken after Start has drawn the text and before Run reads the five keys, so a change to any
  // cell shows up in the comparison.
  const std::vector<platform::Cell> before = f.Cells();
  EXPECT_EQ(f.Run(), std::nullopt);
  EXPECT_EQ(f.Cells(), before);
}

TEST(Commands, F10LeavesEnterRepeatingTheSearch) {
  ViewerFixture f(ImageBuilder().NumberedLines(50).NumberedSections(3, 10));
  Counts n;
  Hook(f, n);
  // This Enter comes before any search and chooses from the menu, so it adds nothing to the repeat
  // count. The last Enter makes the expected 1.
  f.Key(key::kEnter);                        // the menu at start
  f.Key('F').Ext(scan::kF10).Key(key::kEsc);  // search, then the menu and back
  f.Key(key::kEnter);                        // still a repeat
  f.StartAndRun();
  EXPECT_EQ(n.repeat, 1);
  EXPECT_TRUE(f.viewer->state.EnterRepeatsSearch);
}

TEST(Commands, MenuKeysNeedTwoSections) {
  for (int sections : {0, 1}) {
    ViewerFixture f(ImageBuilder().NumberedLines(50).NumberedSections(sections, 10));
    // With fewer than two sections neither key may open a menu, and the text stays in view.
    f.Key('M').Ext(scan::kF10);
    f.StartAndRun();
    EXPECT_EQ(f.viewer->Shown(), viewer::ViewShown::Text) << sections;
  }
}

// ---- Changes of size ---------------------------------------------------------

TEST(Resize, TextViewIsDrawnAtTheNewHeightKeepingItsPlace) {
  ViewerFixture f(ImageBuilder().NumberedLines(100));
  f.Ext(scan::kPgDn);
  f.platform.scripted_keyboard.PushAction([&] { f.platform.scripted_screen.ResizeTo(50); });
  f.StartAndRun();
  EXPECT_EQ(f.viewer->state.ScreenRows, 50);
  EXPECT_EQ(f.viewer->window().FirstLine, 23);
  EXPECT_EQ(f.RowBytes(2), Pad("Line 23"));
  EXPECT_EQ(f.RowBytes(49), Pad("Line 70"));
  EXPECT_EQ(f.RowBytes(50).substr(0, 14), " L:   70  70% ");

  f.Ext(scan::kEnd);
  f.platform.scripted_keyboard.PushAction([&] { f.platform.scripted_screen.ResizeTo(25); });
  f.Run();
  EXPECT_EQ(f.viewer->window().FirstLine, 53);
  EXPECT_EQ(f.RowBytes(24), Pad("Line 75"));
  EXPECT_EQ(f.RowBytes(25).substr(0, 14), " L:   75  75% ");
}

TEST(Resize, QuitQuestionStaysOpen) {
  ViewerFixture f(ImageBuilder().NumberedLines(100));
  f.Key(key::kEsc);
  f.platform.scripted_keyboard.PushAction([&] { f.platform.scripted_screen.ResizeTo(30); });
  f.StartAndRun();
  // The question moves to the new bottom row, and its default stays under the cursor.
  EXPECT_EQ(f.RowBytes(30).substr(0, 17), "  Quit? (Y/N) Y  ");
  EXPECT_TRUE(f.platform.scripted_screen.CursorVisible());
  EXPECT_EQ(f.platform.scripted_screen.CursorColumn(), 15);
}

}  // namespace
}  // namespace viewer_test

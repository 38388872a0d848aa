// The information box: its frame and lines, and the screen put back exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/viewer_fixture.h"

namespace viewer_test {
namespace {

ImageBuilder InfoImage(int lines) {
  ImageBuilder image;
  image.NumberedLines(100).Scheme(12);
  // The tenth line is 58 characters wide and nearly fills the inside of the box, which is 61
  // columns.
  for (int i = 1; i <= lines; ++i) image.Info(i == 10 ? std::string(58, 'W') : "Info " + std::to_string(i));
  return image;
}

struct BoxCase {
  const char* name;
  int infoLines;
  int videoMode;
  std::uint8_t boxAttr;
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class InfoBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(InfoBoxTest, FramedBoxWithTheLines) {
  const BoxCase& c = GetParam();
  ViewerFixture f(InfoImage(c.infoLines), ScreenSetup{25, c.videoMode, {}});
  f.Key('I');
  f.StartAndRun();  // the keys run out while the box waits
  EXPECT_EQ(f.viewer->Shown(), viewer::ViewShown::InfoBox);
  EXPECT_EQ(f.Char(9, 6), 0xDA) << f.Describe();
  EXPECT_EQ(f.Char(71, 20), 0xD9);
  EXPECT_EQ(f.Char(8, 10), ' ');
  EXPECT_EQ(f.Attr(8, 10), c.boxAttr);
  EXPECT_EQ(f.Attr(72, 20), c.boxAttr);
  EXPECT_EQ(f.Attr(73, 10), f.viewer->window().NormalAttr) << "nothing outside the box";
  for (int i = 1; i <= c.infoLines && i < 10; ++i) {
    std::string text = "Info " + std::to_string(i);
    EXPECT_EQ(f.RowBytes(i + 7).substr(10 + (61 - text.size()) / 2 - 1, text.size()), text) << i;
  }
  if (c.infoLines == 10) {
    EXPECT_EQ(f.RowBytes(17).substr(10, 58), std::string(58, 'W')) << "58 characters start at column 11";
    EXPECT_EQ(f.Attr(11, 17), c.boxAttr);
  }
  EXPECT_EQ(f.RowBytes(18).substr(9, 61), std::string(61, ' '));
}

INSTANTIATE_TEST_SUITE_P(Cases, InfoBoxTest,
                         ::testing::Values(BoxCase{"Empty", 0, 3, 0x1F}, BoxCase{"Nine", 9, 3, 0x1F},
                                           BoxCase{"Ten", 10, 3, 0x1F}, BoxCase{"Monochrome", 10, 7, 0x07}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InfoBox, ClosingPutsTheScreenBackExactly) {
  for (platform::KeyEvent close : {platform::KeyEvent::Char('x'), platform::KeyEvent::Ext(scan::kDown)}) {
    ViewerFixture f(InfoImage(9));
    f.Ext(scan::kPgDn);
    f.StartAndRun();
    const std::vector<platform::Cell> before = f.Cells();
    const platform::ScriptedScreen& s = f.platform.scripted_screen;
    const int column = s.CursorColumn(), row = s.CursorRow(), top = s.CursorTop(), bottom = s.CursorBottom();
    f.Key('I');
    f.platform.scripted_keyboard.Push(close);
    f.Run();
    EXPECT_EQ(f.Cells(), before) << f.Describe();
    EXPECT_EQ(f.viewer->window().FirstLine, 23) << "the key that closes the box does not move the text";
    EXPECT_EQ(s.CursorColumn(), column);
    EXPECT_EQ(s.CursorRow(), row);
    EXPECT_EQ(s.CursorTop(), top);
    EXPECT_EQ(s.CursorBottom(), bottom);
    EXPECT_EQ(f.platform.console.Attr(), f.viewer->window().NormalAttr);
    EXPECT_EQ(f.viewer->toolkit().windows.count, 0);
  }
}

TEST(InfoBox, ResizeWhileOpenRedrawsTextAndBox) {
  ViewerFixture f(InfoImage(3));
  f.Key('I');
  f.platform.scripted_keyboard.PushAction([&] { f.platform.scripted_screen.ResizeTo(40); });
  f.StartAndRun();
  EXPECT_EQ(f.viewer->Shown(), viewer::ViewShown::InfoBox);
  EXPECT_EQ(f.Char(9, 6), 0xDA);
  EXPECT_EQ(f.RowBytes(40).substr(0, 14), " L:   38  38% ") << f.Describe();
  // Row 30 lies below the box and did not exist at the old height, so it shows that the text was
  // drawn again.
  EXPECT_EQ(f.RowBytes(30).substr(0, 8), "Line 29 ");
  // Still one window: the redraw does not leave a second box open.
  EXPECT_EQ(f.viewer->toolkit().windows.count, 1);

}

TEST(InfoBox, ClosingAfterAResizeShowsTheTextAtTheNewHeight) {
  ViewerFixture f(InfoImage(3));
  f.Key('I');
  f.platform.scripted_keyboard.PushAction([&] { f.platform.scripted_screen.ResizeTo(40); });
  // Queued behind the resize, so the box closes on a screen that is already 40 rows high and the
  // cells from before it no longer fit.
  f.Key('x');
  f.StartAndRun();
  ViewerFixture fresh(InfoImage(3), ScreenSetup{40, 3, {}});
  fresh.Start();
  EXPECT_EQ(f.Cells(), fresh.Cells()) << "after the box: the text view at the new height";
}

}  // namespace
}  // namespace viewer_test

#include "viewer/runner/viewer_swap_image.h"

#include <gtest/gtest.h>

#include "tests/support/viewer_fixture.h"

namespace runner {
namespace {

using viewer_test::ImageBuilder;

// Whatever the viewer looks like when it is saved, it looks like that again
// after the bytes are put back, however much changed meanwhile.
TEST(ViewerSwapImageTest, PutsBackScreenWindowsAndState) {
  viewer_test::ViewerFixture fx(ImageBuilder().NumberedLines(60).Margin(2).Scheme(12));
  ASSERT_EQ(fx.Start(), std::nullopt);
  viewer::Viewer& v = *fx.viewer;
  v.OpenAt({17, 8});
  v.RedrawWindow();
  v.toolkit().PushWindow(10, 5, 40, 12, 15, 1, 2);
  v.toolkit().cursor().PlaceCursor(12, 7);
  v.state.EnterRepeatsSearch = true;
  v.menu.SectionChoice = 3;
  SwapImage image = ViewerSwapImage(v);
  std::vector<std::uint8_t> bytes = image.save();
  std::string screen = fx.Describe();
  std::vector<platform::Cell> under(v.toolkit().windows.slots[0]->cells);

  v.toolkit().PopWindow();
  v.RestoreWindow(viewer::WindowViewState{});
  v.state.EnterRepeatsSearch = false;
  v.menu.SectionChoice = 1;
  v.platform().console.SetAttr(0x4F);
  v.platform().console.ClrScr();

  ASSERT_TRUE(image.restore(bytes));
  EXPECT_EQ(fx.Describe(), screen);
  EXPECT_EQ(v.window().FirstLine, 17);
  EXPECT_EQ(v.window().HorizontalOffset, 8);
  EXPECT_EQ(v.window().MarginText, "  ");
  EXPECT_TRUE(v.state.EnterRepeatsSearch);
  EXPECT_EQ(v.menu.SectionChoice, 3);
  ASSERT_EQ(v.toolkit().windows.count, 1);
  EXPECT_EQ(v.toolkit().windows.slots[0]->cells, under);
  EXPECT_EQ(fx.platform.scripted_screen.CursorColumn(), 12);
  EXPECT_EQ(image.save(), bytes);
  v.toolkit().PopWindow();  // the saved window still pops to what was under it
  EXPECT_EQ(fx.Char(10, 5), under.front().ch);
}

TEST(ViewerSwapImageTest, RefusesBytesThatAreNotWhole) {
  viewer_test::ViewerFixture fx(ImageBuilder().NumberedLines(5));
  ASSERT_EQ(fx.Start(), std::nullopt);
  SwapImage image = ViewerSwapImage(*fx.viewer);
  std::vector<std::uint8_t> bytes = image.save();
  std::string screen = fx.Describe();
  // Tries no bytes, half of them, and all but the last one.
  for (std::size_t size : {std::size_t{0}, bytes.size() / 2, bytes.size() - 1}) {
    EXPECT_FALSE(image.restore(std::span(bytes).first(size))) << size;
  }
  // One byte too many is refused as well, so the length has to match exactly.
  bytes.push_back(0);
  EXPECT_FALSE(image.restore(bytes));
  EXPECT_EQ(fx.Describe(), screen);
}

}  // namespace
}  // namespace runner

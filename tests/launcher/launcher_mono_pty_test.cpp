// The package's launcher on a terminal without colours (NO_COLOR): the
// highlighted menu item shows in reverse video, the others do not; the
// picture has no blocks that only a monochrome screen shows.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "tests/support/pty_session.h"

namespace {

constexpr auto kPatience = std::chrono::seconds(60);
const std::string kPackage = LAUNCHER_PACKAGE_DIR;

struct Item {
  int row;
  const char* text;
};
constexpr Item kItems[] = {{11, "Foundlaw"}, {14, "The Amendia"}, {17, "Quit"}};

// Is every cell of the item's text in reverse video?
bool Reversed(const platform::VtermModel& vt, const Item& item) {
  const std::string text = item.text;
  // The label is centred in 32 columns starting at column 23, with an odd blank going to the
  // right. "The Amendia" has 11 characters, so it starts at 23 + 21 / 2 = 33.
  const int column = 23 + (32 - static_cast<int>(text.size())) / 2;
  // Without this check, reversed cells at the right place would pass even if they held some other
  // text.
  if (vt.RowText(item.row).find(text) == std::string::npos) return false;
  for (int i = 0; i < static_cast<int>(text.size()); ++i)
    if (!vt.At(column + i, item.row).reverse) return false;
  return true;
}

TEST(LauncherWithoutColours, TheHighlightedItemIsReversedAndOnlyIt) {
  testsupport::PtyTerminal pty({.argv = {"./launcher"}, .columns = 80, .rows = 25, .env = {"COMSPEC", "LAUNCHER_SETTINGS", "NO_COLOR=1"}, .folder = kPackage});
  ASSERT_TRUE(pty.session.Started()) << pty.session.failure();
  for (int highlighted = 0; highlighted < 3; ++highlighted) {
    if (highlighted > 0) pty.Send("\x1b[B");  // Down
    ASSERT_TRUE(pty.PumpUntil([&] { return Reversed(pty.vt, kItems[highlighted]); }, kPatience))
        << kItems[highlighted].text << " is not shown in reverse video: " << pty.vt.RowText(kItems[highlighted].row);
    // The wait above ends as soon as the new item is reversed, which may be before the old one has
    // been redrawn, so more output is taken in before the others are checked.
    pty.Settle(100);
    for (int other = 0; other < 3; ++other) {
      if (other == highlighted) continue;
      EXPECT_FALSE(Reversed(pty.vt, kItems[other])) << kItems[other].text << " with " << kItems[highlighted].text << " highlighted";
    }
  }
  pty.Send("\x1b");
  std::optional<int> status = pty.WaitEnd(kPatience, 50, 0);
  // The status is empty if the launcher did not end in time, so this must hold before it is
  // dereferenced.
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

std::string Blocks(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "\u2588";
  return out;
}

TEST(LauncherWithoutColours, TheFlagAndTheNoticeRowShowNoStrayBlocks) {
  testsupport::PtyTerminal pty({.argv = {"./launcher"},
                                .columns = 80,
                                .rows = 25,
                                .env = {"COMSPEC", "LAUNCHER_SETTINGS", "NO_COLOR=1"},
                                .folder = kPackage});
  ASSERT_TRUE(pty.session.Started()) << pty.session.failure();
  const std::string notice = "\u2551 " + Blocks(2) + "docview project" + std::string(11, ' ') + "Copyright 2026" +
                             std::string(13, ' ') + "All rights reserved." + "  \u2551";
  ASSERT_TRUE(pty.PumpUntil([&] { return pty.vt.RowText(24) == notice; }, kPatience)) << pty.vt.RowText(24);
  for (int column = 1; column <= 80; ++column) EXPECT_FALSE(pty.vt.At(column, 24).underline) << "column " << column;
  // A row of the flag with three half blocks in colour: whole blocks here.
  EXPECT_EQ(pty.vt.RowText(5), "\u2551 " + Blocks(76) + " \u2551");
  pty.Send("\x1b");
  std::optional<int> status = pty.WaitEnd(kPatience, 50, 0);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace

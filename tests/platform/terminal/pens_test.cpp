// Pen changes: from any pen to any other in each display mode, the change
// is as long as it is priced and leaves the terminal in the pen asked for.
#include "platform/terminal/pens.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/vterm_model.h"

namespace platform {
namespace {

TEST(Pens, AChangeIsAsLongAsPricedAndGivesThePenAskedFor) {
  const TerminalCaps caps = TerminalCaps::Ansi();
  const DisplayMode modes[] = {{false, Bit7::Blink}, {false, Bit7::BrightBackground}, {true, Bit7::Blink}};
  // Pens that share a background, a foreground, both or neither, blinking
  // or bright, and the terminal's default pen.
  const int pens[] = {0x07, 0x17, 0x1F, 0x70, 0x71, 0x4E, 0x0F, 0x87, 0x9F, 0xF0, 0x08, 0x00, kDefaultPen};
  for (const DisplayMode mode : modes) {
    Pens table;
    table.SetUp(mode, caps);
    for (int from : pens) {
      for (int to : pens) {
        const int from_class = table.ClassOf(from), to_class = table.ClassOf(to);
        if (from_class == to_class) continue;
        std::string change;
        table.Append(table.Change(from_class, to_class), change);
        const std::string where = "mono " + std::to_string(mode.monochrome) + " from " + std::to_string(from) + " to " +
                                  std::to_string(to) + ": " + change.substr(1);
        EXPECT_EQ(table.ChangeSize(from_class, to_class), change.size()) << where;
        VtermModel changed(kColumns, 1), direct(kColumns, 1);
        std::string from_full, to_full;
        table.Append(table.Change(kUnknown, from_class), from_full);
        table.Append(table.Change(kUnknown, to_class), to_full);
        changed.Feed(from_full + change + "x");
        direct.Feed(to_full + "x");
        const VtermModel::Seen a = changed.At(1, 1), b = direct.At(1, 1);
        EXPECT_TRUE(a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.underline == b.underline &&
                    a.blink == b.blink && a.reverse == b.reverse)
            << where;
      }
    }
  }
}

}  // namespace
}  // namespace platform

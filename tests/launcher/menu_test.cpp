#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "launcher/screens.h"
#include "platform/process.h"
#include "rig.h"

namespace {

using namespace launcher;
using launcher_test::HighlightedItem;
using launcher_test::LauncherRig;
using launcher_test::TextAt;

// A missing file is only a non-fatal failure here and gives an empty vector, so callers check the
// size before they index rows.
std::vector<std::string> FixtureLines(const std::string& name) {
  std::ifstream in(std::string(LAUNCHER_FIXTURES) + "/" + name);
  EXPECT_TRUE(in) << "missing fixture " << name;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The line end after the last row adds no empty entry, so 25 rows that each end in a line feed
// give 25 lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(MainMenu, PictureCellByCell) {
  LauncherRig rig;
  // The picture includes the date and time, so the clock must be set before Run for the fixtures
  // to match.
  rig.p.scripted_clock.local = {2026, 1, 5, 0, 7, 30};
  std::string text, attrs;
  bool cursor_visible = true;
  rig.Probe([&] {
    text = platform::ScreenText(rig.p.screen);
    attrs = platform::ScreenAttrs(rig.p.screen);
    cursor_visible = rig.p.screen.CursorVisible();
  });
  rig.Key(key::kEsc);
  EXPECT_EQ(rig.Run(), 0);
  std::vector<std::string> want_text = FixtureLines("menu_text.txt"), want_attrs = FixtureLines("menu_attrs.txt");
  std::vector<std::string> got_text = Lines(text), got_attrs = Lines(attrs);
  // These are ASSERTs because an unreadable fixture yields no lines and the loop below would index
  // past the end.
  ASSERT_EQ(want_text.size(), 25u);
  ASSERT_EQ(want_attrs.size(), 25u);
  ASSERT_EQ(got_text.size(), 25u);
  for (std::size_t row = 0; row < 25; ++row) {
    EXPECT_EQ(got_text[row], want_text[row]) << "characters of row " << row + 1;
    EXPECT_EQ(got_attrs[row], want_attrs[row]) << "attributes of row " << row + 1;
  }
  EXPECT_FALSE(cursor_visible);
}

// The date and time fields move on at each new minute while the menu waits
// for a key, not only when a key is pressed.
TEST(MainMenu, TheClockMovesOnWhileNoKeyIsPressed) {
  LauncherRig rig;
  platform::ScriptedClock& clock = rig.p.scripted_clock;
  clock.local = {2026, 1, 5, 0, 7, 30};
  std::vector<std::string> seen;
  auto look = [&] { seen.push_back(Lines(platform::ScreenText(rig.p.screen))[2]); };
  auto pass = [&](platform::LocalTime now, std::uint64_t ms) {
    rig.Probe([&clock, now, ms] {
      clock.local = now;
      clock.Advance(ms);
    });
  };
  rig.Probe(look);
  pass({2026, 1, 5, 0, 7, 59}, 29'000);
  rig.Probe(look);
  pass({2026, 1, 5, 0, 8, 0}, 1'000);
  rig.Probe(look);
  pass({2026, 1, 5, 1, 0, 0}, 60'000);
  rig.Probe(look);
  rig.Key(key::kEsc);
  EXPECT_EQ(rig.Run(), 0);
  const std::string at_start = FixtureLines("menu_text.txt")[2];
  auto showing = [&](const std::string& time) {
    std::string row = at_start;
    row.replace(row.find("12:07AM"), 7, time);
    return row;
  };
  EXPECT_EQ(seen, (std::vector<std::string>{at_start, at_start, showing("12:08AM"), showing(" 1:00AM")}));
}

// On a monochrome screen the flag has no half blocks, whose other half would
// show black, and the notice row shows its texts on blanks only.
TEST(MainMenu, TheMonochromePictureHasNoStrayBlocks) {
  LauncherRig rig;
  rig.p.scripted_screen.SetVideoMode(7);
  rig.p.scripted_clock.local = {2026, 1, 5, 0, 7, 30};
  std::string text, attrs;
  rig.Probe([&] {
    text = platform::ScreenText(rig.p.screen);
    attrs = platform::ScreenAttrs(rig.p.screen);
  });
  rig.Key(key::kEsc);
  EXPECT_EQ(rig.Run(), 0);
  const std::vector<std::string> rows = Lines(text), row_attrs = Lines(attrs);
  ASSERT_EQ(rows.size(), 25u);
  auto blocks = [](int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "█";
    return out;
  };
  EXPECT_EQ(rows[4], "║ " + blocks(76) + " ║");
  auto attrs_of = [](std::initializer_list<std::pair<const char*, int>> runs) {
    std::string out;
    for (const auto& [attr, count] : runs)
      for (int i = 0; i < count; ++i) out += attr;
    return out;
  };
  // Row 5 in colour: a red stripe, a half block, white, a half block, red, a half block.
  EXPECT_EQ(row_attrs[4], attrs_of({{"0F", 2}, {"44", 51}, {"0F", 12}, {"0F", 1}, {"44", 11}, {"0F", 3}}));
  std::string notice = "║ " + blocks(2) + "docview project" + std::string(11, ' ') + "Copyright 2026" +
                       std::string(13, ' ') + "All rights reserved." + std::string(2, ' ') + "║";
  EXPECT_EQ(rows[23], notice);
  EXPECT_EQ(row_attrs[23], attrs_of({{"0F", 2}, {"11", 2}, {"1F", 74}, {"0F", 2}}));
  for (std::size_t row = 0; row < rows.size(); ++row)
    EXPECT_TRUE(rows[row].find("▄") == std::string::npos && rows[row].find("▀") == std::string::npos)
        << "row " << row + 1 << ": " << rows[row];
}

// Expected fields are padded to their full width: month and hour with a blank, day and minute with
// a zero. Hour 0 shows as 12 AM, hour 12 as 12 PM and hour 13 as " 1" PM.
struct ClockCase {
  platform::LocalTime now;
  const char* date;
  const char* time;
};

TEST(MainMenu, DateAndTimeFields) {
  const ClockCase cases[] = {
      {{2026, 1, 5, 0, 7, 0}, " 1/05/26", "12:07AM"},
      {{1999, 12, 31, 23, 59, 59}, "12/31/99", "11:59PM"},
      {{2000, 10, 1, 12, 0, 0}, "10/01/00", "12:00PM"},
      {{2031, 7, 19, 9, 5, 0}, " 7/19/31", " 9:05AM"},
      {{2031, 7, 19, 11, 30, 0}, " 7/19/31", "11:30AM"},
      {{2031, 7, 19, 13, 1, 0}, " 7/19/31", " 1:01PM"},
  };
  for (const ClockCase& c : cases) {
    // Esc ends the program, so each case needs its own rig.
    LauncherRig rig;
    rig.p.scripted_clock.local = c.now;
    std::string date, time;
    rig.Probe([&] {
      // The lengths 8 and 7 are the full field widths, so a leading blank such as the one in "
      // 9:05AM" is compared too.
      date = TextAt(rig.p.screen, kDateRow, kDateColumn, 8);
      time = TextAt(rig.p.screen, kTimeRow, kTimeColumn, 7);
    });
    rig.Key(key::kEsc);
    rig.Run();
    EXPECT_EQ(date, c.date) << c.date;
    EXPECT_EQ(time, c.time) << c.time;
  }
}

// A key script: codes, with 0 standing for a look at the screen (which
// item is highlighted, how many beeps so far).
struct MenuCase {
  const char* name;
  std::vector<KeyCode> keys;
  std::vector<std::string> runs;  // the viewers started, in order
  std::vector<int> highlighted;   // at each look
  // This is the count at the last look; it is not compared when the script has no look.
  int beeps;
  bool ends_by_itself;  // the script ends the program before its last key
};

TEST(MainMenu, Keys) {
  const std::string foundlaw = kFoundlawViewer, amendia = kAmendiaViewer;
  // Up on the first item returns to the item chosen earlier: Down and Enter run item 2, Home goes
  // to item 1, and Up then lands on 2, giving the looks {1, 2}. With no earlier choice Up stays on
  // 1. A letter search starts after the highlighted item and wraps round, so 'f' on item 1 finds
  // item 1 again without a beep, while a letter that matches nothing beeps once.
  const MenuCase cases[] = {
      {"Esc ends", {key::kEsc}, {}, {}, 0, true},
      {"Ctrl+Esc ends", {key::kCtrlEsc}, {}, {}, 0, true},
      {"Enter on Quit ends", {key::kEnd, key::kEnter}, {}, {}, 0, true},
      {"Down on Quit chooses it", {key::kDown, key::kDown, key::kDown}, {}, {}, 0, true},
      {"Ctrl+Enter on Quit ends", {key::kEnd, key::kCtrlEnter}, {}, {}, 0, true},
      {"first item highlighted at start", {0}, {}, {1}, 0, false},
      {"Enter starts Foundlaw and comes back on it", {key::kEnter, 0}, {foundlaw}, {1}, 0, false},
      {"Down Enter starts The Amendia", {key::kDown, key::kEnter, 0}, {amendia}, {2}, 0, false},
      {"Ctrl+Enter starts the highlighted item", {key::kDown, key::kCtrlEnter, 0}, {amendia}, {2}, 0, false},
      {"Up on the first item with no earlier choice", {key::kUp, 0}, {}, {1}, 0, false},
      {"Up on the first item after a choice", {key::kDown, key::kEnter, key::kHome, 0, key::kUp, 0}, {amendia}, {1, 2}, 0, false},
      {"Up moves up", {key::kEnd, key::kUp, 0}, {}, {2}, 0, false},
      {"t highlights The Amendia", {'t', 0}, {}, {2}, 0, false},
      {"T highlights The Amendia", {'T', 0}, {}, {2}, 0, false},
      {"q highlights Quit without choosing it", {'q', 0}, {}, {3}, 0, false},
      {"F on the first item finds itself last", {'f', 0}, {}, {1}, 0, false},
      {"x beeps", {'x', 0}, {}, {1}, 1, false},
      {"a blank never matches", {' ', 0}, {}, {1}, 1, false},
      {"Tab wraps to the first", {key::kEnd, key::kTab, 0}, {}, {1}, 0, false},
      {"Shift+Tab wraps to the last", {key::kShiftTab, 0}, {}, {3}, 0, false},
      {"Left and Right stay", {key::kDown, key::kLeft, key::kRight, 0}, {}, {2}, 0, false},
      {"F1 and back keeps the item", {key::kDown, key::kF1, key::kEnter, 0}, {}, {2}, 0, false},
      {"F1, Esc in the window, keeps the item", {key::kEnd, key::kF1, key::kEsc, 0}, {}, {3}, 0, false},
      {"two runs, each item comes back", {key::kEnter, 0, key::kDown, key::kEnter, 0}, {foundlaw, amendia}, {1, 2}, 0, false},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherRig rig;
    std::vector<int> seen;
    // No real count is -1, so a look that never ran cannot pass for zero beeps.
    int beeps_at_end = -1;
    for (KeyCode code : c.keys) {
      // A look is queued in the same script as the keys, so it runs between the keys on either
      // side of it.
      if (code == 0)
        rig.Probe([&] {
          seen.push_back(HighlightedItem(rig.p.screen));
          beeps_at_end = rig.p.scripted_screen.bells;
        });
      else
        rig.Key(code);
    }
    // Ctrl+Esc ends the program from the menu whichever item is highlighted, so it suits every
    // script that does not end by itself.
    if (!c.ends_by_itself) rig.Key(key::kCtrlEsc);
    EXPECT_EQ(rig.Run(), 0);
    // An empty queue proves that the program did not end early. If the second of the three Downs
    // had already chosen Quit, the third would still be pending.
    EXPECT_EQ(rig.p.scripted_keyboard.Pending(), 0u);
    EXPECT_EQ(rig.starter.commands, c.runs);
    EXPECT_EQ(seen, c.highlighted);
    if (!c.highlighted.empty()) {
      EXPECT_EQ(beeps_at_end, c.beeps);
    }
  }
}

// The scan codes equal the letters t, w, f and q. Read as characters, 0x74 would highlight item 2
// and 0x71 item 3; 0x66 would stay on item 1 but make no beep, which is why both the highlight and
// the beep count are checked.
TEST(MainMenu, ExtendedKeysWithoutAMeaningBeepAndKeepTheHighlight) {
  // Ctrl+Right, Ctrl+Home, Ctrl+F9, Alt+F10: scan codes that are letters.
  for (std::uint8_t scan : {0x74, 0x77, 0x66, 0x71}) {
    SCOPED_TRACE(int(scan));
    LauncherRig rig;
    int highlighted = 0, beeps = 0;
    // The event is pushed directly because rig.Key would send a code below 256 as a character.
    rig.p.scripted_keyboard.Push(platform::KeyEvent::Ext(scan));
    rig.Probe([&] {
      highlighted = HighlightedItem(rig.p.screen);
      beeps = rig.p.scripted_screen.bells;
    });
    rig.Key(key::kCtrlEsc);
    EXPECT_EQ(rig.Run(), 0);
    EXPECT_EQ(highlighted, 1);
    EXPECT_EQ(beeps, 1);
  }
}

TEST(MainMenu, ViewerRunsOnABlankScreenAndTheMenuComesBack) {
  LauncherRig rig;
  rig.p.scripted_clock.local = {2026, 3, 4, 10, 15, 0};
  std::string menu_before, menu_after, during;
  bool suspended_during = false, cursor_during = false;
  rig.Probe([&] { menu_before = platform::ScreenText(rig.p.screen); });
  rig.Key(key::kEnter);
  // This hook runs inside the starter's Start, so it sees the screen exactly as a viewer would
  // find it.
  rig.starter.during = [&] {
    during = platform::ScreenAttrs(rig.p.screen);
    suspended_during = rig.p.scripted_screen.suspended;
    cursor_during = rig.p.screen.CursorVisible() && rig.p.screen.CursorRow() == 25 && rig.p.screen.CursorColumn() == 1;
    EXPECT_EQ(platform::RowBytes(rig.p.screen, 11), std::string(80, ' '));
    // The clock moves while the viewer runs, so the menu shows 1:40PM afterwards only if it reads
    // the clock again.
    rig.p.scripted_clock.local = {2026, 3, 4, 13, 40, 0};
  };
  bool cursor_after = true;
  rig.Probe([&] {
    menu_after = platform::ScreenText(rig.p.screen);
    cursor_after = rig.p.screen.CursorVisible();
  });
  rig.Key(key::kCtrlEsc);
  EXPECT_EQ(rig.Run(), 0);
  ASSERT_EQ(rig.starter.commands.size(), 1u);
  EXPECT_EQ(rig.starter.commands[0], std::string("FD\x7F" "LAW.EXE"));
  std::string blank_attrs;
  for (int row = 0; row < 25; ++row) {
    // Each cell gives two hex digits, so a blank row is "07" eighty times and a line feed.
    for (int column = 0; column < 80; ++column) blank_attrs += "07";
    blank_attrs += '\n';
  }
  EXPECT_EQ(during, blank_attrs);
  EXPECT_TRUE(suspended_during);
  EXPECT_TRUE(cursor_during);
  EXPECT_FALSE(rig.p.scripted_screen.suspended);
  EXPECT_EQ(rig.p.scripted_screen.resumes, 1);
  // The same picture, with the time of the return.
  std::vector<std::string> before = Lines(menu_before), after = Lines(menu_after);
  ASSERT_EQ(after.size(), 25u);
  // Index 2 is the third screen row, which holds the time; it has to change from 10:15AM while the
  // other 24 rows stay the same.
  EXPECT_NE(after[2], before[2]);
  for (std::size_t row = 0; row < 25; ++row)
    if (row != 2) {
      EXPECT_EQ(after[row], before[row]) << "row " << row + 1;
    }
  EXPECT_NE(after[2].find(" 1:40PM"), std::string::npos) << after[2];
  EXPECT_FALSE(cursor_after);
}

// A viewer that cannot be started says so in the stop box, over the menu;
// Enter puts the menu back as it was, and it goes on working.
TEST(MainMenu, AViewerThatCannotStartSaysWhyAndTheMenuGoesOn) {
  LauncherRig rig;
  rig.starter.status = platform::kDosAccessDenied;
  std::string menu_before, box, menu_after;
  int beeps = 0;
  rig.Probe([&] { menu_before = platform::ScreenText(rig.p.screen); });
  rig.Key(key::kEnter);
  rig.Probe([&] { box = TextAt(rig.p.screen, 13, 18, 46); });
  rig.Key(key::kEnter);
  rig.Probe([&] {
    menu_after = platform::ScreenText(rig.p.screen);
    beeps = rig.p.scripted_screen.bells;
  });
  rig.Keys({key::kDown, key::kEnter, key::kEnter, key::kCtrlEsc});
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_EQ(box, launcher::Centre("'Cannot Run FD\x7F"
                                  "LAW.EXE - ACCESS DENIED'",
                                  46));
  EXPECT_EQ(menu_after, menu_before);
  EXPECT_EQ(beeps, 0);
  EXPECT_EQ(rig.starter.commands, (std::vector<std::string>{"FD\x7F" "LAW.EXE", "AMENDS\x7F.EXE"}));
}

// No probe is needed here, as the rig's screen outlives Run and keeps the final picture. The
// attribute is sampled at column 40 of each row.
TEST(MainMenu, ProgramEndsOnTheBlankScreen) {
  LauncherRig rig;
  rig.Key(key::kEsc);
  EXPECT_EQ(rig.Run(), 0);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(platform::RowBytes(rig.p.screen, row), std::string(80, ' '));
    EXPECT_EQ(rig.p.screen.At(40, row).attr, 0x07);
  }
}

}  // namespace

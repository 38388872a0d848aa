#include "viewer/search/find_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "tests/search/search_fixture.h"
#include "tests/support/temp_folder.h"
#include "viewer/places/places.h"
#include "viewer/search/go_to.h"

namespace {

using search_test::Document;
using search_test::FindFixture;
using viewer_test::ImageBuilder;
namespace key = platform::key;
namespace scan = platform::scan;

struct Place {
  int line, column;
  friend bool operator==(const Place&, const Place&) = default;
};

std::ostream& operator<<(std::ostream& out, const Place& p) { return out << p.line << ":" << p.column; }

Place Current(FindFixture& f) {
  search::HitPlace p = f.find.PlaceOf(f.find.state.CurrentHit);
  return Place{static_cast<int>(p.first.line), p.first.column};
}

// The screen row a hit's line is shown on.
int RowOf(FindFixture& f, int line) { return line - f.viewer().window().FirstLine + 2; }

TEST(FindCommands, NextVisitsEveryHitInOrderAndWrapsBothWays) {
  FindFixture f(Document(60, {{3, "a fox and a fox"},
                              {7, "the quick brown"},
                              {8, "fox jumps"},
                              {20, "two fo-"},
                              {21, "   xes"},
                              {40, "FOX"},
                              {55, "firefox"}}));
  f.Start();
  const std::vector<Place> hits = {{3, 3}, {3, 13}, {8, 1}, {20, 5}, {40, 1}, {55, 5}};
  ASSERT_TRUE(f.find.FindFromWindow("fox", false));
  for (std::size_t k = 0; k < hits.size(); ++k) {
    if (k > 0) f.find.NextHit(true);
    EXPECT_EQ(Current(f), hits[k]) << k;
    EXPECT_TRUE(f.StatusSays("Hit " + std::to_string(k + 1) + " of 6")) << f.Status();
    EXPECT_FALSE(f.StatusSays("wrapped")) << k;
    const viewer::Viewer& v = f.viewer();
    EXPECT_EQ(f.Attr(hits[k].column, RowOf(f, hits[k].line)), v.window().HitColour) << k << "\n" << f.fx().Describe();
  }
  f.find.NextHit(true);
  EXPECT_EQ(Current(f), hits.front());
  EXPECT_TRUE(f.StatusSays("Search wrapped to the top.  Hit 1 of 6")) << f.Status();
  f.find.NextHit(false);
  EXPECT_EQ(Current(f), hits.back());
  EXPECT_TRUE(f.StatusSays("Search wrapped to the bottom.  Hit 6 of 6")) << f.Status();
  f.find.NextHit(false);
  EXPECT_EQ(Current(f), hits[4]);
}

TEST(FindCommands, BackwardSearchStartsAboveTheWindowAndNFollowsIt) {
  FindFixture f(Document(200, {{5, "fox one"}, {50, "fox two"}, {150, "fox three"}}));
  f.Start();
  f.viewer().OpenAt({100, 0});
  ASSERT_TRUE(f.find.FindFromWindow("fox", true));
  EXPECT_EQ(Current(f), (Place{50, 1}));
  f.find.NextHit(true);  // n: on in the same direction, backward
  EXPECT_EQ(Current(f), (Place{5, 1}));
  f.find.NextHit(true);
  EXPECT_EQ(Current(f), (Place{150, 1}));
  EXPECT_TRUE(f.StatusSays("Search wrapped to the bottom.  Hit 3 of 3")) << f.Status();
  // Forward from above every hit's line ...
  f.viewer().OpenAt({1, 0});
  ASSERT_TRUE(f.find.FindFromWindow("fox", false));
  EXPECT_EQ(Current(f), (Place{5, 1}));
  // ... and from below the last one it comes round.
  f.viewer().OpenAt({160, 0});
  ASSERT_TRUE(f.find.FindFromWindow("fox", false));
  EXPECT_EQ(Current(f), (Place{5, 1}));
  EXPECT_TRUE(f.StatusSays("Search wrapped to the top")) << f.Status();
}

TEST(FindCommands, AHitComesToRow12WithTheWindowShiftedToShowIt) {
  struct Case {
    const char* name;
    int line;
    std::string text;
    int shift_before;
    std::uint16_t first_line;
    int offset;
    int row, column;  // of the hit's first cell
  } cases[] = {
      {"line 500", 500, "find the target", 0, 490, 0, 12, 10},
      {"line 5", 5, "target", 0, 1, 0, 6, 1},
      {"column 91 at the line end", 500, std::string(90, '-') + "target", 0, 490, 16, 12, 75},
      {"column 91 with more after it", 500, std::string(90, '-') + "target and more", 0, 490, 24, 12, 67},
      {"a shifted window that shows it stays", 500, std::string(90, '-') + "target", 20, 490, 20, 12, 71},
      {"left of a shifted window", 500, "a target", 40, 490, 0, 12, 3},
  };
  for (const Case& c : cases) {
    FindFixture f(Document(600, {{c.line, c.text}}));
    f.Start();
    f.viewer().OpenAt({1, static_cast<std::uint8_t>(c.shift_before)});
    ASSERT_TRUE(f.find.FindFromWindow("target", false)) << c.name;
    const viewer::Viewer& v = f.viewer();
    EXPECT_EQ(v.window().FirstLine, c.first_line) << c.name;
    EXPECT_EQ(v.window().HorizontalOffset, c.offset) << c.name;
    EXPECT_EQ(f.out.Row(c.row).substr(static_cast<std::size_t>(c.column - 1), 6), "target") << c.name << "\n"
                                                                                            << f.fx().Describe();
    for (int column = c.column; column < c.column + 6; ++column)
      EXPECT_EQ(f.Attr(column, c.row), v.window().HitColour) << c.name << " column " << column;
  }
}

TEST(FindCommands, AHitOverALineBreakIsMarkedOnBothRows) {
  FindFixture f(Document(60, {{30, "the quick"}, {31, "  brown fox"}}));
  f.Start();
  ASSERT_TRUE(f.find.FindFromWindow("quick brown", false));
  const std::uint8_t hit = f.viewer().window().HitColour, normal = f.viewer().window().NormalAttr;
  for (int column = 1; column <= 12; ++column) {
    EXPECT_EQ(f.Attr(column, 12), column >= 5 && column <= 9 ? hit : normal) << "row 12 column " << column;
    EXPECT_EQ(f.Attr(column, 13), column >= 3 && column <= 7 ? hit : normal) << "row 13 column " << column;
  }
}

TEST(FindCommands, EveryHitOnTheScreenIsMarkedAndTheMarksFollowTheWindow) {
  ImageBuilder image = Document(60, {{3, "cat and cat"}, {5, "a cat"}});
  image.Scheme(4);
  FindFixture f(image);
  f.Start();
  ASSERT_TRUE(f.find.FindFromWindow("cat", false));
  viewer::Viewer& v = f.viewer();
  ASSERT_EQ(v.window().AllHitsColour, 0x60);
  const auto expect_marks = [&](const char* when) {
    const int row3 = RowOf(f, 3), row5 = RowOf(f, 5);
    EXPECT_EQ(f.Attr(1, row3), v.window().HitColour) << when;
    EXPECT_EQ(f.Attr(9, row3), v.window().AllHitsColour) << when;
    EXPECT_EQ(f.Attr(3, row5), v.window().AllHitsColour) << when;
    EXPECT_EQ(f.Attr(5, row3), v.window().NormalAttr) << when;
  };
  expect_marks("after the search");
  v.RunCommand("ShiftRight");
  EXPECT_EQ(f.Attr(1, RowOf(f, 3)), v.window().NormalAttr) << "the shift mark's cell is not marked";
  EXPECT_EQ(f.Attr(2, RowOf(f, 3)), v.window().AllHitsColour) << "column 10 comes to column 2";
  EXPECT_EQ(f.Attr(3, RowOf(f, 3)), v.window().AllHitsColour) << "column 11 comes to column 3";
  v.RunCommand("ShiftLeft");
  v.RunCommand("LineDown");
  v.RunCommand("LineUp");
  v.RunCommand("PageForward");
  v.RunCommand("PageBack");
  expect_marks("after scrolling");
  v.RunCommand("NextColourScheme");
  EXPECT_EQ(v.window().AllHitsColour, 0x2F);
  expect_marks("after a colour change");
  f.out.fx.platform.scripted_screen.ResizeTo(30);
  v.platform().on_resize();
  expect_marks("after a resize");
  EXPECT_TRUE(f.find.ClearHighlights());
  EXPECT_EQ(f.Attr(1, RowOf(f, 3)), v.window().NormalAttr);
  EXPECT_EQ(f.Attr(9, RowOf(f, 3)), v.window().NormalAttr);
  EXPECT_FALSE(f.find.ClearHighlights());
}

TEST(FindCommands, MonochromeMarksAreReverseAndUnderlined) {
  FindFixture f(Document(20, {{3, "cat and cat"}}), viewer_test::ScreenSetup{25, 7, {}});
  f.Start();
  ASSERT_TRUE(f.find.FindFromWindow("cat", false));
  EXPECT_EQ(f.Attr(1, 4), 0x70);
  EXPECT_EQ(f.Attr(9, 4), 0x01);
}

TEST(FindCommands, CaseIsFoldedUnlessACapitalIsTypedOrAltITurnsItOff) {
  struct Case {
    const char* name;
    std::string line;
    std::string text;
    bool case_blind;
    bool found;
  } cases[] = {
      {"small letters find capitals", "THE CAT", "cat", true, true},
      {"\x82 finds \x90", "CAF\x90", "caf\x82", true, true},
      {"\x94 finds \x99", "\x99L", "\x94l", true, true},
      {"a capital matches exactly", "the cat", "Cat", true, false},
      {"a capital matches itself", "the Cat", "Cat", true, true},
      {"an accented capital matches exactly", "caf\x82", "CAF\x90", true, false},
      {"Alt-I off: small letters match exactly", "THE CAT", "cat", false, false},
  };
  for (const Case& c : cases) {
    FindFixture f(Document(20, {{9, c.line}}));
    f.Start();
    if (!c.case_blind) f.find.ToggleCaseBlind();
    EXPECT_EQ(f.find.FindFromWindow(c.text, false), c.found) << c.name;
  }
}

TEST(FindCommands, AltITogglesAndCountsAgain) {
  FindFixture f(Document(20, {{3, "Cat cat CAT"}}));
  f.Start();
  ASSERT_TRUE(f.find.FindFromWindow("cat", false));
  EXPECT_TRUE(f.StatusSays("Hit 1 of 3"));
  f.find.ToggleCaseBlind();
  EXPECT_TRUE(f.StatusSays("Case-blind search: off")) << f.Status();
  EXPECT_EQ(f.find.state.Hits.size(), 1u);
  EXPECT_EQ(f.Attr(5, 4), f.viewer().window().HitColour);
  EXPECT_EQ(f.Attr(1, 4), f.viewer().window().NormalAttr);
  f.find.ToggleCaseBlind();
  EXPECT_TRUE(f.StatusSays("Case-blind search: on")) << f.Status();
  EXPECT_EQ(f.find.state.Hits.size(), 3u);
}

TEST(FindCommands, AMissSaysSoAndMovesNothing) {
  FindFixture f(Document(300, {{200, "a cat"}}));
  f.Start();
  f.viewer().OpenAt({40, 8});
  EXPECT_FALSE(f.find.FindFromWindow("zebra", false));
  EXPECT_EQ(f.viewer().window().FirstLine, 40);
  EXPECT_EQ(f.viewer().window().HorizontalOffset, 8);
  EXPECT_TRUE(f.StatusSays("Not found: zebra")) << f.Status();
  EXPECT_TRUE(f.viewer().jumps().Places.empty());
}

TEST(FindCommands, ThePromptTakesTheTextAndAnEmptyOneTakesTheMarksAway) {
  FindFixture f(Document(40, {{3, "a fox"}, {30, "another fox"}}));
  f.Start();
  std::vector<std::string> shown;
  f.fx().platform.scripted_screen.on_present = [&] { shown.push_back(f.Status()); };
  f.fx().Text("fox").Key(key::kEnter);
  ASSERT_TRUE(f.Call([&] { f.find.AskAndFind(false); }));
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().substr(0, 7), " Find: ") << ::testing::PrintToString(shown);
  EXPECT_EQ(f.find.state.FindText, "fox");
  EXPECT_TRUE(f.find.state.HighlightsShown);
  // Esc keeps everything.
  f.fx().Text("cat").Key(key::kEsc);
  ASSERT_TRUE(f.Call([&] { f.find.AskAndFind(false); }));
  EXPECT_EQ(f.find.state.FindText, "fox");
  EXPECT_TRUE(f.find.state.HighlightsShown);
  // An empty text: the marks go, the text stays for n.
  f.fx().Key(key::kEnter);
  ASSERT_TRUE(f.Call([&] { f.find.AskAndFind(false); }));
  EXPECT_FALSE(f.find.state.HighlightsShown);
  EXPECT_EQ(f.Attr(3, 4), f.viewer().window().NormalAttr);
  f.find.NextHit(true);
  EXPECT_TRUE(f.find.state.HighlightsShown);
  EXPECT_TRUE(f.StatusSays("of 2")) << f.Status();
}

TEST(GoTo, ReadsALineAShareOrASection) {
  const std::vector<search::SectionEntry> sections = {
      {"  Preface   ", 1}, {"Part One", 40}, {"Part Two", 900}, {"6. Colour schemes", 1100}};
  struct Case {
    const char* answer;
    std::uint16_t line;
    const char* message;
  } cases[] = {
      {"120", 120, ""},
      {"  7 ", 7, ""},
      {"1358", 1358, ""},
      {"9999", 0, "No line 9999: the document has 1,358 lines"},
      {"0", 0, "No line 0: the document has 1,358 lines"},
      {"50%", 679, ""},
      {"0%", 1, ""},
      {"100%", 1358, ""},
      {"101%", 0, "No share 101%: give 0% to 100%"},
      {"part t", 900, ""},
      {"PART", 40, ""},
      {"pre", 1, ""},
      {"colour", 1100, ""},
      {"schemes", 1100, ""},
      {"two", 900, ""},
      {"Prefice", 0, "No section title starts with \"Prefice\"; the nearest is \"Preface\""},
      {"colr", 0, "No section title starts with \"colr\"; the nearest is \"6. Colour schemes\""},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    search::GoToTarget target = search::ParseGoTo(c.answer, 1358, sections);
    EXPECT_EQ(target.line, c.line) << c.answer;
    EXPECT_EQ(target.message, c.message) << c.answer;
  }
  EXPECT_EQ(search::ParseGoTo("intro", 10, {}).message, "The document has no sections");
  EXPECT_EQ(search::ParseGoTo("11", 1, {}).message, "No line 11: the document has 1 line");
}

TEST(GoTo, MovesTheWindowOrSaysWhyNot) {
  ImageBuilder image = Document(1358);
  image.Section("Opening", 1).Section("Closing words", 1200);
  FindFixture f(image);
  f.Start("\r");  // the section menu at start
  struct Case {
    const char* answer;
    std::uint16_t first_line;
    const char* message;
  } cases[] = {
      {"120", 120, nullptr},
      {"closing", 1200, nullptr},
      {"9999", 1200, "No line 9999: the document has 1,358 lines"},
  };
  for (const Case& c : cases) {
    f.fx().Text(c.answer).Key(key::kEnter);
    ASSERT_TRUE(f.Call([&] { f.find.GoTo(); })) << c.answer;
    EXPECT_EQ(f.viewer().window().FirstLine, c.first_line) << c.answer;
    if (c.message) {
      EXPECT_TRUE(f.StatusSays(c.message)) << f.Status();
    }
  }
  // A long answer stops at the field's end.
  f.fx().Text(std::string(60, '1')).Key(key::kEnter);
  ASSERT_TRUE(f.Call([&] { f.find.GoTo(); }));
  EXPECT_TRUE(f.StatusSays("No line " + std::string(37, '1'))) << f.Status();
}

TEST(JumpBack, BackspaceReturnsFromEveryKindOfJump) {
  struct Case {
    const char* name;
    std::function<void(FindFixture&)> jump;
  } cases[] = {
      {"a search", [](FindFixture& f) { f.find.FindFromWindow("needle", false); }},
      {"n", [](FindFixture& f) { f.find.NextHit(true); }},
      {"F",
       [](FindFixture& f) {
         f.fx().Key('f').Text("needle").Key(key::kEnter).Key('G');
         f.fx().Run();
       }},
      {"go to",
       [](FindFixture& f) {
         f.fx().Text("250").Key(key::kEnter);
         f.Call([&] { f.find.GoTo(); });
       }},
      {"the hit list",
       [](FindFixture& f) {
         f.fx().Ext(scan::kEnd).Key(key::kEnter);
         f.Call([&] { f.find.ShowHitList(); });
       }},
      {"the section menu",
       [](FindFixture& f) {
         f.fx().Ext(scan::kDown).Key(key::kEnter);
         f.Call([&] { f.viewer().SectionMenu(); });
       }},
      {"Home", [](FindFixture& f) { f.viewer().RunCommand("FirstPage"); }},
      {"End", [](FindFixture& f) { f.viewer().RunCommand("LastPage"); }},
      {"' to the last place",
       [](FindFixture& f) {
         f.fx().Key('\'');
         f.fx().Run();
       }},
      {"a bookmark's number",
       [](FindFixture& f) {
         f.fx().Key('1');
         f.fx().Run();
       }},
      {"the bookmark window",
       [](FindFixture& f) {
         f.fx().Key('b').Key(key::kEnter);
         f.fx().Run();
       }},
  };
  for (const Case& c : cases) {
    ImageBuilder image = Document(400, {{150, "needle"}, {350, "needle"}});
    image.Section("One", 1).Section("Two", 300);
    FindFixture f(image);
    // The places of an earlier run: the last place and bookmark 1.
    testsupport::TempFolder folder;
    places::StateStore store(folder.path.string());
    places::Places kept(f.viewer(), store, places::ReadEdition(f.viewer().document()), "/bin/book");
    kept.Install({});
    places::Place last, bookmark;
    last.line = 250;
    bookmark.line = 280;
    kept.state.ResumePlace = last;
    kept.state.Reading.bookmarks[0] = bookmark;
    f.Start("\r");
    f.find.state.FindText = "needle";
    f.viewer().OpenAt({120, 8});
    f.viewer().RedrawWindow();
    const std::string row_before = f.out.Row(2);
    c.jump(f);
    ASSERT_NE(f.viewer().window().FirstLine, 120) << c.name;
    f.viewer().RunCommand("JumpBack");
    EXPECT_EQ(f.viewer().window().FirstLine, 120) << c.name;
    EXPECT_EQ(f.viewer().window().HorizontalOffset, 8) << c.name;
    EXPECT_TRUE(f.StatusSays("Back to line 120")) << c.name << ": " << f.Status();
    EXPECT_EQ(f.out.Row(2), row_before) << c.name;
  }
}

TEST(JumpBack, RemembersTheLatestTwoHundredPlaces) {
  FindFixture f(Document(300));
  f.Start();
  for (int line = 1; line <= 210; ++line) {
    f.fx().Text(std::to_string(line + 1)).Key(key::kEnter);
    ASSERT_TRUE(f.Call([&] { f.find.GoTo(); }));
  }
  for (int back = 210; back > 10; --back) {
    f.viewer().RunCommand("JumpBack");
    ASSERT_EQ(f.viewer().window().FirstLine, back) << back;
  }
  f.viewer().RunCommand("JumpBack");
  EXPECT_EQ(f.viewer().window().FirstLine, 11);
  EXPECT_TRUE(f.StatusSays("No earlier place to go back to")) << f.Status();
}

// Going back keeps the places gone back from: forward goes to them again,
// latest first, until a new jump starts a new way.
TEST(JumpBack, ForwardGoesAgainWhereBackCameFrom) {
  FindFixture f(Document(300));
  f.Start();
  for (int line : {50, 100, 150}) {
    f.fx().Text(std::to_string(line)).Key(key::kEnter);
    ASSERT_TRUE(f.Call([&] { f.find.GoTo(); }));
  }
  const auto at = [&] { return static_cast<int>(f.viewer().window().FirstLine); };
  f.viewer().RunCommand("JumpBack");
  f.viewer().RunCommand("JumpBack");
  EXPECT_EQ(at(), 50);
  f.viewer().RunCommand("JumpForward");
  EXPECT_EQ(at(), 100);
  EXPECT_TRUE(f.StatusSays("Forward to line 100")) << f.Status();
  f.viewer().RunCommand("JumpForward");
  EXPECT_EQ(at(), 150);
  f.viewer().RunCommand("JumpForward");
  EXPECT_TRUE(f.StatusSays("No later place to go forward to")) << f.Status();
  f.viewer().RunCommand("JumpBack");
  f.fx().Text("20").Key(key::kEnter);
  ASSERT_TRUE(f.Call([&] { f.find.GoTo(); }));
  f.viewer().RunCommand("JumpForward");
  EXPECT_EQ(at(), 20);
  EXPECT_TRUE(f.StatusSays("No later place to go forward to")) << f.Status();
}

TEST(HitList, ListsEveryHitAndGoesToTheChosenOne) {
  std::vector<std::pair<int, std::string>> lines;
  for (int n = 1; n <= 300; ++n) lines.push_back({n * 2, "item " + std::to_string(n) + " of the word list"});
  ImageBuilder image = Document(610, lines);
  image.Section("Front", 1).Section("Back matter", 400);
  FindFixture f(image);
  f.Start("\r");
  ASSERT_TRUE(f.find.FindFromWindow("word", false));
  f.find.NextHit(true);
  std::vector<std::string> screens;
  f.fx().platform.scripted_screen.on_present = [&] {
    screens.push_back(f.out.Row(2) + "\n" + f.out.Row(3) + "\n" + f.out.Row(4));
  };
  f.fx().Key(key::kEsc);
  ASSERT_TRUE(f.Call([&] { f.find.ShowHitList(); }));
  ASSERT_FALSE(screens.empty());
  EXPECT_NE(screens.front().find("300 hits of word"), std::string::npos) << screens.front();
  EXPECT_NE(screens.front().find("     2  Front        item 1 of the word list"), std::string::npos) << screens.front();
  // The current hit (the second) is selected.
  EXPECT_EQ(f.find.state.CurrentHit, 1);
  // Esc changed nothing.
  EXPECT_EQ(f.viewer().window().FirstLine, 1);
  // End and Enter: the last hit, from a list that scrolled.
  screens.clear();
  f.fx().Ext(scan::kEnd).Key(key::kEnter);
  ASSERT_TRUE(f.Call([&] { f.find.ShowHitList(); }));
  EXPECT_EQ(f.find.state.CurrentHit, 299);
  EXPECT_EQ(f.viewer().window().FirstLine, 590);
  EXPECT_TRUE(f.StatusSays("Hit 300 of 300")) << f.Status();
  ASSERT_GE(screens.size(), 2u);
  EXPECT_NE(screens[1].find("Back matter"), std::string::npos) << screens[1];
}

// Each line marks its hit's cells, and the section titles take the room of
// the longest one listed, whole.
TEST(HitList, MarksTheHitsAndGivesTitlesTheirRoom) {
  ImageBuilder image =
      Document(40, {{2, "the quick brown fox jumps"}, {30, "one fox"}, {35, std::string(30, '.') + "fox"}});
  image.Section("Opening words", 1).Section("A title thirty-three letters long", 20);
  FindFixture f(image);
  f.Start("\r");
  ASSERT_TRUE(f.find.FindFromWindow("fox", false));
  std::vector<std::string> rows, attrs;
  f.fx().platform.scripted_screen.on_present = [&] {
    if (f.out.Row(2).find("3 hits of fox") == std::string::npos) return;
    rows.clear();
    attrs.clear();
    for (int row = 3; row <= 5; ++row) {
      rows.push_back(f.out.Row(row));
      std::string letters;
      for (int column = 1; column <= 80; ++column) {
        const std::uint8_t attr = f.Attr(column, row);
        letters += attr == f.viewer().window().HitColour    ? 'h'
                   : attr == f.viewer().window().StatusAttr ? 's'
                   : attr == f.viewer().window().NormalAttr ? 'n'
                                                            : '?';
      }
      attrs.push_back(letters);
    }
  };
  f.fx().Key(key::kEsc);
  ASSERT_TRUE(f.Call([&] { f.find.ShowHitList(); }));
  auto framed = [](std::string text) {
    text.resize(78, ' ');
    return "\xB3" + text + "\xB3";
  };
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], framed("     2  Opening words" + std::string(20, ' ') + "  the quick brown fox jumps"));
  EXPECT_EQ(rows[1], framed("    30  A title thirty-three letters long  one fox"));
  // The first is selected (the bar in the frame's colour); the hits are marked.
  EXPECT_EQ(attrs[0], "s" + std::string(59, 's') + "hhh" + std::string(16, 's') + "s");
  EXPECT_EQ(attrs[1], "s" + std::string(47, 'n') + "hhh" + std::string(28, 'n') + "s");
  // A hit far into its line: the line is shown from a little before it.
  EXPECT_EQ(rows[2], framed("    35  A title thirty-three letters long  \xAE" + std::string(16, '.') + "fox"));
  EXPECT_EQ(attrs[2], "s" + std::string(60, 'n') + "hhh" + std::string(15, 'n') + "s");
}

TEST(HitList, SaysSoWhenThereIsNothingToList) {
  FindFixture f(Document(30));
  f.Start();
  f.find.ShowHitList();
  EXPECT_TRUE(f.StatusSays("No search yet")) << f.Status();
  f.find.FindFromWindow("zebra", false);
  f.find.ShowHitList();
  EXPECT_TRUE(f.StatusSays("No hits to list: zebra is not in the document")) << f.Status();
}

}  // namespace

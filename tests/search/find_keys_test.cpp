// The find commands reached through the command loop's keys, and the help
// screen made from the key table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "tests/search/search_fixture.h"
#include "viewer/core/help_screen.h"
#include "viewer/core/key_bindings.h"

namespace {

using search_test::Document;
using search_test::FindFixture;
using viewer_test::ImageBuilder;
namespace key = platform::key;
namespace scan = platform::scan;

int CurrentLine(FindFixture& f) { return static_cast<int>(f.find.PlaceOf(f.find.state.CurrentHit).first.line); }

TEST(FindKeys, SlashNAndCapitalNTellTheCaseApart) {
  FindFixture f(Document(100, {{20, "fox"}, {40, "fox"}, {60, "fox"}}));
  f.Start();
  f.fx().Key('/').Text("fox").Key(key::kEnter);
  f.fx().Run();
  EXPECT_EQ(CurrentLine(f), 20);
  f.fx().Key('n');
  f.fx().Run();
  EXPECT_EQ(CurrentLine(f), 40);
  f.fx().Key('n');
  f.fx().Run();
  EXPECT_EQ(CurrentLine(f), 60);
  f.fx().Key('N');
  f.fx().Run();
  EXPECT_EQ(CurrentLine(f), 40);
  EXPECT_TRUE(f.StatusSays("Hit 2 of 3")) << f.Status();
  // ? turns the direction round: n now goes up.
  f.fx().Key('?').Text("fox").Key(key::kEnter);
  f.fx().Run();
  EXPECT_EQ(CurrentLine(f), 20);
  f.fx().Key('n');
  f.fx().Run();
  EXPECT_EQ(CurrentLine(f), 60);
  EXPECT_TRUE(f.StatusSays("Search wrapped to the bottom")) << f.Status();
}

// The line prompts of the find keys take the whole status row: nothing of
// the hints they are written over is left beside the field.
TEST(FindKeys, ThePromptsTakeTheWholeStatusRow) {
  struct Case {
    std::uint8_t key;
    std::string label;
  } cases[] = {{'/', " Find: "}, {'?', " Find: "}, {'F', " Text to find: "}, {'G', " Go to line, N% or section: "}};
  for (const Case& c : cases) {
    FindFixture f(Document(100));
    f.Start();
    f.fx().Key(c.key);
    f.fx().Run();
    std::string want = c.label;
    want.resize(80, ' ');
    EXPECT_EQ(f.Status(), want) << c.key;
    for (int column = 1; column <= 80; ++column) EXPECT_EQ(f.Attr(column, 25), 0x1F) << c.key << " column " << column;
  }
}

// Alt-I says what it did in words that all fit behind the indicator.
TEST(FindKeys, AltISaysItWhole) {
  FindFixture f(Document(100));
  f.Start();
  const std::string indicator = f.Status().substr(0, 14);
  auto behind = [&](std::string text) {
    text.insert(0, " ");
    text.resize(66, ' ');
    return indicator + text;
  };
  f.fx().Ext(scan::kAltI);
  f.fx().Run();
  EXPECT_EQ(f.Status(), behind("Case-blind search: off"));
  f.fx().Ext(scan::kAltI);
  f.fx().Run();
  EXPECT_EQ(f.Status(), behind("Case-blind search: on (a capital letter still matches exactly)"));
  // A message longer than the room shows the whole words that fit.
  f.viewer().status().ShowStatusMessage(
      "A message of many words that is longer than the room behind the indicator leaves");
  EXPECT_EQ(f.Status(), behind("A message of many words that is longer than the room behind the"));
}

TEST(FindKeys, TheMessageGoesWithTheNextKey) {
  FindFixture f(Document(100, {{20, "fox"}}));
  f.Start();
  const std::string plain = f.Status();
  f.fx().Key('/').Text("fox").Key(key::kEnter);
  f.fx().Run();
  ASSERT_TRUE(f.StatusSays("Hit 1 of 1"));
  f.fx().Ext(scan::kDown);
  f.fx().Run();
  EXPECT_EQ(f.Status().substr(14), plain.substr(14));
}

TEST(FindKeys, EscTakesTheMarksAwayBeforeItActsAsBefore) {
  FindFixture f(Document(40, {{3, "cat cat"}}));
  f.Start();
  f.fx().Key('/').Text("cat").Key(key::kEnter).Key(key::kEsc);
  f.fx().Run();
  EXPECT_FALSE(f.find.state.HighlightsShown);
  EXPECT_EQ(f.Attr(5, 4), f.viewer().window().NormalAttr);
  EXPECT_EQ(f.viewer().Shown(), viewer::ViewShown::Text);
  // Without marks Esc asks whether to quit, as it always did.
  f.fx().Key(key::kEsc);
  f.fx().Run();
  EXPECT_NE(f.Status().find("Quit? (Y/N) Y"), std::string::npos) << f.Status();
}

TEST(FindKeys, GoToAltIBackspaceAndTheHitList) {
  ImageBuilder image = Document(300, {{100, "Cat"}, {200, "cat"}});
  FindFixture f(image);
  f.Start();
  f.fx().Key('g').Text("150").Key(key::kEnter);
  f.fx().Run();
  EXPECT_EQ(f.viewer().window().FirstLine, 150u);
  f.fx().Key(key::kBackspace);
  f.fx().Run();
  EXPECT_EQ(f.viewer().window().FirstLine, 1u);
  EXPECT_TRUE(f.StatusSays("Back to line 1")) << f.Status();
  f.fx().Key('/').Text("cat").Key(key::kEnter).Ext(scan::kAltI);
  f.fx().Run();
  EXPECT_TRUE(f.StatusSays("Case-blind search: off")) << f.Status();
  EXPECT_EQ(f.find.state.Hits.size(), 1u);
  f.fx().Key('l').Key(key::kEnter);
  f.fx().Run();
  EXPECT_EQ(CurrentLine(f), 200);
}

TEST(FindPrompt, TakesEveryCodePageCharacterAndRefusesOthersByName) {
  FindFixture f(Document(40, {{12, "\x15 12 caf\x82 \x82t\x82"}}));
  f.Start();
  std::vector<std::string> rows;
  f.fx().platform.scripted_screen.on_present = [&] { rows.push_back(f.Status()); };
  platform::ScriptedKeyboard& keyboard = f.fx().platform.scripted_keyboard;
  f.fx().Key('/');
  keyboard.Push(platform::KeyEvent::Typed(0xA7));  // the section sign, a control code's glyph
  f.fx().Text(" 12 caf");
  keyboard.Push(platform::KeyEvent::Char(0x82));  // an e acute as the terminal decodes it
  keyboard.Push(platform::KeyEvent::Typed(0x20AC));  // a euro sign: not in the code page
  keyboard.Push(platform::KeyEvent::Typed(0x2022));  // a bullet: its code would ring the bell
  f.fx().Key(key::kEnter);
  f.fx().Run();
  EXPECT_EQ(f.find.state.FindText, "\x15 12 caf\x82");
  EXPECT_EQ(CurrentLine(f), 12);
  const auto showed = [&](std::string_view text) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::string& r) { return r.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(showed("The character U+20AC has no code page 437 code: it cannot be searched for"));
  EXPECT_TRUE(showed("The character \x07 cannot be typed here"));
  // After the message the prompt was back with the text typed so far.
  EXPECT_TRUE(showed(" Find: \x15 12 caf\x82 ")) << ::testing::PrintToString(rows);
  EXPECT_EQ(f.fx().platform.scripted_clock.delayed_ms, 3000u);
}

TEST(FindPrompt, ScrollsALongTextAndStopsAt78Characters) {
  std::string text;
  for (int i = 0; text.size() < 90; ++i) text += static_cast<char>('a' + i % 26);
  FindFixture f(Document(40, {{12, text.substr(0, 78)}}));
  f.Start();
  std::vector<std::string> rows;
  f.fx().platform.scripted_screen.on_present = [&] { rows.push_back(f.Status()); };
  f.fx().Key('/').Text(text).Key(key::kEnter);
  f.fx().Run();
  EXPECT_EQ(f.find.state.FindText, text.substr(0, 78));
  EXPECT_EQ(CurrentLine(f), 12);
  // While the text was longer than the field, its end was in view and
  // nothing went past column 79.
  bool tail_shown = false;
  for (const std::string& r : rows) {
    if (r.substr(0, 7) != " Find: ") continue;
    EXPECT_EQ(r[79], ' ') << r;
    tail_shown = tail_shown || r.substr(7, 72) == text.substr(6, 72);
  }
  EXPECT_TRUE(tail_shown) << ::testing::PrintToString(rows);
}

TEST(Mouse, AClickSelectsAHitListLineAndChoosesASectionTitle) {
  std::vector<std::pair<int, std::string>> lines;
  for (int n = 1; n <= 5; ++n) lines.push_back({n * 10, "word " + std::to_string(n)});
  ImageBuilder image = Document(100, lines);
  image.Section("Alpha", 1).Section("Beta", 50);
  FindFixture f(image);
  f.Start("\r");
  ASSERT_TRUE(f.find.FindFromWindow("word", false));
  // The list's lines start on row 3: a click on row 6 selects the fourth hit.
  f.fx().platform.scripted_keyboard.Push(platform::KeyEvent::Click(20, 6));
  f.fx().Key(key::kEnter);
  ASSERT_TRUE(f.Call([&] { f.find.ShowHitList(); }));
  EXPECT_EQ(CurrentLine(f), 40);
  // A click below the last line selects nothing new.
  f.fx().platform.scripted_keyboard.Push(platform::KeyEvent::Click(20, 12));
  f.fx().Key(key::kEnter);
  ASSERT_TRUE(f.Call([&] { f.find.ShowHitList(); }));
  EXPECT_EQ(CurrentLine(f), 40);
  // In the section menu a click on a title chooses it at once: where the
  // title stands is read from the menu shown.
  f.fx().Key('m');
  f.fx().Run();
  int column = 0, row = 0;
  for (int r = 1; r <= 25 && row == 0; ++r) {
    if (std::size_t at = f.out.Row(r).find("Beta"); at != std::string::npos) {
      column = static_cast<int>(at) + 2;
      row = r;
    }
  }
  ASSERT_GT(row, 0);
  FindFixture g(image);
  g.Start("\r");
  g.fx().Key('m');
  g.fx().platform.scripted_keyboard.Push(platform::KeyEvent::Click(column, row));
  g.fx().Run();
  EXPECT_EQ(g.viewer().Shown(), viewer::ViewShown::Text);
  EXPECT_EQ(g.viewer().window().FirstLine, 50u);
}

TEST(HelpScreen, ListsExactlyTheShownRowsOfTheKeyTable) {
  const std::vector<std::string> lines = viewer::HelpLines(viewer::CommandBindings());
  const std::vector<viewer::KeyHelpRow> rows = viewer::KeyHelpRows(viewer::CommandBindings());
  std::vector<std::string> keys_lines;
  std::vector<std::string> headings;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), viewer::kHelpWidth) << line;
    if (line.empty()) continue;
    if (line.find_first_not_of(' ') > 2 && !keys_lines.empty()) {
      // A description goes on under its first word.
      keys_lines.back() += " " + line.substr(line.find_first_not_of(' '));
    } else if (line.starts_with("  ")) {
      keys_lines.push_back(line);
    } else {
      headings.push_back(line);
    }
  }
  ASSERT_EQ(keys_lines.size(), rows.size());
  std::vector<std::string> expected_headings;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string& line = keys_lines[i];
    EXPECT_EQ(line.substr(2, rows[i].keys.size()), rows[i].keys) << line;
    EXPECT_TRUE(line.ends_with(rows[i].description)) << line;
    if (i == 0 || rows[i - 1].group != rows[i].group) expected_headings.emplace_back(viewer::GroupName(rows[i].group));
  }
  EXPECT_EQ(headings, expected_headings);
  for (const char* group : {"Moving", "Finding", "Sections", "Output", "Programs", "Colours", "Leaving"})
    EXPECT_NE(std::find(headings.begin(), headings.end(), group), headings.end()) << group;
}

// A description too long for the window goes on under its first word, in
// whole words, on the rows below.
TEST(HelpScreen, ALongDescriptionGoesOnOnTheNextRow) {
  FindFixture f(Document(40));
  f.Start();
  f.fx().Ext(scan::kF1);
  f.fx().Run();
  int row = 3;
  while (row < 24 && f.out.Row(row).find("  G  ") == std::string::npos) ++row;
  ASSERT_LT(row, 24) << f.fx().Describe();
  const std::size_t lead = f.out.Row(row).find("go to");
  ASSERT_NE(lead, std::string::npos);
  auto framed = [](std::string text) {
    text.resize(78, ' ');
    return "\xB3" + text + "\xB3";
  };
  EXPECT_EQ(f.out.Row(row),
            framed("  G" + std::string(lead - 4, ' ') + "go to a line, a share of the document (N%) or a"));
  EXPECT_EQ(f.out.Row(row + 1), framed(std::string(lead - 1, ' ') + "section"));
}

TEST(HelpScreen, OpensWithF1OrHScrollsAndClosesWithEscOrF1) {
  FindFixture f(Document(40));
  f.Start();
  const std::string before = f.out.Row(5);
  const std::vector<std::string> lines = viewer::HelpLines(viewer::HelpBindings(*f.fx().viewer));
  std::vector<std::string> rows3;
  f.fx().platform.scripted_screen.on_present = [&] {
    if (f.out.Row(2).find(" Keys ") != std::string::npos) rows3.push_back(f.out.Row(3));
  };
  // F1, to the end of the list, F1 again; then h and Esc.
  f.fx().Ext(scan::kF1).Ext(scan::kEnd).Ext(scan::kF1).Key('h').Key(key::kEsc);
  f.fx().Run();
  ASSERT_GE(rows3.size(), 3u);
  EXPECT_EQ(rows3[0].substr(1, lines[0].size()), lines[0]) << rows3[0];
  // The list is longer than the window: at its end the first row shows a later line.
  ASSERT_GT(lines.size(), 21u);
  EXPECT_EQ(rows3[1].substr(1, lines[lines.size() - 21].size()), lines[lines.size() - 21]) << rows3[1];
  EXPECT_EQ(rows3[2].substr(1, lines[0].size()), lines[0]) << "h opens it again at the top: " << rows3[2];
  EXPECT_EQ(f.out.Row(5), before);
}

}  // namespace

namespace {

// A document long enough for three reports in each pass over its lines,
// with one hit near its end.
FindFixture& WithProgress(FindFixture& f) {
  f.find.state.ProgressFromBytes = 0;
  f.Start();
  return f;
}

TEST(IndexProgress, EscStopsTheFirstSearchAndNothingIsKept) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> keys_while_made;
    bool found;
  } cases[] = {
      {"Esc stops it", {key::kEsc}, false},
      {"another key is taken and it goes on", {'x'}, true},
      {"Esc after another key stops it later", {'x', 'y', key::kEsc}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FindFixture f(Document(3000, {{2500, "fox"}}));
    WithProgress(f);
    const std::string status = f.Status();
    f.fx().Key('/').Text("fox").Key(key::kEnter);
    for (std::uint8_t k : c.keys_while_made) f.fx().Key(k);
    f.fx().Run();
    EXPECT_EQ(f.find.state.HighlightsShown, c.found);
    if (c.found) {
      EXPECT_EQ(CurrentLine(f), 2500);
      continue;
    }
    EXPECT_EQ(f.viewer().window().FirstLine, 1u);
    EXPECT_EQ(f.find.state.FindText, "") << "the search did nothing";
    EXPECT_EQ(f.Status(), status) << "the status rows are back";
    // The next search makes the whole index again.
    f.fx().Key('/').Text("fox").Key(key::kEnter);
    f.fx().Run();
    EXPECT_EQ(CurrentLine(f), 2500);
    EXPECT_TRUE(f.StatusSays("Hit 1 of 1")) << f.Status();
  }
}

TEST(IndexProgress, TheFigureShowsOnTheStatusRowOfALongImageOnly) {
  for (bool long_image : {true, false}) {
    SCOPED_TRACE(long_image ? "long" : "short");
    FindFixture f(Document(3000, {{2500, "fox"}}));
    if (long_image) f.find.state.ProgressFromBytes = 0;
    f.Start();
    std::vector<std::string> seen, presented;
    f.fx().platform.scripted_screen.on_present = [&] {
      // Reading a key presents the screen as well.
      if (f.StatusSays("Searching") && (presented.empty() || presented.back() != f.Status().substr(0, 18)))
        presented.push_back(f.Status().substr(0, 18));
    };
    f.fx().Key('/').Text("fox").Key(key::kEnter);
    // Read as the making starts: by then it has taken long enough for the
    // figure to be shown.
    f.fx().platform.scripted_keyboard.PushAction(
        [&] { f.fx().platform.scripted_clock.Advance(search::kSearchFigureAfterMs); });
    f.fx().Key('x');
    f.fx().Key('y');  // read at line 1025 of the first pass
    f.fx().platform.scripted_keyboard.PushAction([&] { seen.push_back(f.Status()); });
    f.fx().Key('z');  // read as the second pass starts
    f.fx().Run();
    if (!long_image) {
      // The keys went to the viewer as commands, after the search.
      EXPECT_TRUE(seen.empty() || seen[0].find("Searching") == std::string::npos) << seen[0];
      EXPECT_TRUE(presented.empty());
      continue;
    }
    // Each figure reaches the terminal as it is written: two passes making
    // a classic image's index, one over a long image as it is searched.
    const std::vector<std::string> figures =
        f.viewer().document().IsLong()
            ? std::vector<std::string>{" Searching (  0%) ", " Searching ( 34%) ", " Searching ( 68%) "}
            : std::vector<std::string>{" Searching (  0%) ", " Searching ( 17%) ", " Searching ( 34%) ",
                                       " Searching ( 50%) ", " Searching ( 67%) ", " Searching ( 84%) "};
    EXPECT_EQ(presented, figures);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].substr(0, 18), figures[1]);
    EXPECT_TRUE(f.StatusSays("Hit 1 of 1")) << f.Status();
    EXPECT_EQ(f.Status().find("Se"), std::string::npos) << "nothing of the figure is left: " << f.Status();
  }
}

}  // namespace

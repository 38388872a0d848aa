#include "viewer/search/search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/search/search_fixture.h"

namespace {

namespace key = platform::key;
namespace scan = platform::scan;

using search_test::SearchFixture;
using viewer_test::ImageBuilder;

// count lines of filler with the given lines put in at their numbers.
ImageBuilder Document(int count, const std::vector<std::pair<int, std::string>>& special = {}, int margin = 0) {
  ImageBuilder image;
  for (int n = 1; n <= count; ++n) {
    std::string text = "filler " + std::to_string(n);
    for (const auto& [line, bytes] : special)
      if (line == n) text = bytes;
    image.Line(text);
  }
  image.Margin(static_cast<std::uint8_t>(margin));
  return image;
}

// The status rows that were presented, so that messages shown during a
// delay can be checked.
struct StatusLog {
  explicit StatusLog(SearchFixture& out) {
    out.fx.platform.scripted_screen.on_present = [this, &out] { rows.push_back(out.Status()); };
  }
  bool Showed(std::string_view text) const {
    for (const std::string& row : rows)
      if (row.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> rows;
};

void QueueFind(SearchFixture& out, std::string_view text, char scope) {
  out.fx.Key('f').Text(text).Key(key::kEnter).Key(static_cast<std::uint8_t>(scope));
}

const search::SearchState& Search(SearchFixture& out) { return out.search.state; }

// count - 1 lines of filler, then last.
std::vector<std::string> Filler(int count, const std::string& last) {
  std::vector<std::string> lines(static_cast<std::size_t>(count - 1), "filler text");
  lines.push_back(last);
  return lines;
}

TEST(FindText, MatchesDecodedTextWithoutRegardToCase) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string text;
    int hit;  // 0: none
    bool compressed = false;
  } cases[] = {
      {"upper case in the text", {"nothing", "this AND that"}, "and", 2},
      {"mixed case in the text", {"And so"}, "and", 1},
      {"mixed case typed", {"x", "y", "sand"}, "aNd", 3},
      {"bold inside a word",
       {"ab\x06"
        "cd\x05"
        "ef"},
       "bcde",
       1},
      {"italic and underline inside a word",
       {"q",
        "x\x10"
        "y\x11\x03"
        "z\x04"},
       "xyz",
       2},
      {"split across two lines", {"hello", "world"}, "hello world", 0},
      {"a tab is eight blanks", {"a\tb"}, "a        b", 1},
      {"a phrase code expanded",
       {"in\x84"
        "end"},
       "in the end",
       1,
       true},
      {"a literal line is not expanded",
       {"\x01"
        "in\x84"
        "end"},
       "in the end",
       0,
       true},
      {"its least common letter only in the other case", {"abc", "aBc XyZ"}, "xyz", 2},
      {"that letter only in a word with bold inside", {"filler", "qu\x06iz\x05"}, "quiz", 2},
      {"a cell line's characters", {"a", viewer_test::ColourCellLine({{0x1F, 'Z', 3}})}, "zz", 2},
      {"its least common letter there but not the text", {"jazz", "zap"}, "zzz", 0},
      {"far past the first lines", Filler(1500, "the quiz"), "quiz", 1500},
      {"far past the first lines, compressed",
       Filler(1500,
              "in\x84"
              "end"),
       "in the end", 1500, true},
      {"its least common letter only in a phrase",
       Filler(1500,
              "in\x84"
              "end"),
       "THE", 1500, true},
  };
  for (const Case& c : cases) {
    ImageBuilder image;
    for (const std::string& line : c.lines) image.Line(line);
    image.Compressed(c.compressed);
    SearchFixture out(image);
    out.Start();
    QueueFind(out, c.text, 'G');
    out.fx.Run();
    EXPECT_EQ(Search(out).NextSearchLine, c.hit ? c.hit + 1 : 0) << c.name;
    EXPECT_EQ(out.fx.platform.scripted_clock.delayed_ms, c.hit ? 0u : 1500u) << c.name;
  }
}

TEST(FindText, BringsTheHitToRow12AndMarksIt) {
  struct Case {
    const char* name;
    int line;
    std::string text;
    std::string search;
    int margin;
    int shift;  // HorizontalOffset
    std::uint16_t first_line;
    int row;
    int column;  // of the mark's first cell
  } cases[] = {
      {"line 500", 500, "find me here", "me", 0, 0, 490, 12, 6},
      {"line 11", 11, "me", "me", 0, 0, 1, 12, 1},
      {"line 10", 10, "me", "me", 0, 0, 1, 11, 1},
      {"line 1", 1, "xx me", "ME", 0, 0, 1, 2, 4},
      {"margin", 500, "find me here", "me", 3, 0, 490, 12, 9},
      {"screen-only line", 500, "-C-find me", "me", 0, 0, 490, 12, 6},
      {"program line", 500, "[X:prog]Run me", "me", 2, 0, 490, 12, 7},
      {"program line without a program", 500, "[X]ab me", "me", 0, 0, 490, 12, 4},
      {"tilde before the hit", 500, "a~b me", "me", 0, 0, 490, 12, 4},
      {"window shifted", 500, "find me here", "me", 3, 2, 490, 12, 7},
      {"cell line: no margin", 500, viewer_test::ColourCellLine({{0x07, 'a', 3}, {0x07, 'm', 1}, {0x07, 'e', 1}}), "me",
       3, 0, 490, 12, 4},
  };
  for (const Case& c : cases) {
    SearchFixture out(Document(600, {{c.line, c.text}}, c.margin));
    out.Start();
    out.viewer().OpenAt({1, static_cast<std::uint8_t>(c.shift)});
    QueueFind(out, c.search, 'G');
    out.fx.Run();
    const viewer::Viewer& v = out.viewer();
    EXPECT_EQ(v.window().FirstLine, c.first_line) << c.name;
    const int length = static_cast<int>(c.search.size());
    for (int column = c.column - 1; column <= c.column + length; ++column) {
      if (column < 1) continue;
      bool marked = column >= c.column && column < c.column + length;
      EXPECT_EQ(out.fx.Attr(column, c.row), marked ? v.window().HitColour : v.window().NormalAttr)
          << c.name << " column " << column << "\n"
          << out.fx.Describe();
    }
    EXPECT_EQ(out.Row(c.row).substr(static_cast<std::size_t>(c.column - 1), 2), "me") << c.name;
  }
}

TEST(FindText, FailureMessagesNameTheScopeAndLastAMoment) {
  struct Case {
    bool repeat;
    char scope;
    const char* message;
  } cases[] = {
      {false, 'G', "- Global search unsuccessful -"},
      {false, 'L', "- Local search unsuccessful -"},
      {true, 'G', "- Repeat (global) search unsuccessful -"},
      {true, 'L', "- Repeat (local) search unsuccessful -"},
  };
  for (const Case& c : cases) {
    // No sections: a local search covers the whole document.
    SearchFixture out(Document(30, {{30, "last one"}}));
    out.Start();
    if (c.repeat) {
      QueueFind(out, "last", c.scope);
      out.fx.Run();
      ASSERT_EQ(Search(out).NextSearchLine, 31);
      out.fx.Key('r');
    } else {
      QueueFind(out, "absent", c.scope);
    }
    const std::string status_before = out.Status();
    const std::uint16_t first_line = out.viewer().window().FirstLine;
    StatusLog log(out);
    out.fx.Run();
    EXPECT_TRUE(log.Showed(c.message)) << c.message;
    EXPECT_EQ(out.fx.platform.scripted_clock.delayed_ms, 1500u) << c.message;
    EXPECT_EQ(out.viewer().window().FirstLine, first_line) << c.message;
    EXPECT_EQ(out.Status(), status_before) << c.message;
  }
}

TEST(FindText, FailureMessageIsCentredYellowOnBlackOnAClearedRow) {
  SearchFixture out(Document(30));
  out.Start();
  out.search.state.SearchGlobal = true;
  out.viewer().status().ClearStatusRow();
  out.search.ShowSearchFailure(false);
  const std::string message = "- Global search unsuccessful -";
  const int column = 1 + (80 - static_cast<int>(message.size())) / 2;
  EXPECT_EQ(out.Status(), std::string(static_cast<std::size_t>(column - 1), ' ') + message +
                              std::string(80 - static_cast<std::size_t>(column) + 1 - message.size(), ' '));
  EXPECT_EQ(out.fx.Attr(column, 25), 0x0E);
}

TEST(FindText, EmptyTextScansTheWholeRangeAndFails) {
  SearchFixture out(Document(300));
  out.Start();
  StatusLog log(out);
  out.fx.Key('F').Key(key::kEnter).Key('G');
  out.fx.Run();
  EXPECT_TRUE(log.Showed("- Global search unsuccessful -"));
  EXPECT_EQ(out.fx.platform.scripted_clock.delayed_ms, 1500u);
}

TEST(FindText, RepeatGoesOnAfterTheHitsLineAndEnterRepeats) {
  SearchFixture out(Document(40, {{2, "two x and x"}, {4, "x again"}, {9, "last x"}}));
  out.Start();
  QueueFind(out, "x", 'G');
  out.fx.Run();
  EXPECT_EQ(Search(out).NextSearchLine, 3);
  EXPECT_TRUE(out.viewer().state.EnterRepeatsSearch);
  out.fx.Key(key::kEnter);
  out.fx.Run();
  EXPECT_EQ(Search(out).NextSearchLine, 5) << "the second x of line 2 is not a hit";
  out.fx.Key('R');
  out.fx.Run();
  EXPECT_EQ(Search(out).NextSearchLine, 10);
  EXPECT_EQ(out.fx.platform.scripted_clock.delayed_ms, 0u);
  out.fx.Key('R');
  out.fx.Run();
  EXPECT_EQ(Search(out).NextSearchLine, 10);
  EXPECT_EQ(out.fx.platform.scripted_clock.delayed_ms, 1500u);
}

TEST(FindText, RepeatBeforeAnyHitStartsAtTheTop) {
  SearchFixture out(Document(40, {{1, "first"}}));
  out.Start();
  search::SearchState& s = out.search.state;
  s.SearchText = "first";
  s.SearchTextUpper = "FIRST";
  s.SearchFirstLine = 1;
  s.SearchLastLine = 40;
  out.fx.Key('R');
  out.fx.Run();
  EXPECT_EQ(s.NextSearchLine, 2);
}

TEST(FindText, RKeyDoesNothingBeforeASearch) {
  SearchFixture out(Document(40));
  out.Start();
  const std::string status = out.Status();
  out.fx.Key('R');
  out.fx.Run();
  EXPECT_EQ(out.Status(), status);
  EXPECT_EQ(out.fx.platform.scripted_clock.delayed_ms, 0u);
}

TEST(FindText, RepeatKeepsTheLocalRangeAfterMoving) {
  ImageBuilder image = Document(30, {{5, "target one"}, {15, "target two"}});
  image.Section("A", 1).Section("B", 10).Section("C", 20);
  SearchFixture out(image);
  out.Start("\x1b");
  QueueFind(out, "target", 'L');
  out.fx.Run();
  ASSERT_EQ(Search(out).NextSearchLine, 6);
  out.viewer().OpenAt({12, 0});  // now in section B
  StatusLog log(out);
  out.fx.Key('r');
  out.fx.Run();
  EXPECT_TRUE(log.Showed("- Repeat (local) search unsuccessful -"));
  EXPECT_EQ(Search(out).SearchFirstLine, 1);
  EXPECT_EQ(Search(out).SearchLastLine, 9);
  QueueFind(out, "target", 'L');
  out.fx.Run();
  EXPECT_EQ(Search(out).NextSearchLine, 16) << "a new local search takes the new section";
}

TEST(FindText, EscAtTheScopePromptSetsTheTextButDoesNotScan) {
  ImageBuilder image = Document(30, {{25, "target"}});
  image.Section("A", 1).Section("B", 20);
  SearchFixture out(image);
  out.Start("\x1b");
  out.search.state.SearchGlobal = false;
  out.viewer().OpenAt({21, 0});
  out.fx.Key('F').Text("target").Key(key::kEnter).Key(key::kEsc);
  out.fx.Run();
  const search::SearchState& s = Search(out);
  EXPECT_EQ(s.SearchText, "target");
  EXPECT_EQ(s.SearchTextUpper, "TARGET");
  EXPECT_EQ(s.NextSearchLine, 0);
  EXPECT_EQ(s.SearchFirstLine, 20);
  EXPECT_EQ(s.SearchLastLine, 30);
  EXPECT_TRUE(out.viewer().state.EnterRepeatsSearch);
  EXPECT_EQ(out.prompts().LastPromptKey(), key::kEsc);
}

TEST(FindText, EscAtTheTextPromptKeepsTheOldTextAndDisarmsEnter) {
  SearchFixture out(Document(30));
  out.Start();
  out.search.state.SearchText = "old";
  out.viewer().state.EnterRepeatsSearch = true;
  out.fx.Key('F').Text("new").Key(key::kEsc);
  out.fx.Run();
  EXPECT_EQ(Search(out).SearchText, "old");
  EXPECT_FALSE(out.viewer().state.EnterRepeatsSearch);
}

TEST(FindText, EscDuringTheScanEndsItSilently) {
  SearchFixture out(Document(400, {{300, "target"}}));
  out.Start();
  QueueFind(out, "target", 'G');
  out.fx.Key('x').Key(key::kEsc);  // discarded at line 80, cancels at line 160
  const std::string status = out.Status();
  out.fx.Run();
  EXPECT_EQ(Search(out).NextSearchLine, 0);
  EXPECT_EQ(out.viewer().window().FirstLine, 1);
  EXPECT_EQ(out.fx.platform.scripted_clock.delayed_ms, 0u);
  EXPECT_EQ(out.Status(), status);
}

TEST(FindText, ExtendedKeyWithTheEscCodeDoesNotEndTheScan) {
  SearchFixture out(Document(400, {{300, "target"}}));
  out.Start();
  QueueFind(out, "target", 'G');
  out.fx.Ext(scan::kAltRightBracket);  // Alt+], read at line 80
  out.fx.Run();
  EXPECT_EQ(Search(out).NextSearchLine, 301);
  EXPECT_EQ(out.viewer().window().FirstLine, 290);
}

TEST(FindText, ProgressFigureEvery80Lines) {
  SearchFixture out(Document(400));
  out.Start();
  QueueFind(out, "absent", 'G');
  std::vector<std::string> seen;
  out.fx.Key('x');  // read at line 80
  out.fx.platform.scripted_keyboard.PushAction([&] { seen.push_back(out.Status()); });
  out.fx.Key('y');  // read at line 160, after the figure of line 80 was written
  const std::string status = out.Status();
  out.fx.Run();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].substr(0, 18), " Searching ( 20%) ");
  EXPECT_EQ(out.Status(), status) << "status rows are back";
}

TEST(FindText, TheFigureReachesTheTerminalOnceTheSearchTakesLong) {
  const struct {
    const char* name;
    std::uint64_t taken_ms;  // by the time of line 80
    std::vector<std::string> presented;
  } cases[] = {
      {"quick: only reading a key presents", 20, {" Searching (    ) "}},
      {"slow: every new figure",
       150,
       {" Searching (    ) ", " Searching ( 20%) ", " Searching ( 40%) ", " Searching ( 60%) ", " Searching ( 80%) ",
        " Searching (100%) "}},
  };
  for (const auto& c : cases) {
    SearchFixture out(Document(400));
    out.Start();
    QueueFind(out, "absent", 'G');
    std::vector<std::string> presented;
    out.fx.platform.scripted_screen.on_present = [&] {
      const std::string figure = out.Status().substr(0, 18);
      if (figure.starts_with(search::kSearchingLabel) && (presented.empty() || presented.back() != figure))
        presented.push_back(figure);
    };
    auto& clock = out.fx.platform.scripted_clock;
    out.fx.platform.scripted_keyboard.PushAction([&] { clock.Advance(c.taken_ms); });  // read at line 80
    out.fx.Key('x');
    out.fx.Run();
    EXPECT_EQ(presented, c.presented) << c.name;
  }
}

TEST(FindText, RepeatDoesNotPollOnItsFirstLine) {
  SearchFixture out(Document(400, {{79, "hit"}, {120, "hit"}}));
  out.Start();
  QueueFind(out, "hit", 'G');
  out.fx.Run();
  ASSERT_EQ(Search(out).NextSearchLine, 80);
  out.fx.Key('R').Key(key::kEsc);  // an Esc at line 80 would cancel
  out.fx.Run();
  EXPECT_EQ(Search(out).NextSearchLine, 121);
  EXPECT_EQ(out.viewer().window().FirstLine, 110);
}

TEST(FindText, ProgressComesBackOnTheNewStatusRowAfterAResize) {
  SearchFixture out(Document(400));
  out.Start();
  QueueFind(out, "absent", 'G');
  std::vector<std::string> seen;
  out.fx.Key('x');  // read at line 80
  out.fx.platform.scripted_keyboard.PushAction([&] { out.fx.platform.scripted_screen.ResizeTo(30); });
  out.fx.platform.scripted_keyboard.PushAction([&] { seen.push_back(out.Status()); });
  out.fx.Key('y');  // read at line 160
  out.fx.Run();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].substr(0, 18), " Searching ( 20%) ");
  EXPECT_EQ(out.Row(25), "filler 24" + std::string(71, ' ')) << "later figures go to the new status row";
}

}  // namespace

namespace {

TEST(LongDocumentSearch, FindsTextFarBeyondTheClassicLimitAndSendsItsRange) {
  ImageBuilder image;
  image.NumberedLines(120'000);
  SearchFixture out(image.BuildLong());
  out.Start();
  out.fx.Key('F').Text("LINE 100007").Key(key::kEnter).Key('G');
  out.fx.Run();
  EXPECT_TRUE(out.Row(12).starts_with("Line 100007")) << out.fx.Describe();
  EXPECT_EQ(out.viewer().window().FirstLine, 99997u);
}

}  // namespace

#include "viewer/core/prompts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/viewer/prompts_fixture.h"

namespace {

namespace key = platform::key;
namespace scan = platform::scan;

using viewer_test::ImageBuilder;
using viewer_test::PromptsFixture;

constexpr std::string_view kFamily = " <H>ewlett Packard laser compatible or <E>pson dot matrix compatible ? E ";

// A key press: a character, or an extended key's scan code.
struct Press {
  std::uint8_t code;
  bool extended = false;
};
Press Ext(std::uint8_t scan) { return {scan, true}; }

void Queue(PromptsFixture& out, const std::vector<Press>& presses) {
  for (const Press& p : presses) p.extended ? out.fx.Ext(p.code) : out.fx.Key(p.code);
}

ImageBuilder SmallImage() { return ImageBuilder().NumberedLines(40); }

TEST(AskChoice, AcceptsOnlyItsKeysWithEnterAsTheDefault) {
  struct Case {
    const char* name;
    std::vector<Press> presses;
    std::uint8_t answer;
  } cases[] = {
      {"letter", {{'H'}}, 'H'},
      {"lower-case letter", {{'h'}}, 'H'},
      {"Enter is the default", {{key::kEnter}}, 'E'},
      {"Esc", {{key::kEsc}}, 27},
      {"other letters are ignored", {{'x'}, {'G'}, {' '}, {'e'}}, 'E'},
      {"extended keys are ignored, also Up whose code is H", {Ext(scan::kUp), Ext(scan::kF1), {'E'}}, 'E'},
  };
  for (const Case& c : cases) {
    PromptsFixture out(SmallImage());
    out.Start();
    Queue(out, c.presses);
    std::uint8_t answer = 0;
    ASSERT_TRUE(out.Call([&] { answer = out.prompts().AskChoice(kFamily, "HE\r\x1b"); })) << c.name;
    EXPECT_EQ(answer, c.answer) << c.name;
    EXPECT_EQ(out.fx.platform.scripted_keyboard.Pending(), 0u) << c.name;
  }
}

TEST(AskChoice, LeavesTheCursorOnTheDefault) {
  PromptsFixture out(SmallImage());
  out.Start();
  EXPECT_FALSE(out.Call([&] { out.prompts().AskChoice(" File already exists, Overwrite? (Y/N) Y ", "YN\r\x1b"); }));
  const std::string text = " File already exists, Overwrite? (Y/N) Y ";
  const platform::Screen& screen = out.fx.platform.scripted_screen;
  EXPECT_TRUE(screen.CursorVisible());
  EXPECT_EQ(screen.CursorColumn(), static_cast<int>(text.size()) - 1);
  EXPECT_EQ(screen.CursorRow(), 25);
}

// Every question and message takes the whole status row in its colour:
// nothing of the hints it was written over is left beside it.
TEST(Prompts, TakeTheWholeStatusRowInTheirColour) {
  struct Case {
    const char* name;
    std::function<void(viewer::Prompts&)> ask;
    std::string shown;
  } cases[] = {
      {"choice", [](viewer::Prompts& p) { p.AskChoice(" <G>lobal or <L>ocal search? G ", "GL\r\x1b"); },
       " <G>lobal or <L>ocal search? G "},
      {"yes or no",
       [](viewer::Prompts& p) {
         bool answer = true;
         p.AskYesNo("Form feed after each page", answer);
       },
       " Form feed after each page ? (Y/N) Y "},
      {"line", [](viewer::Prompts& p) { p.AskLine("Go to line, N% or section: ", "12"); },
       " Go to line, N% or section: 12"},
      {"message until Esc", [](viewer::Prompts& p) { p.ShowUntilEsc("Cannot create x"); },
       "  Cannot create x.  Press Esc.  "},
      {"output range", [](viewer::Prompts& p) { p.AskOutputRange(); }, std::string(viewer::kRangePrompt)},
  };
  for (const Case& c : cases) {
    PromptsFixture out(SmallImage());
    out.Start();
    const std::uint8_t message = out.viewer().window().MessageAttr;
    ASSERT_NE(out.viewer().window().StatusAttr, message);
    EXPECT_FALSE(out.Call([&] { c.ask(out.prompts()); })) << c.name;
    std::string want = c.shown;
    want.resize(80, ' ');
    EXPECT_EQ(out.Status(), want) << c.name;
    std::string attrs, want_attrs;
    for (int column = 1; column <= 80; ++column) {
      attrs += static_cast<char>(out.fx.Attr(column, 25));
      want_attrs += static_cast<char>(message);
    }
    EXPECT_EQ(attrs, want_attrs) << c.name << "\n" << out.fx.Describe();
  }
}

TEST(AskChoice, GivesTheStatusRowsBackAfterwards) {
  PromptsFixture out(SmallImage());
  out.Start();
  const std::string title = out.Row(1), status = out.Status();
  out.fx.Key('N');
  ASSERT_TRUE(out.Call([&] { out.prompts().AskChoice(" File already exists, Overwrite? (Y/N) Y ", "YN\r\x1b"); }));
  EXPECT_EQ(out.Row(1), title);
  EXPECT_EQ(out.Status(), status);
  EXPECT_FALSE(out.fx.platform.scripted_screen.CursorVisible());
  EXPECT_EQ(out.fx.platform.console.Attr(), out.viewer().window().NormalAttr);
}

TEST(AskYesNo, YAndNSetTheAnswerEnterKeepsItEscIsNotAnAnswer) {
  struct Case {
    bool before;
    std::vector<Press> presses;
    bool after;
  } cases[] = {
      {true, {{'n'}}, false},
      {false, {{'Y'}}, true},
      {true, {{key::kEnter}}, true},
      {false, {{key::kEnter}}, false},
      {true, {{key::kEsc}, {'q'}, Ext(scan::kDown), {'N'}}, false},
  };
  for (const Case& c : cases) {
    PromptsFixture out(SmallImage());
    out.Start();
    Queue(out, c.presses);
    bool answer = c.before;
    ASSERT_TRUE(out.Call([&] { out.prompts().AskYesNo("Pause after each page", answer); }));
    EXPECT_EQ(answer, c.after) << c.before << " " << c.presses.size();
  }
}

TEST(AskYesNo, ShowsTheCurrentAnswerUnderTheCursor) {
  for (bool answer : {true, false}) {
    PromptsFixture out(SmallImage());
    out.Start();
    bool value = answer;
    EXPECT_FALSE(out.Call([&] { out.prompts().AskYesNo("Continue with next page", value); }));
    const std::string text = std::string(" Continue with next page ? (Y/N) ") + (answer ? "Y " : "N ");
    EXPECT_EQ(out.Status().substr(0, text.size()), text);
    EXPECT_EQ(out.fx.platform.scripted_screen.CursorColumn(), static_cast<int>(text.size()) - 1);
  }
}

TEST(AskLine, EndingKeysAndTheDefault) {
  struct Case {
    const char* name;
    std::vector<Press> presses;
    std::string result;
    std::uint8_t last_key;
  } cases[] = {
      {"Enter keeps the default", {{key::kEnter}}, "old", 13},
      {"typing replaces the default", {{'n'}, {'e'}, {'w'}, {key::kEnter}}, "new", 13},
      {"Esc gives the default back", {{'n'}, {'e'}, {'w'}, {key::kEsc}}, "old", 27},
      {"Up accepts", {{'x'}, Ext(scan::kUp)}, "x", 72},
      {"Down accepts", {Ext(scan::kEnd), {'x'}, Ext(scan::kDown)}, "oldx", 80},
  };
  for (const Case& c : cases) {
    PromptsFixture out(SmallImage());
    out.Start();
    const std::string title = out.Row(1), status = out.Status();
    Queue(out, c.presses);
    std::string result;
    ASSERT_TRUE(out.Call([&] { result = out.prompts().AskLine("Text to find: ", "old"); })) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(out.prompts().LastPromptKey(), c.last_key) << c.name;
    EXPECT_EQ(out.Row(1), title) << c.name;
    EXPECT_EQ(out.Status(), status) << c.name;
    EXPECT_FALSE(out.fx.platform.scripted_screen.CursorVisible()) << c.name;
  }
}

TEST(AskLine, LabelAndFieldOnTheStatusRow) {
  PromptsFixture out(SmallImage());
  out.Start();
  EXPECT_FALSE(out.Call([&] { out.prompts().AskLine("Filename to send to: ", "a.txt"); }));
  const std::string label = " Filename to send to: ";
  EXPECT_EQ(out.Status().substr(0, label.size() + 5), label + "a.txt");
  EXPECT_EQ(out.fx.Attr(static_cast<int>(label.size()) + 1, 25), 0x1F) << "the input field";
  EXPECT_EQ(out.fx.Attr(static_cast<int>(label.size()) + 37, 25), 0x1F);
}

TEST(ShowUntilEsc, WaitsForAPlainEscOnly) {
  PromptsFixture out(SmallImage());
  out.Start();
  const std::string status = out.Status();
  out.fx.Key('x').Key(key::kEnter).Ext(scan::kF1).Ext(key::kEsc);
  EXPECT_FALSE(out.Call([&] { out.prompts().ShowUntilEsc("File write error"); }));
  const std::string text = "  File write error.  Press Esc.  ";
  EXPECT_EQ(out.Status().substr(0, text.size()), text);
  EXPECT_EQ(out.fx.Attr(1, 25), out.viewer().window().MessageAttr);
  out.fx.Key(key::kEsc);
  ASSERT_TRUE(out.Call([&] { out.prompts().ShowUntilEsc("File write error"); }));
  EXPECT_EQ(out.Status(), status);
}

// A message too long for the row is fitted beside its "Press Esc." (a path
// in it gives way first; one long word is cut).
TEST(ShowUntilEsc, FitsALongMessageBesideItsPressEsc) {
  PromptsFixture out(SmallImage());
  out.Start();
  EXPECT_FALSE(out.Call([&] { out.prompts().ShowUntilEsc(std::string(100, 'm')); }));
  EXPECT_EQ(out.Status(), "  " + std::string(60, 'm') + "....  Press Esc.  ");
  EXPECT_FALSE(out.Call([&] {
    out.prompts().ShowUntilEsc("Cannot create /a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/1/2/3/end.txt");
  }));
  EXPECT_EQ(out.Status(), "  Cannot create .../k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/1/2/3/end.txt.  Press Esc.  ");
}

TEST(AskOutputRange, WholeSectionOrScreen) {
  const ImageBuilder sections =
      ImageBuilder().NumberedLines(120).Section("One", 10).Section("Two", 50).Section("Three", 90);
  const ImageBuilder plain = ImageBuilder().NumberedLines(120);
  const ImageBuilder shorter = ImageBuilder().NumberedLines(30);
  struct Case {
    const char* name;
    const ImageBuilder* image;
    std::uint16_t first_line;
    Press key;
    std::uint16_t from, to;
  } cases[] = {
      {"W", &sections, 60, {'w'}, 1, 120},
      {"S", &sections, 60, {'S'}, 50, 89},
      {"Enter is S", &sections, 95, {key::kEnter}, 90, 120},
      {"before the first section", &sections, 5, {'s'}, 10, 49},
      {"S without sections", &plain, 60, {'S'}, 1, 120},
      {"Enter without sections", &plain, 60, {key::kEnter}, 1, 120},
      {"C", &plain, 60, {'c'}, 60, 82},
      {"C past the end", &shorter, 20, {'C'}, 20, 30},
  };
  for (const Case& c : cases) {
    PromptsFixture out(*c.image);
    out.Start(c.image == &sections ? "\x1b" : "");
    out.viewer().OpenAt({c.first_line, 0});
    out.prompts().LastPromptKey() = 99;
    Queue(out, {{'x'}, Ext(scan::kF1), c.key});
    bool accepted = false;
    ASSERT_TRUE(out.Call([&] { accepted = out.prompts().AskOutputRange(); })) << c.name;
    EXPECT_TRUE(accepted) << c.name;
    EXPECT_EQ(out.prompts().LastPromptKey(), 0) << c.name;
    EXPECT_EQ(out.prompts().range.OutputFirstLine, c.from) << c.name;
    EXPECT_EQ(out.prompts().range.OutputLastLine, c.to) << c.name;
  }
}

TEST(AskOutputRange, ClearsTheRowFirstAndEscKeepsTheOldRange) {
  PromptsFixture out(SmallImage());
  out.Start();
  out.prompts().range = {3, 7};
  EXPECT_FALSE(out.Call([&] { out.prompts().AskOutputRange(); }));
  const std::string prompt(viewer::kRangePrompt);
  EXPECT_EQ(out.Status(), prompt + std::string(80 - prompt.size(), ' '));
  for (int column : {1, 80}) EXPECT_EQ(out.fx.Attr(column, 25), out.viewer().window().MessageAttr);
  out.fx.Key(key::kEsc);
  bool accepted = true;
  ASSERT_TRUE(out.Call([&] { accepted = out.prompts().AskOutputRange(); }));
  EXPECT_FALSE(accepted);
  EXPECT_EQ(out.prompts().LastPromptKey(), key::kEsc);
  EXPECT_EQ(out.prompts().range.OutputFirstLine, 3);
  EXPECT_EQ(out.prompts().range.OutputLastLine, 7);
}

}  // namespace

namespace {

TEST(Prompts, ComeBackOnTheNewStatusRowAfterAResize) {
  struct Case {
    const char* name;
    std::function<void(viewer::Prompts&)> prompt;
    std::string shown;
  } cases[] = {
      {"choice", [](viewer::Prompts& p) { p.AskChoice(kFamily, "HE\r\x1b"); }, std::string(kFamily)},
      {"message", [](viewer::Prompts& p) { p.ShowUntilEsc("Printer not ready"); },
       "  Printer not ready.  Press Esc.  "},
      {"yes/no",
       [](viewer::Prompts& p) {
         bool a = false;
         p.AskYesNo("Pause after each page", a);
       },
       " Pause after each page ? (Y/N) N "},
      {"output range, on a row of blanks", [](viewer::Prompts& p) { p.AskOutputRange(); },
       std::string(viewer::kRangePrompt) + std::string(80 - viewer::kRangePrompt.size(), ' ')},
  };
  for (const Case& c : cases) {
    PromptsFixture out(SmallImage());
    out.Start();
    out.fx.platform.scripted_keyboard.PushAction([&] { out.fx.platform.scripted_screen.ResizeTo(30); });
    EXPECT_FALSE(out.Call([&] { c.prompt(out.prompts()); })) << c.name;
    ASSERT_EQ(out.StatusRow(), 30) << c.name;
    EXPECT_EQ(out.Status().substr(0, c.shown.size()), c.shown) << c.name << "\n" << out.fx.Describe();
    EXPECT_EQ(out.viewer().hooks.RedrawOverlay, nullptr);
  }
}

TEST(AskLine, ChangeOfSizeWhileEditingLeavesNoTraceInTheText) {
  PromptsFixture out(SmallImage());
  out.Start();
  out.fx.Text("ab");
  out.fx.platform.scripted_keyboard.PushAction([&] { out.fx.platform.scripted_screen.ResizeTo(30); });
  out.fx.Text("cd").Key(key::kEnter);
  std::string result;
  ASSERT_TRUE(out.Call([&] { result = out.prompts().AskLine("Text to find: ", "old"); }));
  EXPECT_EQ(result, "abcd");
  EXPECT_EQ(out.Row(25), "Line 24" + std::string(73, ' ')) << out.fx.Describe();
  EXPECT_EQ(out.Row(30), out.Status());
}

}  // namespace

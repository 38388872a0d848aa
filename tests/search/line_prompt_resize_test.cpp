// The line prompts of the commands (find's text, send's file name) while the
// terminal changes size in the middle of the typing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/output/temp_dir.h"
#include "tests/search/search_fixture.h"

namespace {

namespace key = platform::key;
namespace scan = platform::scan;

using output_test::TempDir;
using search_test::SearchFixture;
using viewer_test::ImageBuilder;

// The status row and the cursor at one moment of the edit.
struct Moment {
  std::string status, attrs, row25;
  int column = 0, row = 0;
};

Moment Take(SearchFixture& out, int shown) {
  Moment m;
  m.status = out.Status().substr(0, static_cast<std::size_t>(shown));
  for (int x = 1; x <= shown; ++x) m.attrs += static_cast<char>(out.fx.Attr(x, out.StatusRow()));
  m.row25 = out.StatusRow() > 25 ? out.Row(25) : "";
  m.column = out.fx.platform.scripted_screen.CursorColumn();
  m.row = out.fx.platform.scripted_screen.CursorRow();
  return m;
}

TEST(LinePrompt, FollowsAResizeToTheNewStatusRow) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string open;  // the command's keys up to its line prompt
    std::string label;  // as shown, with its leading blank
    int rows;  // the size the screen changes to
    std::string before, after;
    std::string finish;  // keys after the Enter that ends the prompt
    std::function<std::string(SearchFixture&)> answer;
  } cases[] = {
      {"find text, grow", "f", " Text to find: ", 30, "ab", "cd", "G",
       [](SearchFixture& out) { return out.search.state.SearchText; }},
      {"find text, shrink", "f", " Text to find: ", 20, "ab", "cd", "G",
       [](SearchFixture& out) { return out.search.state.SearchText; }},
      {"file name, grow", "TW", " Filename to send to: ", 30, dir.File("a"), "b.txt", "",
       [](SearchFixture& out) { return out.commands.sender.state.LastFileName; }},
      {"file name, shrink", "TW", " Filename to send to: ", 20, dir.File("c"), "d.txt", "",
       [](SearchFixture& out) { return out.commands.sender.state.LastFileName; }},
  };
  for (const Case& c : cases) {
    SearchFixture out(ImageBuilder().NumberedLines(40));
    out.Start();
    const std::uint8_t message = out.viewer().window().MessageAttr;
    const int label = static_cast<int>(c.label.size());
    const int shown = label + viewer::kPromptFieldWidth;
    auto& keyboard = out.fx.platform.scripted_keyboard;
    Moment resized, typed;
    out.fx.Text(c.open).Text(c.before);
    keyboard.PushAction([&] { out.fx.platform.scripted_screen.ResizeTo(c.rows); });
    keyboard.PushAction([&] { resized = Take(out, shown); });
    out.fx.Text(c.after);
    keyboard.PushAction([&] { typed = Take(out, shown); });
    out.fx.Key(key::kEnter).Text(c.finish);
    out.fx.Run();

    const std::string attrs = std::string(c.label.size(), static_cast<char>((message & 0x70) | 0x0F)) +
                              std::string(viewer::kPromptFieldWidth, '\x1F');
    const auto field = [&](const std::string& text) {
      return (c.label + text + std::string(viewer::kPromptFieldWidth, ' ')).substr(0, static_cast<std::size_t>(shown));
    };
    const std::string old_row = c.rows > 25 ? "Line 24" + std::string(73, ' ') : "";
    for (const auto& [moment, text] : {std::pair{&resized, c.before}, std::pair{&typed, c.before + c.after}}) {
      EXPECT_EQ(moment->status, field(text)) << c.name << ": " << text;
      EXPECT_EQ(moment->attrs, attrs) << c.name << ": " << text;
      EXPECT_EQ(moment->column, label + static_cast<int>(text.size()) + 1) << c.name << ": " << text;
      EXPECT_EQ(moment->row, c.rows) << c.name << ": " << text;
      EXPECT_EQ(moment->row25, old_row) << c.name << ": " << text;
    }
    EXPECT_EQ(c.answer(out), c.before + c.after) << c.name << "\n" << out.fx.Describe();
    EXPECT_EQ(out.fx.platform.scripted_keyboard.Pending(), 0u) << c.name;
  }
  EXPECT_TRUE(std::filesystem::exists(dir.File("ab.txt")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("cd.txt")));
}

}  // namespace

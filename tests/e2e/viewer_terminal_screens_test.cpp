// The viewer's screens through the terminal writer: a long key script
// (scrolling, sideways shifts, search, a colour change, the information box,
// the section menu, resizes) on the scripted platform, every presentation
// fed into a terminal emulator, which must show the viewer's cells exactly
// after each one. On xterm and on terminfo entries without background
// colour erase, without erasing or scrolling at all, and in monochrome; at
// 80x25 and 200x60.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/image_store.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/writer.h"
#include "tests/e2e/document_text.h"
#include "tests/search/search_fixture.h"
#include "tests/support/test_terminfo.h"
#include "tests/support/vterm_model.h"

// Last: term.h defines the long capability names as macros.
#include <curses.h>
#include <term.h>
#undef columns
#undef lines

namespace {

namespace key = platform::key;
namespace scan = platform::scan;
using testsupport::TerminalKind;

struct Size {
  int columns, rows;
};

// One step of the script: a name for failures and the keys it queues.
struct Step {
  const char* name;
  std::function<void(search_test::SearchFixture&)> keys;
};

std::vector<Step> Script(bool sections, bool colour) {
  auto ext = [](std::uint8_t scan_code, int times = 1) {
    return [=](search_test::SearchFixture& out) {
      for (int i = 0; i < times; ++i) out.fx.Ext(scan_code);
    };
  };
  std::vector<Step> steps = {
      {"Down", ext(scan::kDown)},
      {"Down x3", ext(scan::kDown, 3)},
      {"PgDn", ext(scan::kPgDn)},
      {"Right x5", ext(scan::kRight, 5)},
      {"Tab", [](auto& out) { out.fx.Key(key::kTab); }},
      {"Left", ext(scan::kLeft)},
      {"Shift-Tab", ext(scan::kShiftTab)},
      {"Up x2", ext(scan::kUp, 2)},
      {"PgDn x2", ext(scan::kPgDn, 2)},
      {"find", [](auto& out) { out.fx.Key('f').Text("the").Key(key::kEnter).Key('G'); }},
      {"find again", [](auto& out) { out.fx.Key('r'); }},
      {"find a miss", [](auto& out) { out.fx.Key('f').Text("no such text anywhere").Key(key::kEnter).Key('G'); }},
      {"information", [](auto& out) { out.fx.Key('i'); }},
      {"information closed", [](auto& out) { out.fx.Key(key::kEsc); }},
      {"End", ext(scan::kEnd)},
      {"Up", ext(scan::kUp)},
      {"PgUp", ext(scan::kPgUp)},
      {"Home", ext(scan::kHome)},
  };
  if (colour) {  // the next colour scheme, on a colour screen only
    steps.push_back({"Alt-C", ext(scan::kAltC)});
    steps.push_back({"Alt-C again", ext(scan::kAltC)});
  }
  if (sections) {
    steps.push_back({"section menu", [](auto& out) { out.fx.Key('m'); }});
    steps.push_back({"menu Down", ext(scan::kDown, 2)});
    steps.push_back({"menu Enter", [](auto& out) { out.fx.Key(key::kEnter); }});
    steps.push_back({"Down after the menu", ext(scan::kDown)});
  }
  return steps;
}

viewer_test::ImageBuilder SectionedDocument() {
  viewer_test::ImageBuilder image;
  for (int n = 1; n <= 400; ++n)
    image.Line("Line " + std::to_string(n) + (n % 3 == 0 ? " with \x06" "bold\x05 words and the rest of a longer line of text" : ""));
  image.NumberedSections(12, 30).Info("First information line").Info("Second information line").Margin(4);
  return image;
}

// Lines of many scripts in a UTF-8 image: Greek, Russian, Japanese, emoji
// with a skin tone and a flag, combining accents, mixed widths, and lines
// wider than the window made of wide characters.
image::Document UnicodeDocument() {
  static const char* const kLines[] = {
      "Καλημέρα κόσμε, the Greek line",
      "Привет, мир: the Russian line",
      "日本語のテキストと the Japanese",
      "emoji 😀 👍🏻 🇯🇵 and the rest",
      "cafe\u0301 and e\u0301\u0302 with accents",
      "A日b本c the mix of widths",
  };
  std::vector<std::string> lines;
  for (int n = 1; n <= 300; ++n) {
    std::string line = std::string(kLines[n % 6]) + " " + std::to_string(n);
    if (n % 5 == 0)
      for (int i = 0; i < 30; ++i) line += n % 10 == 0 ? "語" : "ж語";
    lines.push_back(line);
  }
  return viewer_test::Utf8Document(lines);
}

class ViewerOnTerminal : public testsupport::OnTestTerminals {
 protected:
  // Runs the script on one document at one size (and a resize to the other
  // in the middle); the first difference, "" when there is none.
  std::string RunScript(const platform::TerminalCaps& caps, image::Document document, bool sections, Size size,
                        Size other) {
    const TerminalKind& terminal = GetParam();
    search_test::SearchFixture out(std::move(document),
                                   viewer_test::ScreenSetup{size.rows, terminal.colour ? 3 : 7, {}});
    platform::ScriptedScreen& screen = out.fx.platform.scripted_screen;
    platform::TerminalWriter writer(caps);
    platform::VtermModel vt(size.columns, size.rows);
    Size now = size;
    std::string pen = "\x1b[0m", failure, step = "start-up";
    std::size_t scrolls_seen = 0, step_bytes = 0, changed_steps = 0;
    screen.on_present = [&] {
      for (; scrolls_seen < screen.scrolls.size(); ++scrolls_seen) {
        const auto& s = screen.scrolls[scrolls_seen];
        writer.NoteScroll(s.top, s.bottom, s.lines);
      }
      const platform::DisplayMode mode{!terminal.colour, screen.GetBit7()};
      std::string bytes;
      writer.Present(screen, mode, now.columns, now.rows, bytes);
      step_bytes += bytes.size();
      vt.Feed(terminal.bce ? bytes : platform::WithoutBackgroundErase(bytes, pen));
      if (failure.empty()) {
        std::string diff = platform::CompareWithScreen(vt, screen, mode);
        if (!diff.empty()) failure = "after " + step + ":\n" + diff;
      }
    };
    out.Start();
    out.fx.Run();
    if (out.viewer().SectionCount() > 0) {
      // A document with sections opens on the section menu: Esc shows the text.
      step = "Esc from the opening menu";
      out.fx.Key(key::kEsc);
      out.fx.Run();
    }
    std::vector<Step> steps = Script(sections, terminal.colour);
    for (std::size_t i = 0; i < steps.size() && failure.empty(); ++i) {
      step = steps[i].name;
      step_bytes = 0;
      steps[i].keys(out);
      out.fx.Run();
      if (step_bytes > 0) ++changed_steps;
      if (i == steps.size() / 2) {
        // The terminal changes its size, as the back end then sees it.
        step = "resize";
        out.fx.platform.scripted_keyboard.PushAction([&] {
          now = other;
          vt.Resize(other.columns, other.rows);
          screen.ResizeTo(other.rows);
          writer.Invalidate();
        });
        out.fx.Ext(scan::kDown);
        out.fx.Run();
      }
    }
    // A script whose keys went astray would show few screens.
    if (failure.empty() && changed_steps + 2 < steps.size())
      failure = "only " + std::to_string(changed_steps) + " of " + std::to_string(steps.size()) + " steps changed the screen";
    return failure;
  }
};

TEST_P(ViewerOnTerminal, ShowsEveryScreenOfAKeyScriptExactly) {
  const TerminalKind& terminal = GetParam();
  std::string error;
  std::optional<platform::TerminfoEntry> entry = LoadEntry(terminal.name, error);
  ASSERT_TRUE(entry) << terminal.name << ": " << error;
  struct Case {
    Size size, other;
  };
  for (Case c : {Case{{80, 25}, {200, 60}}, Case{{200, 60}, {80, 25}}}) {
    const std::string where = std::string(terminal.name) + " " + std::to_string(c.size.columns) + "x" + std::to_string(c.size.rows);
    image::LoadedImage main = image::LoadImageFromExecutable(e2e::kMainDocument);
    ASSERT_TRUE(main.image) << main.error;
    EXPECT_EQ(RunScript(entry->caps, image::Document(std::move(main.image)), false, c.size, c.other), "")
        << "main document, " << where;
    EXPECT_EQ(RunScript(entry->caps, SectionedDocument().BuildDocument(), true, c.size, c.other), "") << "sectioned document, " << where;
    EXPECT_EQ(RunScript(entry->caps, UnicodeDocument(), false, c.size, c.other), "") << "Unicode document, " << where;
  }
  del_curterm(cur_term);
}

INSTANTIATE_TEST_SUITE_P(Terminals, ViewerOnTerminal, ::testing::ValuesIn(testsupport::kTerminalKinds), testsupport::TerminalTestName);

}  // namespace

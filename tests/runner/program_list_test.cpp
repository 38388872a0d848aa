#include "viewer/runner/program_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/runner/temp_folder.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/runner/swap_hooks.h"
#include "viewer/runner/viewer_swap_image.h"

namespace runner {
namespace {

namespace key = platform::key;
namespace scan = platform::scan;

using runner_test::Environment;
using runner_test::ReadAll;
using runner_test::TempFolder;
using viewer_test::ImageBuilder;

// A child that never starts a process: it records the run, shows what the
// screen held meanwhile, and gives a chosen status.
class RecordingChildren : public platform::ChildProcesses {
 public:
  // The callback is called from inside Run, the moment at which a real program would own the
  // terminal.
  explicit RecordingChildren(std::function<void()> during = nullptr) : during_(std::move(during)) {}
  int Run(const std::string& path, std::string_view params) override {
    // Keeps the file name without its folder, so the expected text does not depend on the
    // temporary path. Without a slash, rfind gives npos, and npos + 1 wraps to 0, which keeps the
    // whole path.
    runs.push_back(path.substr(path.rfind('/') + 1) + (params.empty() ? "" : " " + std::string(params)));
    if (during_) during_();
    return status;
  }
  std::vector<std::string> runs;
  // What Run returns; 0 means the program ran, other values choose a failure.
  int status = 0;

 private:
  std::function<void()> during_;
};

// The viewer with the X command wired as the main program wires it, over
// a temporary folder on PATH where the tests put their programs.
class ProgramListTest : public ::testing::Test {
 protected:
  ProgramListTest() {
    // The test folder comes first so its programs win over others of the same name; the old PATH
    // stays behind it because the scripts themselves need tools such as stat.
    env.Set("PATH", folder.path() + ":" + std::getenv("PATH"));
    env.Set("TMPDIR", swap_dir);
  }

  void Open(const ImageBuilder& image, platform::ChildProcesses* fake = nullptr, viewer_test::ScreenSetup setup = {}) {
    fx = std::make_unique<viewer_test::ViewerFixture>(image, setup);
    real_children = std::make_unique<platform::PosixChildProcesses>(fx->platform);
    platform::ChildProcesses& children = fake ? *fake : *real_children;
    executor = std::make_unique<SwapExecutor>(fx->platform, files, children, ViewerSwapImage(*fx->viewer));
    program_runner = std::make_unique<SwappingRunner>(files, children);
    BindSwapHooks(*program_runner, *executor);
    list = std::make_unique<ProgramList>(*fx->viewer, *program_runner);
    fx->viewer->commands.Add({"ChooseProgram", viewer::Guard::None, [this] { list->ChooseProgram(); }});
  }
  // A program that writes "ran <name>" and its arguments to `out`.
  void Program(const std::string& name, mode_t mode = 0755) { folder.Script(name, out, mode); }
  // Looks at the screen when the viewer next waits for a key.
  void Look(std::function<void()> look) { fx->platform.scripted_keyboard.PushAction(std::move(look)); }
  // The first column of a row whose attribute differs from attr, 0 if none.
  int RowNotIn(int row, std::uint8_t attr) const {
    for (int column = 1; column <= platform::kColumns; ++column)
      if (fx->Attr(column, row) != attr) return column;
    return 0;
  }
  std::string StatusText() const { return fx->RowText(fx->StatusRow()); }
  // The marked row: the one row of the text window in the marking colour.
  int MarkedRow() const {
    int found = 0;
    for (int row = 2; row < fx->StatusRow(); ++row)
      if (RowNotIn(row, 0x30) == 0) found = found == 0 ? row : -1;
    return found;
  }

  // Declaration order carries the lifetimes: swap_dir and out are made from folder, and
  // destruction runs backwards, so list and the runners go before the viewer they refer to.
  TempFolder folder;
  std::string swap_dir = folder.Folder("swap");
  std::string out = folder / "out.txt";
  Environment env;
  platform::FileSystem files;
  std::unique_ptr<viewer_test::ViewerFixture> fx;
  std::unique_ptr<platform::PosixChildProcesses> real_children;
  std::unique_ptr<SwapExecutor> executor;
  std::unique_ptr<SwappingRunner> program_runner;
  std::unique_ptr<ProgramList> list;
};

TEST_F(ProgramListTest, IsProgramLineWantsTheMarkerOnAPlainLine) {
  Open(ImageBuilder().Lines({"[X:a] A", "text [X:a]", "\x1b\x07[\x01\x07X\x01", "\x01[X:b] literal", " [X:c]"}).Compressed());
  ASSERT_EQ(fx->Start(), std::nullopt);
  std::vector<bool> is;
  for (std::uint16_t line = 0; line <= 6; ++line) is.push_back(list->IsProgramLine(line));
  EXPECT_EQ(is, (std::vector<bool>{false, true, false, false, true, false, false}));
}

TEST_F(ProgramListTest, WithNoProgramLineXOnlyRedraws) {
  Program("a");
  Open(ImageBuilder().NumberedLines(30).Line("[X:a] below the screen"));
  ASSERT_EQ(fx->Start(), std::nullopt);
  std::string before = fx->Describe();
  fx->Key('x');
  EXPECT_EQ(fx->Run(), std::nullopt);
  EXPECT_EQ(fx->Describe(), before);
  EXPECT_EQ(ReadAll(out), "");
}

TEST_F(ProgramListTest, OneProgramLineRunsAtOnce) {
  Program("one");
  // -P drops the pause after the run, so X is the one key this test has to send.
  Open(ImageBuilder().Lines({"intro", "[X -P:one first second] Run one", "outro"}));
  ASSERT_EQ(fx->Start(), std::nullopt);
  std::string before = fx->Describe();
  fx->Key('X');
  EXPECT_EQ(fx->Run(), std::nullopt);
  EXPECT_EQ(ReadAll(out), "ran one\nfirst\nsecond\n");
  EXPECT_EQ(fx->Describe(), before);  // back at the same place, nothing marked
  EXPECT_EQ(fx->platform.scripted_keyboard.waits, 2);  // no prompt, no pause: only the command loop waited
}

TEST_F(ProgramListTest, ArrowsWrapWithinTheScreen) {
  Program("a");
  Program("b");
  Program("c");
  Open(ImageBuilder().Lines({"intro", "[X:a] A", "plain", "[X:b] B", "[X:c] C", "outro"}));
  ASSERT_EQ(fx->Start(), std::nullopt);
  std::vector<int> marked;
  auto look = [&] { marked.push_back(MarkedRow()); };
  fx->Key('X');
  // Queued between two keys, a look sees the mark as the key before it left it; this first one
  // sees the starting mark.
  Look(look);
  // Right moves like Down and Left like Up: from row 3, Right goes to 5, Down to 6, and Left back
  // to 5.
  for (std::uint8_t key : {scan::kUp, scan::kDown, scan::kRight, scan::kDown, scan::kLeft, scan::kDown}) {
    fx->Ext(key);
    Look(look);
  }
  // Other keys are ignored, among them the extended keys whose scan codes
  // are lower-case letters (Alt-F1, Alt-F4, Alt-F6): upper-cased they would
  // read as Up, Left and Right.
  for (std::uint8_t key : {scan::kF1, scan::kAltF1, scan::kAltF4, scan::kAltF6}) fx->Ext(key);
  fx->Key('q');
  Look(look);
  fx->Key(key::kEnter);
  EXPECT_EQ(fx->Run(), std::nullopt);
  // a on row 3, b on row 5, c on row 6: Up from the first marks the third,
  // Down from the third marks the first.
  EXPECT_EQ(marked, (std::vector<int>{3, 6, 3, 5, 6, 5, 6, 6}));
  EXPECT_EQ(ReadAll(out), "ran c\n");
}

TEST_F(ProgramListTest, EnterOrXInEitherCaseRunsTheMarkedLine) {
  Program("a");
  Program("b");
  for (std::uint8_t key : {key::kEnter, std::uint8_t{'x'}, std::uint8_t{'X'}}) {
    // Clears the result of the pass before, which would otherwise hide a run that did not happen.
    std::remove(out.c_str());
    Open(ImageBuilder().Lines({"[X -P:a] A", "[X -P:b] B"}));
    ASSERT_EQ(fx->Start(), std::nullopt);
    // The first X opens the selection on line a, Down moves to b, and the key under test confirms
    // it.
    fx->Key('X').Ext(scan::kDown).Key(key);
    EXPECT_EQ(fx->Run(), std::nullopt);
    EXPECT_EQ(ReadAll(out), "ran b\n") << "key " << int{key};
  }
}

TEST_F(ProgramListTest, SelectionPromptAndMarkingColours) {
  struct Case { int video_mode; std::uint8_t prompt, mark; };
  for (Case c : {Case{3, 0x4E, 0x30}, Case{7, 0x70, 0x70}}) {
    Open(ImageBuilder().Lines({"[X:a] A", "[X:b] B"}), nullptr, {25, c.video_mode, {}});
    ASSERT_EQ(fx->Start(), std::nullopt);
    std::string prompt;
    int prompt_attr_differs = -1, mark_differs = -1, unmarked_row_is_marked = -1;
    fx->Key('X');
    Look([&] {
      prompt = fx->RowBytes(fx->StatusRow()).substr(0, std::string(kSelectPrompt).size());
      prompt_attr_differs = RowNotIn(fx->StatusRow(), c.prompt);
      mark_differs = RowNotIn(2, c.mark);
      unmarked_row_is_marked = RowNotIn(3, c.mark) == 0;
    });
    fx->Key(key::kEsc);
    EXPECT_EQ(fx->Run(), std::nullopt);
    EXPECT_EQ(prompt, kSelectPrompt);
    EXPECT_EQ(prompt_attr_differs, 0) << "video mode " << c.video_mode;
    EXPECT_EQ(mark_differs, 0) << "video mode " << c.video_mode;
    EXPECT_EQ(unmarked_row_is_marked, 0);
    EXPECT_EQ(fx->RowText(2).substr(0, 2), " A");  // the mark is gone afterwards
    EXPECT_EQ(fx->Attr(1, 2), fx->viewer->window().NormalAttr);
  }
  EXPECT_EQ(ReadAll(out), "");  // Esc ran nothing
}

TEST_F(ProgramListTest, ALineScrolledOffCannotBeChosen) {
  Program("top");
  Program("low");
  Open(ImageBuilder().Line("[X -P:top] top").NumberedLines(8).Line("[X -P:low] low").NumberedLines(30));
  ASSERT_EQ(fx->Start(), std::nullopt);
  fx->Ext(scan::kDown).Key('X');
  EXPECT_EQ(fx->Run(), std::nullopt);
  EXPECT_EQ(ReadAll(out), "ran low\n");
  EXPECT_EQ(fx->viewer->window().FirstLine, 2);
}

TEST_F(ProgramListTest, FailedRunsShowTheirScreen) {
  env.ChangeFolder(folder.path());  // found as given, whatever the permissions
  Program("noexec", 0644);
  folder.File("garbage", std::string("\x01\x02garbage\xff", 10), 0755);
  // Each line is a program line, even without its ":" or "]". Those two have an empty name, which
  // is why their message begins with "not found".
  struct Case { std::string line; std::vector<std::string> rows; };
  const std::vector<Case> cases = {
      {"[X:nosuch arg] run", {"NOSUCH not found.  Press any key."}},
      {"[X:noexec] run", {"Cannot execute NOEXEC   Press any key."}},
      {"[X:garbage] run", {"Cannot execute GARBAGE   Press any key."}},
      {"[X noexec] no colon", {" not found.  Press any key."}},
      {"[X:noexec no bracket", {" not found.  Press any key."}},
  };
  for (const Case& c : cases) {
    Open(ImageBuilder().Lines({"first", c.line}));
    ASSERT_EQ(fx->Start(), std::nullopt);
    std::string before = fx->Describe();
    std::vector<std::string> rows;
    std::uint8_t attr = 0;
    // Starts as true, the wrong answer, so a look that never happens is noticed.
    bool handed_back = true;
    int not_blank_grey = -1;  // cells outside the message rows that are not light grey blanks
    fx->Key('X');
    Look([&] {
      handed_back = fx->platform.scripted_screen.suspended;
      not_blank_grey = 0;
      // Messages start at row 10; the other rows, the status row included, must be cleared to
      // blanks in 0x07.
      for (int row = 1; row <= fx->StatusRow(); ++row)
        for (int column = 1; column <= platform::kColumns; ++column)
          if ((row < 10 || row >= 10 + static_cast<int>(c.rows.size())) && (fx->Char(column, row) != ' ' || fx->Attr(column, row) != 0x07))
            ++not_blank_grey;
      for (int row = 10; row < 10 + static_cast<int>(c.rows.size()); ++row) {
        std::string text = fx->RowText(row);
        // Cuts the padding on both sides, leaving the message alone whatever its position in the
        // row.
        rows.push_back(text.substr(text.find_first_not_of(' '), text.find_last_not_of(' ') - text.find_first_not_of(' ') + 1));
      }
      attr = fx->Attr(40, 10);
    });
    // One key, here an arbitrary letter, dismisses the failure screen and brings the document
    // back.
    fx->Key('z');
    EXPECT_EQ(fx->Run(), std::nullopt);
    std::vector<std::string> expected;
    // The empty name leaves a leading blank in the expected text; it is cut here because the text
    // read from the screen lost its own.
    for (const std::string& row : c.rows) expected.push_back(row.substr(row.find_first_not_of(' ')));
    EXPECT_EQ(rows, expected) << c.line;
    EXPECT_EQ(attr, 0x0E) << c.line;
    EXPECT_EQ(not_blank_grey, 0) << c.line;
    EXPECT_FALSE(handed_back) << c.line << ": the failure shows on the viewer's own screen";
    EXPECT_EQ(fx->Describe(), before) << c.line;
  }
  EXPECT_EQ(ReadAll(out), "");
}

TEST_F(ProgramListTest, NotEnoughMemoryHasItsOwnScreen) {
  Program("big");
  RecordingChildren children;
  // 8 is the status that DosStatusFromErrno gives for ENOMEM. Faking it avoids having to exhaust
  // real memory.
  children.status = 8;
  Open(ImageBuilder().Line("[X -S:big] big"), &children);
  ASSERT_EQ(fx->Start(), std::nullopt);
  std::vector<std::string> rows;
  int message_column = 0;
  fx->Key('X');
  Look([&] {
    for (int row = 10; row <= 13; ++row) rows.push_back(fx->RowText(row));
    // find_first_not_of counts from 0 and screen columns from 1, hence the + 1.
    message_column = static_cast<int>(fx->RowText(10).find_first_not_of(' ')) + 1;
  });
  fx->Key(' ');
  EXPECT_EQ(fx->Run(), std::nullopt);
  const std::vector<std::string> texts = {"Not enough memory to run program.", "Consider increasing the availability of",
                                          "either EMS memory or disk space on current drive.", "Press any key."};
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_NE(rows[i].find(texts[i]), std::string::npos) << rows[i];
  // The first text has 33 characters, so (80 - 33) / 2 = 23 blanks precede it and it starts in
  // column 24.
  EXPECT_EQ(message_column, 1 + (80 - static_cast<int>(texts[0].size())) / 2);
}

TEST_F(ProgramListTest, TheScreenIsHandedOverWithTheProgramsName) {
  Program("tool");
  std::string first_row, terminal_text;
  bool cursor_shown = false, handed_back = false;
  std::uint8_t cleared_attr = 0;
  // The values are copied out during the run because the viewer redraws and hides the cursor again
  // before the test can check them.
  RecordingChildren children([&] {
    handed_back = fx->platform.scripted_screen.suspended;
    terminal_text = fx->platform.scripted_screen.HandedBackTranscript();
    first_row = fx->RowText(1);
    cursor_shown = fx->platform.scripted_screen.CursorVisible();
    cleared_attr = fx->Attr(40, 12);
  });
  Open(ImageBuilder().Line("[X -P -S:tool secret words] tool").Scheme(10), &children);
  ASSERT_EQ(fx->Start(), std::nullopt);
  fx->Key('X');
  EXPECT_EQ(fx->Run(), std::nullopt);
  EXPECT_EQ(children.runs, std::vector<std::string>{"tool secret words"});
  // Fifteen characters cover "Executing TOOL" and one blank, which shows that nothing is joined to
  // the name.
  EXPECT_EQ(first_row.substr(0, 15), "Executing TOOL ");  // the parameters are not shown
  EXPECT_EQ(first_row.find("secret"), std::string::npos);
  EXPECT_TRUE(handed_back);
  EXPECT_EQ(terminal_text, "Executing TOOL\r\n");  // on the terminal as well, before the program's output
  EXPECT_TRUE(cursor_shown);
  EXPECT_EQ(cleared_attr, fx->viewer->state.StartAttr);
  EXPECT_FALSE(fx->platform.scripted_screen.CursorVisible());  // hidden again afterwards
}

TEST_F(ProgramListTest, WithoutDashPThePauseWaitsOnTheHandedBackTerminal) {
  Program("tool");
  // The prompt is 38 characters long, so (80 - 38) / 2 = 21 blanks centre it and its first letter
  // is in column 22.
  const std::string prompt_line = "\r\n" + std::string((80 - 38) / 2, ' ') + kReturnPrompt;
  for (bool no_pause : {false, true}) {
    Open(ImageBuilder().Line(no_pause ? "[X -P:tool] t" : "[X:tool] t").NumberedLines(3));
    ASSERT_EQ(fx->Start(), std::nullopt);
    // Taken after Open, because each pass builds a new platform.
    platform::ScriptedScreen& screen = fx->platform.scripted_screen;
    std::string before = fx->Describe();
    std::string bottom_during, terminal_during;
    std::uint8_t prompt_attr = 0;
    bool handed_back_during = false;
    fx->Key('X');
    // With a pause this look happens while the prompt waits, and 'k' then ends the wait. With -P
    // it happens in the command loop after the redraw, and 'k' goes to that loop.
    Look([&] {
      handed_back_during = screen.suspended;
      terminal_during = screen.HandedBackTranscript();
      bottom_during = fx->RowText(25);
      prompt_attr = fx->Attr(1 + (80 - 38) / 2, 25);
    });
    fx->Key('k');
    EXPECT_EQ(fx->Run(), std::nullopt);
    std::size_t prompt_at = bottom_during.find(kReturnPrompt);
    if (no_pause) {
      // nothing waited: the look came in the command loop, after the redraw
      EXPECT_FALSE(handed_back_during);
      EXPECT_EQ(prompt_at, std::string::npos);
      EXPECT_EQ(screen.HandedBackTranscript(), "Executing TOOL\r\n");
    } else {
      // the key is read on the handed-back terminal, below the program's output
      EXPECT_TRUE(handed_back_during);
      EXPECT_EQ(terminal_during, "Executing TOOL\r\n" + prompt_line);
      ASSERT_GE(screen.handed_back.size(), 2u);
      // The prompt is the entry before the last, as a line end is written after the key. 0x0E is
      // yellow on black.
      EXPECT_EQ(screen.handed_back[screen.handed_back.size() - 2].attr, std::optional<std::uint8_t>(0x0E));
      EXPECT_EQ(screen.HandedBackTranscript(), "Executing TOOL\r\n" + prompt_line + "\r\n");
      // the cells show the same, as the viewer's last row
      EXPECT_EQ(prompt_at, static_cast<std::size_t>((80 - 38) / 2)) << bottom_during;
      EXPECT_EQ(prompt_attr, 0x0E);
    }
    // The pause belongs to the same handover as the program, so both passes count one suspend and
    // one resume.
    EXPECT_EQ(screen.suspends, 1);
    EXPECT_EQ(screen.resumes, 1);
    EXPECT_EQ(fx->Describe(), before) << no_pause;
  }
}

TEST_F(ProgramListTest, SwappedRunKeepsAPrivateFileOnlyWhileTheProgramRuns) {
  folder.File("lister", "#!/bin/sh\ncd '" + swap_dir + "' && for f in *; do [ -e \"$f\" ] && stat -c '%a %n' \"$f\"; done > '" + out + "'\n",
              0755);
  for (bool no_swap : {false, true}) {
    Open(ImageBuilder().NumberedLines(5).Line(no_swap ? "[X -P -S:lister] l" : "[X -P:lister] l").NumberedLines(40));
    ASSERT_EQ(fx->Start(), std::nullopt);
    std::string before;
    fx->Ext(scan::kDown).Ext(scan::kDown);
    Look([&] { before = fx->Describe(); });
    fx->Key('X');
    EXPECT_EQ(fx->Run(), std::nullopt);
    EXPECT_EQ(ReadAll(out), no_swap ? "" : "600 qnswap1.$$$\n");
    EXPECT_TRUE(std::filesystem::is_empty(swap_dir));
    EXPECT_EQ(fx->viewer->window().FirstLine, 3);
    EXPECT_EQ(fx->Describe(), before);
  }
}

}  // namespace
}  // namespace runner

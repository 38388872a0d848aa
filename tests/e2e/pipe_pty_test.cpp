// docview reading a pipe in a pseudo-terminal read by a terminal emulator:
// bold and underline from SGR and overstrike, a manual page with its
// sections, and bad input (binary bytes, every kind of escape sequence,
// endless pipes) that never reaches the terminal raw.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using testsupport::PtyOptions;
using testsupport::PtyTerminal;

const std::string kDocview = DOCVIEW_PROGRAM;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// docview reading what command writes, at 80 x 25.
struct Piped {
  explicit Piped(const std::string& command, std::vector<std::string> env = {})
      : term(PtyOptions{.argv = {"/bin/sh", "-c", command}, .columns = 80, .rows = 25, .env = std::move(env)}) {}
  bool Shows(int row, const std::string& start) {
    return term.PumpUntil([&] { return term.vt.RowText(row).rfind(start, 0) == 0; }, 20s);
  }
  // A row's emphasis, one letter for each column: b bold, u underlined,
  // B both, . neither (a bold blank looks as any blank).
  std::string Emphasis(int row) const {
    std::string marks;
    for (int column = 1; column <= 80; ++column) {
      const auto seen = term.vt.At(column, row);
      const bool bold = seen.bold && seen.ch != ' ';
      marks += bold && seen.underline ? 'B' : bold ? 'b' : seen.underline ? 'u' : '.';
    }
    return marks;
  }
  // q ends it with 0 and the terminal as it was found.
  void Quit() {
    term.Send("q");
    EXPECT_EQ(term.WaitEnd(20s, 20, 0), 0);
    EXPECT_TRUE(testsupport::SameTermios(term.session.found(), term.session.Modes()));
  }
  PtyTerminal term;
};

std::string Padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

TEST(PipeInPty, SgrAndOverstrikeShowBoldAndUnderline) {
  Piped p("printf 'plain \\033[1mbold\\033[0m \\033[4munder\\033[24m end\\nx\\bx _\\bu\\n' | " + Quote(kDocview));
  ASSERT_TRUE(p.Shows(1, "standard input")) << p.term.vt.RowText(1);
  ASSERT_TRUE(p.Shows(3, "x u"));
  EXPECT_EQ(p.term.vt.RowText(2), Padded("plain bold under end"));
  EXPECT_EQ(p.Emphasis(2), Padded("......bbbb.uuuuu").replace(16, 64, 64, '.'));
  EXPECT_EQ(p.term.vt.RowText(3), Padded("x u"));
  EXPECT_EQ(p.Emphasis(3), Padded("b.u").replace(3, 77, 77, '.'));
  p.Quit();
}

TEST(PipeInPty, AManualPageShowsBoldHeadingsAndListsItsSections) {
  if (system("man -w ls >/dev/null 2>&1") != 0) GTEST_SKIP() << "no manual page of ls here";
  Piped p("man ls", {"MANPAGER=" + kDocview, "MANWIDTH=80"});
  ASSERT_TRUE(p.Shows(4, "NAME")) << p.term.vt.RowText(4);
  EXPECT_EQ(p.Emphasis(4), Padded("bbbb").replace(4, 76, 76, '.'));
  ASSERT_TRUE(p.Shows(7, "SYNOPSIS"));
  // ls in bold, its arguments underlined.
  ASSERT_TRUE(p.Shows(8, "       ls [OPTION]... [FILE]...")) << p.term.vt.RowText(8);
  EXPECT_EQ(p.Emphasis(8).substr(0, 31), ".......bb..uuuuuu......uuuu....");
  // End once the whole page is there (its last line names the page again),
  // then the section menu.
  p.term.Send("\x1b[F");
  ASSERT_TRUE(p.term.PumpUntil([&] { return p.term.vt.RowText(24).find("LS(1)") != std::string::npos; }, 20s))
      << p.term.vt.RowText(24);
  p.term.Send("M");
  ASSERT_TRUE(
      p.term.PumpUntil([&] { return p.term.vt.RowText(25).find("Select with arrow keys") != std::string::npos; }, 20s));
  std::vector<std::string> titles;
  for (int row = 2; row <= 24; ++row) {
    std::string text = p.term.vt.RowText(row);
    const std::size_t first = text.find_first_not_of(" \xe2\x94\x82");  // blanks and the frame's bars
    if (first == std::string::npos) continue;
    text = text.substr(first, text.find("   ", first) - first);
    titles.push_back(text);
  }
  ASSERT_GE(titles.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + 3),
            (std::vector<std::string>{"NAME", "SYNOPSIS", "DESCRIPTION"}));
  p.term.Send("\r");
  ASSERT_TRUE(p.Shows(2, "NAME"));
  // G finds a section by its title.
  p.term.Send("Gdesc\r");
  ASSERT_TRUE(p.Shows(2, "DESCRIPTION")) << p.term.vt.RowText(2);
  p.Quit();
}

const std::string kHelpText =
    "printf 'Usage: x [OPTION]\\nOptions:\\n  -a  all\\nExamples:\\n  x -a\\nMore:\\n  y\\n' | ";

TEST(PipeInPty, SectionOpensAtAHelpTextsHeading) {
  Piped p(kHelpText + Quote(kDocview) + " --section exam");
  ASSERT_TRUE(p.Shows(2, "Examples:")) << p.term.vt.RowText(2);
  EXPECT_EQ(p.term.vt.RowText(3), Padded("  x -a"));
  p.Quit();
}

TEST(PipeInPty, ASectionNotThereEndsBeforeTheTerminalIsTaken) {
  Piped p(kHelpText + Quote(kDocview) + " --section nope");
  EXPECT_EQ(p.term.WaitEnd(20s, 20, 50), 2 << 8);
  EXPECT_NE(p.term.log.find("docview: no section title starts with \"nope\""), std::string::npos) << p.term.log;
  EXPECT_EQ(p.term.log.find("\x1b[?1049h"), std::string::npos);  // the alternate screen never came
}

// Every kind of escape sequence, control bytes and bytes of every value:
// the title and status rows stay where they are and nothing moves the
// terminal's cursor or screen.
TEST(PipeInPty, BadBytesAndEscapeSequencesNeverReachTheTerminal) {
  const std::string escapes =
      "\\033[2J\\033[H\\033[10;10Hmoved\\033]0;title\\007\\033]52;c;aGk=\\007\\033Pq#0;2;0;0;0\\033\\\\"
      "\\033[?1049l\\033[?25h\\033c\\033[6n\\033[5i\\033[r\\033[1;1r\\033#8\\033(0qqq\\033)0\\016x\\017";
  Piped p("{ printf 'top\\n" + escapes + "\\nnext\\n'; head -c 300000 /dev/urandom; printf '\\nlast\\n'; } | " +
          Quote(kDocview));
  ASSERT_TRUE(p.Shows(2, "top"));
  ASSERT_TRUE(p.Shows(4, "next"));
  p.term.Settle(200);
  EXPECT_EQ(p.term.vt.RowText(3).rfind("movedqqq^Nx^O", 0), 0u) << p.term.vt.RowText(3);
  EXPECT_EQ(p.term.vt.RowText(1).rfind("standard input", 0), 0u) << p.term.vt.RowText(1);
  EXPECT_EQ(p.term.vt.RowText(25).rfind(" L:", 0), 0u) << p.term.vt.RowText(25);
  EXPECT_TRUE(p.term.vt.alt_screen);
  EXPECT_FALSE(p.term.vt.cursor_visible);
  p.term.Send("\x1b[F");  // End: the last line shows, the rows around it in place
  ASSERT_TRUE(p.Shows(24, "last"));
  EXPECT_EQ(p.term.vt.RowText(1).rfind("standard input", 0), 0u);
  EXPECT_EQ(p.term.vt.RowText(25).rfind(" L:", 0), 0u) << p.term.vt.RowText(25);
  p.Quit();
}

// A pipe that never ends is read ahead only so far: memory stays bounded,
// and q ends the viewer at once.
TEST(PipeInPty, EndlessPipesKeepMemoryBoundedAndQuitAtOnce) {
  for (const char* source : {"yes", "cat /dev/zero"}) {
    Piped p(std::string(source) + " | " + Quote(kDocview));
    ASSERT_TRUE(p.Shows(25, " L:")) << source;
    std::this_thread::sleep_for(3s);
    p.term.Settle(100);
    p.Quit();
    const long peak_mb = p.term.session.Usage().ru_maxrss / 1024;
    EXPECT_LT(peak_mb, 400) << source;
    std::printf("%s: peak %ld MB\n", source, peak_mb);
  }
}

}  // namespace
}  // namespace e2e

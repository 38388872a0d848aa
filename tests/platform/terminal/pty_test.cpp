// The real terminal back end in a pseudo-terminal: everything the probe
// program sends goes into a terminal emulator, which must then show the
// probe's cells exactly; the terminal's modes must be as found afterwards.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/scripted.h"
#include "tests/platform/terminal/probe_pattern.h"
#include "tests/support/pty_session.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(20);

// The probe's status lines come through a pipe of their own, whose end it
// finds in PROBE_STATUS_FD.
struct StatusPipe {
  StatusPipe() {
    if (pipe(fds) != 0) ADD_FAILURE() << "pipe";
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
  }
  ~StatusPipe() {
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
  // Once the probe has its own copy of the writing end.
  void CloseWritingEnd() {
    close(fds[1]);
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
};

std::vector<std::string> ProbeEnvironment(std::vector<std::string> env, int status_fd) {
  env.push_back("PROBE_STATUS_FD=" + std::to_string(status_fd));
  return env;
}

class Probe {
 public:
  Probe(int columns, int rows, std::vector<std::string> env = {})
      : pty_({.argv = {TERM_PROBE_PATH},
              .columns = columns,
              .rows = rows,
              .env = ProbeEnvironment(env, status_.fds[1])}),
        vt(pty_.vt),
        found(pty_.session.found()),
        received(pty_.received),
        log(pty_.log) {
    if (!pty_.session.Started()) ADD_FAILURE() << pty_.session.failure();
    status_.CloseWritingEnd();
    // What the shell showed before: it must be there again afterwards.
    vt.Feed("shell$ ");
  }

  // Waits for the next status line starting with `prefix`, feeding the
  // emulator meanwhile; then takes what is still on its way. Returns the
  // line, "" on timeout.
  std::string WaitFor(const std::string& prefix) {
    auto until = Clock::now() + kPatience;
    while (Clock::now() < until) {
      std::size_t eol;
      while ((eol = lines_.find('\n')) != std::string::npos) {
        std::string line = lines_.substr(0, eol);
        lines_.erase(0, eol + 1);
        if (line.rfind(prefix, 0) == 0) return Arrived(line);
      }
      Pump(50);
    }
    return "";
  }

  // A status line ends with the bytes the probe sent so far: read until
  // all are here, and give the line without that count.
  std::string Arrived(std::string line) {
    std::size_t last = line.rfind(' ');
    std::size_t sent = std::stoul(line.substr(last + 1));
    auto until = Clock::now() + kPatience;
    // More may arrive: the terminal's echo and what signal handlers write.
    while (received < sent && Clock::now() < until) Pump(50);
    EXPECT_GE(received, sent) << "bytes sent have not all arrived";
    return line.substr(0, last);
  }

  // Reads the terminal output until it has been quiet for a while.
  void Settle() {
    while (Pump(80)) {
    }
  }

  // True when output arrived within timeout_ms.
  bool Pump(int timeout_ms) {
    bool output = pty_.Pump(timeout_ms, status_.fds[0]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(status_.fds[0], buffer, sizeof buffer)) > 0) lines_.append(buffer, static_cast<std::size_t>(n));
    return output;
  }

  void Send(std::string_view bytes) { ASSERT_TRUE(pty_.Send(bytes)); }

  // Sends bytes and returns once the probe has read them, which nothing
  // on the terminal shows when they are dropped: the probe is stopped
  // until they are waiting for it, then continued until it took them.
  void SendAndWaitUntilRead(std::string_view bytes) {
    kill(pid(), SIGSTOP);
    ASSERT_TRUE(WaitStopped());
    Send(bytes);
    auto until = Clock::now() + kPatience;
    while (Unread() < static_cast<int>(bytes.size()) && Clock::now() < until) Pump(10);
    ASSERT_EQ(Unread(), static_cast<int>(bytes.size())) << "the bytes never reached the probe's terminal";
    kill(pid(), SIGCONT);
    until = Clock::now() + kPatience;
    while (Unread() > 0 && Clock::now() < until) Pump(10);
    ASSERT_EQ(Unread(), 0) << "the probe did not read its input";
  }

  // Bytes the probe sent that the test has not read yet.
  int Pending() const { return pty_.session.Pending(); }
  // Bytes waiting to be read on the probe's side of the terminal.
  int Unread() const { return pty_.session.Unread(); }

  // Sends a command and waits until its result is presented; the bytes it took.
  std::size_t Command(std::string_view keys) {
    std::size_t before = received;
    Send(keys);
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_NE(WaitFor("ready"), "") << "no presentation after " << keys;
    return received - before;
  }

  void Resize(int columns, int rows) { pty_.Resize(columns, rows); }

  // Waits for the end; the wait status.
  int Wait() { return pty_.WaitEnd(kPatience, 20, 80).value_or(-1); }

  // Waits until the probe is stopped by job control.
  bool WaitStopped() { return pty_.WaitStopped(kPatience, 20, 80); }

  pid_t pid() const { return pty_.session.pid(); }
  termios Now() const { return pty_.session.Modes(); }

 private:
  StatusPipe status_;
  testsupport::PtyTerminal pty_;
  std::string lines_;

 public:
  VtermModel& vt;
  termios found{};
  const std::size_t& received;
  const std::string& log;  // everything the probe sent
};

using testsupport::SameTermios;

// The probe's cells, rebuilt the way the probe builds them.
ScriptedScreen Expected(int rows, int seed) {
  ScriptedScreen screen(rows);
  FillPattern(screen, seed);
  return screen;
}

TEST(TerminalPty, ShowsEveryCharacterAndAttributeInBothBlinkModesAndAfterResizes) {
  Probe probe(80, 25);
  ASSERT_EQ(probe.WaitFor("ready"), "ready 25 3");
  EXPECT_TRUE(probe.vt.alt_screen);
  const DisplayMode blink{false, Bit7::Blink}, bright{false, Bit7::BrightBackground};
  EXPECT_EQ(CompareWithScreen(probe.vt, Expected(25, 0), blink), "");
  probe.Command("b");
  EXPECT_EQ(CompareWithScreen(probe.vt, Expected(25, 0), bright), "");
  probe.Command("p");
  EXPECT_EQ(CompareWithScreen(probe.vt, Expected(25, 1), bright), "");

  struct Size {
    int columns, rows;
  };
  for (Size size : {Size{80, 50}, Size{100, 30}}) {
    probe.Resize(size.columns, size.rows);
    ASSERT_EQ(probe.WaitFor("ready"), "ready " + std::to_string(size.rows) + " 3");
    EXPECT_EQ(CompareWithScreen(probe.vt, Expected(size.rows, 1), bright), "") << size.columns << "x" << size.rows;
  }
  probe.Command("k");
  EXPECT_EQ(CompareWithScreen(probe.vt, Expected(30, 1), blink), "");
}

TEST(TerminalPty, MonochromeWhenNoColorIsSet) {
  Probe probe(80, 25, {"NO_COLOR=1"});
  ASSERT_EQ(probe.WaitFor("ready"), "ready 25 7");
  EXPECT_EQ(CompareWithScreen(probe.vt, Expected(25, 0), DisplayMode{true, Bit7::Blink}), "");
}

TEST(TerminalPty, SendsOnlyChangesAndScrollsWithTheTerminal) {
  Probe probe(80, 25);
  ASSERT_NE(probe.WaitFor("ready"), "");
  std::size_t full = probe.Command("p");
  ScriptedScreen want = Expected(25, 1);
  std::size_t one_cell = probe.Command("c");
  want.At(40, 12) = Cell{'A' + 1, 0x4E};
  EXPECT_LT(one_cell, 40u);
  EXPECT_EQ(CompareWithScreen(probe.vt, want, DisplayMode{}), "");
  std::size_t scrolled = probe.Command("s");
  ScrollUpOne(want, 2, 24, 2);
  EXPECT_LT(scrolled * 4, full) << "full " << full << ", scrolled " << scrolled;
  EXPECT_EQ(CompareWithScreen(probe.vt, want, DisplayMode{}), "");
}

TEST(TerminalPty, LocaleWithoutUtf8UsesTheLineDrawingSet) {
  Probe probe(80, 25, {"LC_ALL=C"});
  ASSERT_NE(probe.WaitFor("ready"), "");
  for (char c : probe.log)
    ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << "8-bit byte sent to a terminal of unknown charset";
  ScriptedScreen want = Expected(25, 0);
  int checked = 0;
  for (int i = 0; i < want.CellCount(); ++i) {
    int column = i % kColumns + 1, row = i / kColumns + 1;
    const Cell& cell = want.At(column, row);
    VtermModel::Seen seen = probe.vt.At(column, row);
    VtermModel::Seen colours = platform::Expected(cell, DisplayMode{});
    if (colours.ch != U' ') {
      EXPECT_EQ(seen.fg, colours.fg);  // a blank's foreground is not seen
    }
    EXPECT_EQ(seen.bg, colours.bg);
    if (cell.ch == 0xC4 || cell.ch == 0xB3 || cell.ch == 0xDA) {
      EXPECT_EQ(seen.ch, cell.ch == 0xC4 ? U'\u2500' : cell.ch == 0xB3 ? U'\u2502' : U'\u250C') << column << "," << row;
      ++checked;
    } else if (cell.ch >= 0x20 && cell.ch < 0x7F) {
      EXPECT_EQ(seen.ch, static_cast<char32_t>(cell.ch)) << column << "," << row;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(TerminalPty, SuspendHandsBackANormalTerminalAndResumeRepaints) {
  Probe probe(80, 25);
  ASSERT_NE(probe.WaitFor("ready"), "");
  probe.Send("h");
  ASSERT_NE(probe.WaitFor("ready"), "");
  probe.Send("z");
  ASSERT_NE(probe.WaitFor("suspended"), "");
  EXPECT_TRUE(SameTermios(probe.Now(), probe.found));
  EXPECT_FALSE(probe.vt.alt_screen);
  EXPECT_TRUE(probe.vt.cursor_visible);
  EXPECT_EQ(probe.vt.RowText(1).substr(0, 7), "shell$ ");
  probe.Send("\n");
  ASSERT_NE(probe.WaitFor("ready"), "");
  EXPECT_TRUE(probe.vt.alt_screen);
  EXPECT_FALSE(probe.vt.cursor_visible);
  EXPECT_EQ(CompareWithScreen(probe.vt, Expected(25, 0), DisplayMode{}), "");
}

// A key read while handed back: single keys without echo for that read
// only, decoded as usual, Ctrl-C a key like any other; output as found.
TEST(TerminalPty, AKeyIsReadOnTheHandedBackTerminal) {
  Probe probe(80, 25);
  ASSERT_NE(probe.WaitFor("ready"), "");
  struct Case {
    std::string bytes, report;
  };
  for (const Case& c :
       {Case{"\x1b[A", "handed key 0 72"}, Case{"\x1b", "handed key 27 0"}, Case{"\x03", "handed key 3 0"}}) {
    probe.Send("w");
    ASSERT_NE(probe.WaitFor("handed back"), "");
    EXPECT_FALSE(probe.vt.alt_screen);
    EXPECT_EQ(probe.vt.RowText(2).substr(0, 12), "Press a key ");
    EXPECT_EQ(probe.vt.At(1, 2).fg, 11);  // yellow
    termios reading{};
    auto until = Clock::now() + kPatience;
    while (((reading = probe.Now()).c_lflag & ICANON) && Clock::now() < until) probe.Pump(20);
    EXPECT_EQ(reading.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(reading.c_oflag, probe.found.c_oflag);
    probe.Send(c.bytes);
    EXPECT_EQ(probe.WaitFor("handed key"), c.report) << "bytes " << c.bytes.size();
    ASSERT_NE(probe.WaitFor("ready"), "");
    EXPECT_TRUE(probe.vt.alt_screen);
    EXPECT_EQ(CompareWithScreen(probe.vt, Expected(25, 0), DisplayMode{}), "");
  }
  probe.Send("q");
  EXPECT_EQ(probe.Wait(), 0);
  EXPECT_TRUE(SameTermios(probe.Now(), probe.found));
  // The lines written there stay on the normal screen.
  EXPECT_EQ(probe.vt.RowText(2).substr(0, 12), "Press a key ");
}

TEST(TerminalPty, StoppedByJobControlGivesTheTerminalBackAndRepaintsWhenContinued) {
  Probe probe(80, 25);
  ASSERT_NE(probe.WaitFor("ready"), "");
  kill(probe.pid(), SIGTSTP);
  ASSERT_TRUE(probe.WaitStopped());
  EXPECT_TRUE(SameTermios(probe.Now(), probe.found));
  EXPECT_FALSE(probe.vt.alt_screen);
  EXPECT_EQ(probe.vt.RowText(1).substr(0, 7), "shell$ ");
  kill(probe.pid(), SIGCONT);
  ASSERT_NE(probe.WaitFor("ready"), "");
  EXPECT_TRUE(probe.vt.alt_screen);
  EXPECT_FALSE(SameTermios(probe.Now(), probe.found));
  EXPECT_EQ(CompareWithScreen(probe.vt, Expected(25, 0), DisplayMode{}), "");
}

TEST(TerminalPty, CursorFollowsShapeAndPosition) {
  Probe probe(80, 25);
  ASSERT_NE(probe.WaitFor("ready"), "");
  probe.Command("h");
  EXPECT_FALSE(probe.vt.cursor_visible);
  probe.Command("v");
  EXPECT_TRUE(probe.vt.cursor_visible);
  EXPECT_EQ(probe.vt.cursor_column, 10);
  EXPECT_EQ(probe.vt.cursor_row, 5);
}

TEST(TerminalPty, KeysThroughTheRealPath) {
  Probe probe(80, 25);
  ASSERT_NE(probe.WaitFor("ready"), "");
  struct Case {
    std::string bytes, report;
  };
  for (const Case& c :
       {Case{"\x1b[A", "key 0 72 0 0"}, Case{"\x1bOB", "key 0 80 0 0"}, Case{"\x1b[27;5;13~", "key 13 0 1 0"},
        Case{"\x1b[27;5u", "key 27 0 0 1"}, Case{"\x1b", "key 27 0 0 0"},
        Case{"\x1b"
             "c",
             "key 0 46 0 0"},
        Case{"\x7f", "key 8 0 0 0"}, Case{"\xc3\xa9", "key 130 0 0 0"}}) {
    probe.Send(c.bytes);
    EXPECT_EQ(probe.WaitFor("key"), c.report) << "bytes " << c.bytes.size();
  }
}

// Extended key reporting is asked for where the terminal offers it and
// switched off on the way out; the terminfo entry's own keys are known.
TEST(TerminalPty, EachTerminalTypeGetsItsKeyReportingAndKeys) {
  struct Case {
    std::string term;
    bool reporting;
    std::string report_for_f13;  // ESC [25~
  };
  for (const Case& c : {Case{"xterm-256color", true, "key 0 86 0 0"}, Case{"tmux-256color", true, "key 0 86 0 0"},
                        Case{"linux", false, "key 0 84 0 0"}}) {
    Probe probe(80, 25, {"TERM=" + c.term});
    ASSERT_NE(probe.WaitFor("ready"), "") << c.term;
    probe.Send("\x1b[25~");
    EXPECT_EQ(probe.WaitFor("key"), c.report_for_f13) << c.term;
    probe.Send("q");
    EXPECT_EQ(probe.Wait(), 0) << c.term;
    std::size_t on = probe.log.find("\x1b[>4;1m\x1b[>1u"), off = probe.log.rfind("\x1b[<u\x1b[>4m");
    EXPECT_EQ(on != std::string::npos, c.reporting) << c.term;
    EXPECT_EQ(off != std::string::npos && (on == std::string::npos || off > on), c.reporting) << c.term;
  }
}

TEST(TerminalPty, SmallTerminalShowsTheNoticeUntilEnlarged) {
  Probe probe(80, 25);
  ASSERT_NE(probe.WaitFor("ready"), "");
  probe.Resize(60, 20);
  auto until = Clock::now() + kPatience;
  while (probe.vt.RowText(1).find("at least 80 x 24") == std::string::npos && Clock::now() < until) probe.Pump(50);
  EXPECT_NE(probe.vt.RowText(1).find("Please make the terminal at least 80 x 24 (it is 60 x 20)."), std::string::npos)
      << probe.vt.RowText(1);
  probe.SendAndWaitUntilRead("p");  // not for the program while the notice shows
  probe.Resize(80, 26);
  ASSERT_EQ(probe.WaitFor("ready"), "ready 26 3");
  EXPECT_EQ(CompareWithScreen(probe.vt, Expected(26, 0), DisplayMode{}), "");
}

// 80 x 24, the size most terminals open with, is enough: no notice.
TEST(TerminalPty, TwentyFourRowsAreEnough) {
  Probe probe(80, 24);
  ASSERT_EQ(probe.WaitFor("ready"), "ready 24 3");
  EXPECT_EQ(CompareWithScreen(probe.vt, Expected(24, 0), DisplayMode{}), "");
  probe.Resize(80, 23);
  auto until = Clock::now() + kPatience;
  while (probe.vt.RowText(1).find("at least 80 x 24") == std::string::npos && Clock::now() < until) probe.Pump(50);
  EXPECT_NE(probe.vt.RowText(1).find("Please make the terminal at least 80 x 24 (it is 80 x 23)."), std::string::npos)
      << probe.vt.RowText(1);
  probe.Resize(80, 24);
  ASSERT_EQ(probe.WaitFor("ready"), "ready 24 3");
  EXPECT_EQ(CompareWithScreen(probe.vt, Expected(24, 0), DisplayMode{}), "");
}

// The notice says the size it needs also on a narrow terminal.
TEST(TerminalPty, SmallAtStartShowsTheNotice) {
  struct Case {
    int columns, rows;
    std::string notice;
  };
  for (const Case& c : {Case{70, 25, "Please make the terminal at least 80 x 24 (it is 70 x 25)."},
                        Case{80, 23, "Please make the terminal at least 80 x 24 (it is 80 x 23)."},
                        Case{50, 10, "Please make the terminal at least 80 x 24."}, Case{20, 5, "Need 80 x 24."}}) {
    Probe probe(c.columns, c.rows);
    auto until = Clock::now() + kPatience;
    while (probe.vt.RowText(1).find(c.notice) == std::string::npos && Clock::now() < until) probe.Pump(50);
    EXPECT_NE(probe.vt.RowText(1).find(c.notice), std::string::npos) << probe.vt.RowText(1);
  }
}

// Q, Esc and Ctrl-C end the program from the notice: exit code 0 and the
// terminal as found.
TEST(TerminalPty, KeysThatEndTheProgramFromTheNotice) {
  struct Case {
    const char* name;
    std::string key;
  } cases[] = {{"q", "q"}, {"Q", "Q"}, {"Esc", "\x1b"}, {"Ctrl-C", "\x03"}};
  for (const Case& c : cases) {
    Probe probe(60, 20);
    auto until = Clock::now() + kPatience;
    while (probe.vt.RowText(1).find("at least 80 x 24") == std::string::npos && Clock::now() < until) probe.Pump(50);
    ASSERT_NE(probe.vt.RowText(1).find("at least 80 x 24"), std::string::npos) << c.name;
    probe.Send(c.key);
    int status = probe.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << " status " << status;
    EXPECT_TRUE(SameTermios(probe.Now(), probe.found)) << c.name;
    EXPECT_FALSE(probe.vt.alt_screen) << c.name;
    EXPECT_TRUE(probe.vt.cursor_visible) << c.name;
    EXPECT_EQ(probe.vt.RowText(1).substr(0, 7), "shell$ ") << c.name;
  }
}

struct WayOut {
  const char* what;
  int signal;  // sent to the probe, 0 for none
  const char* keys;  // typed, when no signal
  int exit_code;  // for an ordinary end; -1 when it dies by the signal
  int dies_by;
  // The signal comes while the probe is stuck in the middle of a redraw of
  // a tall screen, because the terminal does not take its output.
  bool mid_redraw = false;
};

void PrintTo(const WayOut& way, std::ostream* os) { *os << way.what; }

class TerminalRestored : public testing::TestWithParam<WayOut> {};

TEST_P(TerminalRestored, ModesAreAsFound) {
  const WayOut& way = GetParam();
  Probe probe(80, way.mid_redraw ? 300 : 25);
  ASSERT_NE(probe.WaitFor("ready"), "");
  probe.Command("v");
  EXPECT_FALSE(SameTermios(probe.Now(), probe.found)) << "the probe runs in raw mode";
  if (way.mid_redraw) {
    // A full redraw (bright backgrounds), far more than the terminal
    // holds: once some of it is there, the rest is still to be written.
    probe.Send("b");
    auto until = Clock::now() + kPatience;
    while (probe.Pending() == 0 && Clock::now() < until) usleep(1000);
    ASSERT_GT(probe.Pending(), 0);
  }
  if (way.signal) {
    kill(probe.pid(), way.signal);
  } else {
    probe.Send(way.keys);
  }
  int status = probe.Wait();
  if (way.dies_by) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == way.dies_by) << way.what << " status " << status;
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == way.exit_code) << way.what << " status " << status;
  }
  EXPECT_TRUE(SameTermios(probe.Now(), probe.found)) << way.what;
  EXPECT_FALSE(probe.vt.alt_screen) << way.what;
  EXPECT_TRUE(probe.vt.cursor_visible) << way.what;
  EXPECT_EQ(probe.vt.RowText(1).substr(0, 7), "shell$ ") << way.what;
  std::size_t held = probe.log.rfind("\x1b[?2026h"), released = probe.log.rfind("\x1b[?2026l");
  EXPECT_TRUE(held == std::string::npos || (released != std::string::npos && released > held))
      << way.what << ": updates left held back";
}

INSTANTIATE_TEST_SUITE_P(WaysOut, TerminalRestored,
                         testing::Values(WayOut{"return from main", 0, "q", 0, 0}, WayOut{"Exit", 0, "x", 3, 0},
                                         WayOut{"SIGTERM", SIGTERM, "", -1, SIGTERM},
                                         WayOut{"SIGINT", SIGINT, "", -1, SIGINT},
                                         WayOut{"SIGHUP", SIGHUP, "", -1, SIGHUP}, WayOut{"abort", 0, "a", -1, SIGABRT},
                                         WayOut{"SIGSEGV", SIGSEGV, "", -1, SIGSEGV},
                                         WayOut{"stack overflow", 0, "o", -1, SIGSEGV},
                                         WayOut{"SIGTERM during a redraw", SIGTERM, "", -1, SIGTERM, true}),
                         [](const testing::TestParamInfo<WayOut>& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace platform

// docview in a pseudo-terminal starting a program from a program line: the
// program finds the terminal in its normal mode, and afterwards the viewer's
// screen is back exactly as it was.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/runner/temp_folder.h"
#include "tests/support/pty_session.h"

namespace runner {
namespace {

constexpr auto kPatience = std::chrono::seconds(20);
constexpr int kColumns = 80, kRows = 25;

using testsupport::SameTermios;

bool RunTool(const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A program on the slave side of a pseudo-terminal, its output fed into a
// terminal emulator.
class PtyProgram {
 public:
  PtyProgram(const std::string& program, const std::string& path_env, const std::string& tmpdir = "")
      : PtyProgram(std::vector<std::string>{program}, path_env, tmpdir) {}
  PtyProgram(const std::vector<std::string>& argv, const std::string& path_env, const std::string& tmpdir)
      : pty_({.argv = argv, .columns = kColumns, .rows = kRows, .env = Environment(path_env, tmpdir)}),
        vt(pty_.vt),
        found(pty_.session.found()) {
    if (!pty_.session.Started()) ADD_FAILURE() << pty_.session.failure();
  }

  static std::vector<std::string> Environment(const std::string& path_env, const std::string& tmpdir) {
    std::vector<std::string> env{"PATH=" + path_env};
    if (!tmpdir.empty()) env.push_back("TMPDIR=" + tmpdir);
    return env;
  }

  bool Pump(int timeout_ms) { return pty_.Pump(timeout_ms); }
  void Settle() { pty_.Settle(150); }
  // Pumps until the condition holds; false after the patience ran out.
  bool PumpUntil(const std::function<bool()>& condition) { return pty_.PumpUntil(condition, kPatience); }
  void Send(std::string_view bytes) { ASSERT_TRUE(pty_.Send(bytes)); }
  int Wait() { return pty_.WaitEnd(kPatience, 50, 150).value_or(-1); }
  pid_t pid() const { return pty_.session.pid(); }
  termios Now() const { return pty_.session.Modes(); }

  testsupport::PtyTerminal pty_;
  platform::VtermModel& vt;
  termios found{};
};

// A document's viewer bound by docimage into the folder.
std::string BindViewer(const runner_test::TempFolder& folder, const std::string& source) {
  folder.File("doc.docsrc", source);
  if (!RunTool({DOCIMAGE_PATH, "build", folder / "doc.docsrc", "-o", folder / "doc.img"})) return "";
  if (!RunTool({DOCIMAGE_PATH, "bind", folder / "doc.img", "-o", folder / "viewer", "--viewer", DOCVIEW_PATH})) return "";
  return folder / "viewer";
}

// The row of the emulator's screen that begins with text, 0 if none.
int RowStarting(const platform::VtermModel& vt, const std::string& text) {
  for (int row = 1; row <= kRows; ++row)
    if (vt.RowText(row).rfind(text, 0) == 0) return row;
  return 0;
}

const std::string kPauseLine = std::string((80 - 38) / 2, ' ') + "Press any key to return to text viewer";

// The viewer's own modes read single keys as well: tell them apart by
// what the screen shows.
bool ReadsSingleKeys(const termios& t) { return (t.c_lflag & (ICANON | ECHO)) == 0; }

// Every cell as the emulator shows it, as one comparable text.
std::string Snapshot(const platform::VtermModel& vt) {
  std::string out;
  for (int row = 1; row <= kRows; ++row) {
    out += vt.RowText(row) + "\n";
    for (int column = 1; column <= kColumns; ++column) {
      platform::VtermModel::Seen s = vt.At(column, row);
      out += std::to_string(s.fg) + "/" + std::to_string(s.bg) + (s.bold ? "b" : "") + (s.blink ? "k" : "") +
             (s.reverse ? "r" : "") + (s.underline ? "u" : "") + " ";
    }
    out += "\n";
  }
  return out;
}

TEST(RunnerPty, TheProgramGetsANormalTerminalAndTheViewerComesBackUnchanged) {
  runner_test::TempFolder folder;
  std::string started = folder / "started";
  // The program says it started, then waits for a line from its terminal.
  folder.File("child", "#!/bin/sh\nstty -g > '" + started + ".tmp' && mv '" + started + ".tmp' '" + started + "'\nread line\n", 0755);
  folder.File("doc.docsrc", "@title Runner\n@scheme 10\nIntro line\n[X -P:child]Run the child\n\tindented\nlast line\n");
  ASSERT_TRUE(RunTool({DOCIMAGE_PATH, "build", folder / "doc.docsrc", "-o", folder / "doc.img"}));
  ASSERT_TRUE(RunTool({DOCIMAGE_PATH, "bind", folder / "doc.img", "-o", folder / "viewer", "--viewer", DOCVIEW_PATH}));

  PtyProgram viewer(folder / "viewer", folder.path() + ":" + std::getenv("PATH"));
  ASSERT_TRUE(viewer.PumpUntil([&] { return viewer.vt.RowText(3).rfind("Run the child", 0) == 0; })) << viewer.vt.RowText(3);
  viewer.Settle();
  std::string before = Snapshot(viewer.vt);
  ASSERT_TRUE(viewer.vt.alt_screen);

  viewer.Send("x");
  ASSERT_TRUE(viewer.PumpUntil([&] { return std::filesystem::exists(started); })) << "the program did not start";
  viewer.Settle();
  EXPECT_TRUE(SameTermios(viewer.Now(), viewer.found)) << "the terminal is not in its normal mode";
  EXPECT_FALSE(viewer.vt.alt_screen);
  EXPECT_TRUE(viewer.vt.cursor_visible);
  EXPECT_NE(runner_test::ReadAll(started), "");

  viewer.Send("\n");  // the program ends
  EXPECT_TRUE(viewer.PumpUntil([&] { return viewer.vt.alt_screen && Snapshot(viewer.vt) == before; }));
  viewer.Settle();
  EXPECT_EQ(Snapshot(viewer.vt), before);
  EXPECT_FALSE(SameTermios(viewer.Now(), viewer.found)) << "the viewer has its own modes again";

  viewer.Send("q");
  int status = viewer.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(SameTermios(viewer.Now(), viewer.found));
}

// The program's output stays in view: "Executing" above it and the pause
// line below it on the terminal's normal screen, where one key is read;
// only then does the viewer's screen come back.
TEST(RunnerPty, ThePauseShowsBelowTheProgramsOutputOnTheNormalScreen) {
  runner_test::TempFolder folder;
  folder.File("marker", "#!/bin/sh\necho 'MARKER from the program'\nread line\n", 0755);
  std::string viewer_path = BindViewer(folder, "@title Runner\n@scheme 10\nIntro line\n[X:marker]Run the marker\nlast line\n");
  ASSERT_NE(viewer_path, "");

  PtyProgram viewer(viewer_path, folder.path() + ":" + std::getenv("PATH"));
  ASSERT_TRUE(viewer.PumpUntil([&] { return viewer.vt.RowText(3).rfind("Run the marker", 0) == 0; })) << viewer.vt.RowText(3);
  viewer.Settle();
  std::string before = Snapshot(viewer.vt);

  viewer.Send("x");
  ASSERT_TRUE(viewer.PumpUntil([&] { return RowStarting(viewer.vt, "MARKER from the program") > 0; })) << Snapshot(viewer.vt);
  EXPECT_FALSE(viewer.vt.alt_screen);
  EXPECT_TRUE(SameTermios(viewer.Now(), viewer.found)) << "the program's terminal is not in its normal mode";
  int marker = RowStarting(viewer.vt, "MARKER from the program");
  EXPECT_EQ(RowStarting(viewer.vt, "Executing MARKER"), marker - 1);

  viewer.Send("\n");  // the program ends
  const std::string pause = kPauseLine;
  ASSERT_TRUE(viewer.PumpUntil([&] { return RowStarting(viewer.vt, pause) > 0 && ReadsSingleKeys(viewer.Now()); })) << Snapshot(viewer.vt);
  int pause_row = RowStarting(viewer.vt, pause);
  EXPECT_FALSE(viewer.vt.alt_screen);
  EXPECT_EQ(RowStarting(viewer.vt, "MARKER from the program"), marker);
  EXPECT_GT(pause_row, marker);
  platform::VtermModel::Seen prompt = viewer.vt.At((80 - 38) / 2 + 1, pause_row);
  EXPECT_EQ(prompt.fg, 11);  // yellow
  EXPECT_EQ(prompt.bg, 0);   // on black
  viewer.Settle();
  EXPECT_FALSE(viewer.vt.alt_screen) << "the viewer came back before a key";

  viewer.Send("\x1b");  // a lone Esc is a key too
  EXPECT_TRUE(viewer.PumpUntil([&] { return viewer.vt.alt_screen && Snapshot(viewer.vt) == before; }));
  viewer.Settle();
  EXPECT_EQ(Snapshot(viewer.vt), before);

  viewer.Send("q");
  int status = viewer.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(SameTermios(viewer.Now(), viewer.found));
  // What the program wrote is still on the normal screen after the viewer.
  EXPECT_EQ(RowStarting(viewer.vt, "MARKER from the program"), marker);
  EXPECT_EQ(RowStarting(viewer.vt, pause), pause_row);
}

// Ctrl-Z while a program runs stops the program's process group; the
// viewer then stops too, as its job, and once the job is continued the
// program has the terminal again and reads from it.
TEST(RunnerPty, StoppingAProgramStopsTheViewerAndContinuingGivesTheProgramTheTerminal) {
  runner_test::TempFolder folder;
  const std::string started = folder / "started", got = folder / "got";
  folder.File("reader",
              "#!/bin/sh\ntouch '" + started + "'\nread line\necho \"$line\" > '" + got + ".tmp' && mv '" + got +
                  ".tmp' '" + got + "'\n",
              0755);
  std::string viewer_path = BindViewer(folder, "@title Stops\nIntro line\n[X:reader]Run it\n");
  ASSERT_NE(viewer_path, "");
  PtyProgram viewer(viewer_path, folder.path() + ":" + std::getenv("PATH"));
  ASSERT_TRUE(viewer.PumpUntil([&] { return viewer.vt.RowText(3).rfind("Run it", 0) == 0; })) << viewer.vt.RowText(3);
  viewer.Send("x");
  ASSERT_TRUE(viewer.PumpUntil([&] { return std::filesystem::exists(started); })) << "the program did not start";
  viewer.Send("\x1a");  // Ctrl-Z, in the terminal's normal modes
  ASSERT_TRUE(viewer.pty_.WaitStopped(kPatience, 20, 0)) << "the viewer did not stop with its program";
  kill(-viewer.pid(), SIGCONT);  // as the shell's fg does, to the viewer's group
  viewer.Send("typed after the stop\n");
  ASSERT_TRUE(viewer.PumpUntil([&] { return std::filesystem::exists(got); })) << "the program did not read its line";
  EXPECT_EQ(runner_test::ReadAll(got), "typed after the stop\n");
  ASSERT_TRUE(viewer.PumpUntil([&] { return RowStarting(viewer.vt, kPauseLine) > 0; }));
  viewer.Send("\r");
  ASSERT_TRUE(viewer.PumpUntil([&] { return viewer.vt.RowText(3).rfind("Run it", 0) == 0; })) << viewer.vt.RowText(3);
  viewer.Send("q");
  const int status = viewer.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(SameTermios(viewer.Now(), viewer.found));
}

// True once the process has ended (a zombie has ended too), within the
// patience.
bool EndsWithin(pid_t pid, std::chrono::steady_clock::duration patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t state = line.rfind(") ");
    if (state != std::string::npos && line.compare(state + 2, 1, "Z") == 0) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    usleep(20 * 1000);
  }
}

// Ended by a signal while a program runs or while the pause waits, the
// viewer leaves no swap file behind, the terminal as it found it, and no
// program running: the signal is passed on to it. A shell leads the
// terminal's session, as in a terminal window, and stays while the test
// looks, so that no hang-up of the session ends the program instead; the
// viewer is its child in the same process group.
TEST(RunnerPty, ASignalDuringARunRemovesTheSwapFileAndRestoresTheTerminal) {
  struct Case {
    int signal;
    bool in_pause;
    const char* program;  // "starter" runs the sleeper as a child of its own
  };
  for (Case c : {Case{SIGTERM, false, "sleeper"}, Case{SIGHUP, false, "sleeper"}, Case{SIGTERM, false, "starter"},
                 Case{SIGHUP, false, "starter"}, Case{SIGTERM, true, "quick"}}) {
    runner_test::TempFolder folder;
    std::string swap_dir = folder.Folder("swap");
    std::string pid_file = folder / "pid";
    const std::string viewer_pid = folder / "viewer-pid", viewer_status = folder / "viewer-status";
    folder.File("sleeper", "#!/bin/sh\necho $$ > '" + pid_file + ".tmp' && mv '" + pid_file + ".tmp' '" + pid_file + "'\nexec sleep 60\n", 0755);
    folder.File("starter", "#!/bin/sh\n'" + folder / "sleeper" + "'\n", 0755);
    folder.File("quick", "#!/bin/sh\necho quick\n", 0755);
    std::string viewer_path =
        BindViewer(folder, std::string("@title Signals\nIntro line\n[X:") + c.program + "]Run it\n");
    ASSERT_NE(viewer_path, "");

    const std::string shell = "\"$0\" < /dev/tty & echo $! > '" + viewer_pid + "'; wait $!; echo $? > '" +
                              viewer_status + ".tmp'; mv '" + viewer_status + ".tmp' '" + viewer_status +
                              "'; exec sleep 60";
    PtyProgram viewer({"/bin/sh", "-c", shell, viewer_path}, folder.path() + ":" + std::getenv("PATH"), swap_dir);
    ASSERT_TRUE(viewer.PumpUntil([&] { return viewer.vt.RowText(3).rfind("Run it", 0) == 0; })) << viewer.vt.RowText(3);
    viewer.Send("x");
    if (c.in_pause) {
      ASSERT_TRUE(viewer.PumpUntil([&] { return RowStarting(viewer.vt, kPauseLine) > 0 && ReadsSingleKeys(viewer.Now()); }));
    } else {
      ASSERT_TRUE(viewer.PumpUntil([&] { return std::filesystem::exists(pid_file); })) << "the program did not start";
      EXPECT_TRUE(std::filesystem::exists(swap_dir + "/qnswap1.$$$"));
    }
    kill(std::stoi(runner_test::ReadAll(viewer_pid)), c.signal);
    ASSERT_TRUE(viewer.PumpUntil([&] { return std::filesystem::exists(viewer_status); }));
    EXPECT_EQ(runner_test::ReadAll(viewer_status), std::to_string(128 + c.signal) + "\n") << "ended by its signal";
    EXPECT_TRUE(std::filesystem::is_empty(swap_dir)) << "signal " << c.signal;
    EXPECT_TRUE(SameTermios(viewer.Now(), viewer.found)) << "signal " << c.signal << " pause " << c.in_pause;
    if (!std::filesystem::exists(pid_file)) continue;
    const pid_t program = std::stoi(runner_test::ReadAll(pid_file));
    if (EndsWithin(program, kPatience)) continue;
    ADD_FAILURE() << "the program outlived the viewer, signal " << c.signal << ", " << c.program;
    kill(program, SIGKILL);
  }
}

}  // namespace
}  // namespace runner

// docview in a pseudo-terminal starting a program from a program line: the
// program finds the terminal in its normal mode, and afterwards the viewer's
// screen is back exactly as it was.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/vterm_model.h"
#include "tests/runner/temp_folder.h"

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(20);
constexpr int kColumns = 80, kRows = 25;

bool SameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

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
  PtyProgram(const std::string& program, const std::string& path_env, const std::string& tmpdir = "") : vt(kColumns, kRows) {
    winsize ws{};
    ws.ws_col = kColumns;
    ws.ws_row = kRows;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) ADD_FAILURE() << "openpty: " << std::strerror(errno);
    tcgetattr(slave_, &found);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      if (slave_ > 2) close(slave_);
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      setenv("PATH", path_env.c_str(), 1);
      if (!tmpdir.empty()) setenv("TMPDIR", tmpdir.c_str(), 1);
      unsetenv("NO_COLOR");
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~PtyProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  bool Pump(int timeout_ms) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    ssize_t n;
    bool any = false;
    while ((n = read(master_, buffer, sizeof buffer)) > 0) {
      vt.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      any = true;
    }
    return any;
  }
  void Settle() {
    while (Pump(150)) {
    }
  }
  // Pumps until the condition holds; false after the patience ran out.
  template <typename Condition>
  bool PumpUntil(Condition condition) {
    auto until = Clock::now() + kPatience;
    while (Clock::now() < until) {
      if (condition()) return true;
      Pump(50);
    }
    return condition();
  }
  void Send(std::string_view bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  int Wait() {
    int status = -1;
    PumpUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    pid_ = -1;
    Settle();
    return status;
  }
  pid_t pid() const { return pid_; }
  termios Now() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }

  platform::VtermModel vt;
  termios found{};

 private:
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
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

// Ended by a signal while a program runs or while the pause waits, the
// viewer leaves no swap file behind and the terminal as it found it.
TEST(RunnerPty, ASignalDuringARunRemovesTheSwapFileAndRestoresTheTerminal) {
  struct Case {
    int signal;
    bool in_pause;
  };
  for (Case c : {Case{SIGTERM, false}, Case{SIGHUP, false}, Case{SIGTERM, true}}) {
    runner_test::TempFolder folder;
    std::string swap_dir = folder.Folder("swap");
    std::string pid_file = folder / "pid";
    folder.File("sleeper", "#!/bin/sh\necho $$ > '" + pid_file + ".tmp' && mv '" + pid_file + ".tmp' '" + pid_file + "'\nexec sleep 60\n", 0755);
    folder.File("quick", "#!/bin/sh\necho quick\n", 0755);
    std::string viewer_path = BindViewer(folder, std::string("@title Signals\nIntro line\n") + (c.in_pause ? "[X:quick]" : "[X:sleeper]") + "Run it\n");
    ASSERT_NE(viewer_path, "");

    PtyProgram viewer(viewer_path, folder.path() + ":" + std::getenv("PATH"), swap_dir);
    ASSERT_TRUE(viewer.PumpUntil([&] { return viewer.vt.RowText(3).rfind("Run it", 0) == 0; })) << viewer.vt.RowText(3);
    viewer.Send("x");
    if (c.in_pause) {
      ASSERT_TRUE(viewer.PumpUntil([&] { return RowStarting(viewer.vt, kPauseLine) > 0 && ReadsSingleKeys(viewer.Now()); }));
    } else {
      ASSERT_TRUE(viewer.PumpUntil([&] { return std::filesystem::exists(pid_file); })) << "the program did not start";
      EXPECT_TRUE(std::filesystem::exists(swap_dir + "/qnswap1.$$$"));
    }
    kill(viewer.pid(), c.signal);
    int status = viewer.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    EXPECT_TRUE(std::filesystem::is_empty(swap_dir)) << "signal " << c.signal;
    EXPECT_TRUE(SameTermios(viewer.Now(), viewer.found)) << "signal " << c.signal << " pause " << c.in_pause;
    if (std::filesystem::exists(pid_file)) kill(std::stoi(runner_test::ReadAll(pid_file)), SIGKILL);
  }
}

}  // namespace
}  // namespace runner

// docview in a pseudo-terminal where things go wrong: a print command that
// never ends, a FIFO whose reader takes nothing, a terminal too small, and
// no terminal type.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/document_text.h"
#include "tests/output/temp_dir.h"
#include "tests/support/pty_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::PtyOptions;
using testsupport::PtyTerminal;

using Folder = output_test::TempDir;

// Couples the viewer's terminal with the one-time answer to its opening menu. StatusStartsWith
// looks at row 25, so it suits only terminals of the default height.
struct Viewer {
  explicit Viewer(std::vector<std::string> env, int columns = 80, int rows = 25)
      : term(PtyOptions{.argv = {kMainDocument}, .columns = columns, .rows = rows, .env = std::move(env)}) {}

  bool StatusStartsWith(const std::string& text) {
    return term.PumpUntil(
        [&] {
          // The test runs again on each pump, and the hint may still be on the screen then;
          // without the flag a second Enter would reach the viewer as an ordinary key.
          if (!menuPassed && term.vt.RowText(25).find(kMenuHint) != std::string::npos) {
            term.Send("\r");  // the document opens on its section menu; section 1 starts at line 1
            menuPassed = true;
          }
          return term.vt.RowText(25).rfind(text, 0) == 0;
        },
        20s);
  }
  // Types keys one at a time, each after the screen has settled.
  void Type(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
      term.Send(key);
      term.Settle(150);
    }
  }

  PtyTerminal term;
  bool menuPassed = false;
};

// Signal 0 delivers nothing and only checks that the process exists. A killed child that nobody
// has waited for still counts as existing, so ESRCH means it was reaped as well.
bool Gone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

TEST(ViewerFaults, EscEndsAPrintCommandThatNeverEnds) {
  Folder folder;
  const std::string pid_file = folder.File("pid");
  // The shell writes its own pid and then becomes sleep through exec, which keeps the pid, so the
  // file names the very process that has to die.
  Viewer v({"DOCVIEW_PRINTER=|sh -c \"echo $$ >" + pid_file + "; exec sleep 1000\""});
  ASSERT_TRUE(v.StatusStartsWith(" L:")) << v.term.vt.RowText(25);
  v.Type({"p", "e", "c", "\r", "\r", "\r"});
  ASSERT_TRUE(v.StatusStartsWith("  PRINTING")) << v.term.vt.RowText(25);
  pid_t pid = 0;
  // The file may be missing or still empty at first; the extraction then fails and the pump tries
  // again.
  ASSERT_TRUE(v.term.PumpUntil([&] { return bool(std::ifstream(pid_file) >> pid); }, 20s));
  v.term.Send("\x1b");
  ASSERT_TRUE(v.StatusStartsWith("  Print command failed: sh: stopped with Esc")) << v.term.vt.RowText(25);
  EXPECT_TRUE(Gone(pid)) << "the print command was not killed and reaped";
  v.Type({"\x1b"});
  ASSERT_TRUE(v.StatusStartsWith(" L:")) << v.term.vt.RowText(25);
  v.term.Send("q");
  EXPECT_EQ(v.term.WaitEnd(20s, 20, 0), 0);
}

TEST(ViewerFaults, EscCancelsSendingToAFifoWhoseReaderTakesNothing) {
  Folder folder;
  const std::string fifo = folder.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader that is there but never reads: the pipe fills up.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  // O_NONBLOCK let the open return without waiting for a writer. The descriptor stays open to the
  // end, so the FIFO has a reader throughout.
  ASSERT_GE(reader, 0);
  // A small pipe fills after little text; the call returns the size actually set, hence the check
  // for more than 0.
  ASSERT_GT(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  Viewer v({});
  ASSERT_TRUE(v.StatusStartsWith(" L:")) << v.term.vt.RowText(25);
  v.Type({"t", "w"});
  v.Type({fifo, "\r", "y"});
  ASSERT_TRUE(v.StatusStartsWith(" . . . sending text to")) << v.term.vt.RowText(25);
  // Stuck on the full pipe until Esc.
  v.term.Settle(300);
  // The same message after the pause shows that sending has neither finished nor given up by
  // itself.
  EXPECT_TRUE(v.StatusStartsWith(" . . . sending text to")) << v.term.vt.RowText(25);
  v.term.Send("\x1b");
  ASSERT_TRUE(v.StatusStartsWith(" L:")) << v.term.vt.RowText(25);
  // Checks the path itself: writing through a temporary file and a rename would have left a
  // regular file here.
  struct stat st{};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
  v.term.Send("q");
  EXPECT_EQ(v.term.WaitEnd(20s, 20, 0), 0);
  ::close(reader);
}

TEST(ViewerFaults, CtrlCEndsTheViewerFromTheTooSmallNotice) {
  Viewer v({}, 60, 20);
  ASSERT_TRUE(v.term.PumpUntil([&] { return v.term.vt.RowText(1).find("at least 80 x 24") != std::string::npos; }, 20s))
      << v.term.vt.RowText(1);
  v.term.Send("\x03");
  EXPECT_EQ(v.term.WaitEnd(20s, 20, 80), 0);
  EXPECT_FALSE(v.term.vt.alt_screen);
}

TEST(ViewerFaults, NoTerminalTypeSaysSo) {
  struct Case {
    std::string env;
    std::string message;
  } cases[] = {
      {"TERM", "docview: TERM is unset: set it to the terminal's type (for example TERM=xterm-256color)"},
      {"TERM=", "docview: TERM is empty: set it to the terminal's type (for example TERM=xterm-256color)"},
  };
  // "TERM" without '=' removes the variable while "TERM=" leaves it empty, and each has its own
  // message. The session is used without an emulator, since the message is searched for in the raw
  // bytes.
  for (const Case& c : cases) {
    testsupport::PtySession session({kMainDocument}, 80, 25, {c.env});
    std::string bytes;
    EXPECT_EQ(session.WaitExit(20000, &bytes), 1) << c.env;
    EXPECT_NE(bytes.find(c.message), std::string::npos) << c.env << ": " << bytes;
  }
}

}  // namespace
}  // namespace e2e

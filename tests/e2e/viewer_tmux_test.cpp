// The bound main document in a real terminal (tmux) at 80x25 and 80x50:
// paging, the title and status rows, the position indicator, quitting, and
// the terminal as it was before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/document_text.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs a shell command and returns what it wrote to standard output. The exit status is dropped
// and a failed popen gives an empty string, so a tmux command that fails shows up later as missing
// text or a timed-out wait.
std::string Run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
  pclose(p);
  return out;
}

// Makes one shell word of a string. A single-quoted word cannot hold a quote, so each one closes
// the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Owns a tmux server on a socket named after the process and the row count, so the 25-row and
// 50-row runs do not share one. The destructor kills that server and so ends the session.
class Tmux {
 public:
  Tmux(int rows, const fs::path& dir) : socket_("docview-e2e-" + std::to_string(getpid()) + "-" + std::to_string(rows)) {
    // The viewer waits for the go file, so that the terminal's modes can be
    // recorded before it starts.
    std::ofstream script(dir / "run.sh");
    // The closing sleep keeps the pane alive after the viewer quits, because its screen and modes
    // still have to be read then.
    script << "export DOCVIEW_STATE=off\n"
           << "printf 'BEFORE\\n'\n"
           << "stty -g > " << Quote((dir / "before").string()) << "\n"
           << "while [ ! -e " << Quote((dir / "go").string()) << " ]; do sleep 0.05; done\n"
           << Quote(kMainDocument) << "\n"
           << "echo \"EXIT=$?\"\n"
           << "stty -g > " << Quote((dir / "after").string()) << "\n"
           << "exec sleep 600\n";
    // The script must be flushed to disk before the shell in the pane reads it.
    script.close();
    // The path is quoted twice, once for the shell that popen starts and once for the one tmux
    // runs. The empty configuration file keeps a user's own tmux settings out of the result.
    Run("tmux -L " + socket_ + " -f /dev/null new-session -d -x 80 -y " + std::to_string(rows) + " " +
        Quote("sh " + Quote((dir / "run.sh").string())));
  }
  ~Tmux() { Run("tmux -L " + socket_ + " kill-server 2>/dev/null"); }

  std::string Capture() { return Run("tmux -L " + socket_ + " capture-pane -p"); }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    std::stringstream s(Capture());
    for (std::string line; std::getline(s, line);) rows.push_back(line);
    return rows;
  }
  std::string Modes() {
    return Run("tmux -L " + socket_ +
               " display -p '#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag} #{mouse_any_flag} "
               "#{insert_flag} #{wrap_flag} #{origin_flag} #{scroll_region_upper} #{scroll_region_lower}'");
  }
  void Keys(const std::string& keys) { Run("tmux -L " + socket_ + " send-keys " + keys); }
  // Polls until the pane shows what `ok` looks for; generous timeout.
  template <typename F>
  bool WaitFor(F ok) {
    // Each poll captures the pane anew, even for a predicate that looks at files and ignores the
    // rows.
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      if (ok(Rows())) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

 private:
  std::string socket_;
};

// Rows count from 1, as on the terminal. A row outside the capture gives an empty string instead
// of an access past the vector's end.
std::string RowOf(const std::vector<std::string>& rows, int row) {
  return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row - 1)] : "";
}

class ViewerInTmux : public ::testing::TestWithParam<int> {};

TEST_P(ViewerInTmux, PagesThroughTheDocumentAndLeavesTheTerminalAsFound) {
  const int rows = GetParam();
  // The title and status rows take one row each, which leaves 23 lines of text at 25 rows and 48
  // at 50.
  const int h = rows - 2;
  DocumentText doc(kMainDocument);
  ASSERT_TRUE(doc.Loaded()) << kMainDocument;
  const fs::path dir = fs::temp_directory_path() / ("docview-e2e-" + std::to_string(getpid()) + "-" + std::to_string(rows));
  fs::create_directories(dir);
  {
    // The inner block ends before the directory is removed, so the server is told to stop while
    // its script and marker files still exist.
    Tmux tmux(rows, dir);
    ASSERT_TRUE(tmux.WaitFor([&](const auto&) { return fs::exists(dir / "before"); }));
    // Read while the script still waits for the go file, so these are the modes from before the
    // viewer.
    const std::string modes = tmux.Modes();
    std::ofstream(dir / "go").put('\n');

    // Makes a predicate for WaitFor: the status row must begin with the indicator for the bottom
    // line shown. That line number is copied because the returned lambda outlives this call.
    auto indicator_shows = [&](int last) {
      return [&, last](const std::vector<std::string>& r) {
        return RowOf(r, rows).rfind(" L:" + doc.Indicator(last), 0) == 0;
      };
    };
    // The document opens on its section menu; its first section starts at line 1.
    ASSERT_TRUE(tmux.WaitFor([&](const std::vector<std::string>& r) { return RowOf(r, rows).find(kMenuHint) != std::string::npos; }))
        << tmux.Capture();
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor(indicator_shows(h))) << tmux.Capture();
    std::vector<std::string> screen = tmux.Rows();
    EXPECT_NE(RowOf(screen, 1).find("<I>nfo"), std::string::npos) << tmux.Capture();
    EXPECT_NE(RowOf(screen, rows).find("PgUp/Dn,Hm,End, <F>ind, <R>epeat,"), std::string::npos);
    EXPECT_NE(RowOf(screen, rows).find("<Q>uit"), std::string::npos);
    EXPECT_EQ(RowOf(screen, 2).rfind(doc.Shown(1), 0), 0u) << RowOf(screen, 2);
    EXPECT_EQ(RowOf(screen, rows - 1).rfind(doc.Shown(h), 0), 0u);

    tmux.Keys("PgDn");
    ASSERT_TRUE(tmux.WaitFor(indicator_shows(2 * h - 1))) << tmux.Capture();
    screen = tmux.Rows();
    EXPECT_EQ(RowOf(screen, 2).rfind(doc.Shown(h), 0), 0u) << "one line of overlap\n" << tmux.Capture();

    tmux.Keys("Down");
    ASSERT_TRUE(tmux.WaitFor(indicator_shows(2 * h))) << tmux.Capture();
    EXPECT_EQ(RowOf(tmux.Rows(), 2).rfind(doc.Shown(h + 1), 0), 0u);

    tmux.Keys("End");
    ASSERT_TRUE(tmux.WaitFor(indicator_shows(doc.LineCount()))) << tmux.Capture();
    EXPECT_EQ(RowOf(tmux.Rows(), rows - 1).rfind(doc.Shown(doc.LineCount()), 0), 0u);
    EXPECT_NE(RowOf(tmux.Rows(), rows).find("100%"), std::string::npos);

    tmux.Keys("Home");
    ASSERT_TRUE(tmux.WaitFor(indicator_shows(h))) << tmux.Capture();

    tmux.Keys("q");
    // Any exit code ends this wait. The value is checked further down, where a wrong one is
    // reported with the pane.
    ASSERT_TRUE(tmux.WaitFor([](const std::vector<std::string>& r) {
      for (const std::string& line : r)
        if (line.rfind("EXIT=", 0) == 0) return true;
      return false;
    })) << tmux.Capture();
    // The script writes this file after it prints the exit line, so seeing that line is not enough
    // to read the settings.
    ASSERT_TRUE(tmux.WaitFor([&](const auto&) { return fs::exists(dir / "after"); }));
    const std::string pane = tmux.Capture();
    EXPECT_NE(pane.find("BEFORE"), std::string::npos) << "the shell's screen is back\n" << pane;
    EXPECT_NE(pane.find("EXIT=0"), std::string::npos) << pane;
    EXPECT_EQ(tmux.Modes(), modes);
    EXPECT_EQ(ReadFile(dir / "after"), ReadFile(dir / "before")) << "terminal settings as found";
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ViewerInTmux, ::testing::Values(25, 50),
                         [](const auto& info) { return "Rows" + std::to_string(info.param); });

}  // namespace
}  // namespace e2e

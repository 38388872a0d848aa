// docview in a pseudo-terminal read by a terminal emulator: what it sends
// for one-line movement, a change of the terminal's size, a terminal without
// colours, and the ways it refuses to start.
#include <gtest/gtest.h>

#include <algorithm>
#include <termios.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/document_text.h"
#include "tests/support/pty_session.h"
#include "tests/support/vterm_model.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testsupport::PtySession;
constexpr int kPatienceMs = 20000;

// A viewer in a pty with an emulator that sees everything it sends.
struct Viewer {
  Viewer(const std::string& program, int rows, std::vector<std::string> args = {}, std::vector<std::string> env = {})
      : rows(rows), vt(80, rows), session(Args(program, args), 80, rows, env) {}

  static std::vector<std::string> Args(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }

  // Reads until the status row starts with the indicator; the bytes read.
  std::string WaitForIndicator(const std::string& indicator) {
    std::string bytes;
    std::size_t fed = 0;
    const bool arrived = session.ReadUntil(
        [&](const std::string& all) {
          vt.Feed(std::string_view(all).substr(fed));
          fed = all.size();
          if (!menuPassed && vt.RowText(rows).find(kMenuHint) != std::string::npos) {
            session.Send("\r");  // the first section starts at line 1
            menuPassed = true;
          }
          return vt.RowText(rows).rfind(" L:" + indicator, 0) == 0;
        },
        kPatienceMs, bytes);
    EXPECT_TRUE(arrived) << "the status row never showed L:" << indicator << ", it shows: " << vt.RowText(rows);
    return bytes;
  }

  int rows;
  platform::VtermModel vt;
  PtySession session;
  bool menuPassed = false;  // the section menu at start was accepted
};

TEST(ViewerInPty, OneLineDownSendsTheScrollAndTheNewLineOnly) {
  DocumentText doc(kMainDocument);
  ASSERT_TRUE(doc.Loaded());
  Viewer v(kMainDocument, 25);
  const std::string startup = v.WaitForIndicator(doc.Indicator(23));
  ASSERT_EQ(v.vt.RowText(25).rfind(" L:" + doc.Indicator(23), 0), 0u) << v.vt.RowText(25);
  std::vector<std::string> before;
  for (int row = 1; row <= 25; ++row) before.push_back(v.vt.RowText(row));

  v.session.Send("\x1b[B");
  std::string down = v.WaitForIndicator(doc.Indicator(24));
  // Whatever else is still on its way belongs to this key too.
  PtySession::Burst rest = v.session.ReadUntilIdle(200, 1000, PtySession::Clock::now());
  v.vt.Feed(rest.bytes);
  down += rest.bytes;

  for (int row = 2; row <= 23; ++row) EXPECT_EQ(v.vt.RowText(row), before[static_cast<std::size_t>(row)]) << row;
  EXPECT_EQ(v.vt.RowText(24).rfind(doc.Shown(24), 0), 0u) << v.vt.RowText(24);
  EXPECT_EQ(v.vt.RowText(1), before[0]);

  // The new line's text, its colours and the scroll itself; the rows that
  // only moved are not sent again.
  const std::size_t new_line = doc.Shown(24).size();
  EXPECT_LE(down.size(), new_line + 120) << "sent " << down.size() << " bytes for one line";
  EXPECT_LT(down.size() * 5, startup.size()) << "a full screen was " << startup.size() << " bytes";
  for (int row = 3; row <= 22; ++row) {
    const std::string text = doc.Shown(row + 1);
    if (text.size() >= 12) {
      EXPECT_EQ(down.find(text), std::string::npos) << "row " << row << " was sent again";
    }
  }
  v.session.Send("q");
  EXPECT_EQ(v.session.WaitExit(kPatienceMs), 0);
}

// 80 x 24 is what most terminals open with: the title row, a text window of
// 22 rows and the status row; one row fewer asks for a larger terminal.
TEST(ViewerInPty, TwentyFourRowsShowATextWindowOfTwentyTwo) {
  DocumentText doc(kMainDocument);
  ASSERT_TRUE(doc.Loaded());
  Viewer v(kMainDocument, 24);
  v.WaitForIndicator(doc.Indicator(22));
  auto trimmed = [](std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  EXPECT_EQ(v.vt.RowText(1).find("\u00a7-" + doc.SectionTitle(1)), 25u) << v.vt.RowText(1);
  for (int row = 2; row <= 23; ++row) EXPECT_EQ(trimmed(v.vt.RowText(row)), doc.Shown(row - 1)) << "row " << row;
  const std::string status = v.vt.RowText(24);
  EXPECT_EQ(status.substr(status.size() - 7), "<Q>uit ") << status;
  v.session.Send("\x1b[6~");  // PgDn: lines 22..43
  v.WaitForIndicator(doc.Indicator(43));
  EXPECT_EQ(trimmed(v.vt.RowText(2)), doc.Shown(22));
  v.vt.Resize(80, 23);
  v.session.Resize(80, 23);
  std::string notice = "Please make the terminal at least 80 x 24 (it is 80 x 23).";
  notice.resize(80, ' ');
  std::string bytes;
  std::size_t fed = 0;
  EXPECT_TRUE(v.session.ReadUntil(
      [&](const std::string& all) {
        v.vt.Feed(std::string_view(all).substr(fed));
        fed = all.size();
        return v.vt.RowText(1) == notice;
      },
      kPatienceMs, bytes))
      << v.vt.RowText(1);
  v.session.Send("q");
  EXPECT_EQ(v.session.WaitExit(kPatienceMs), 0);
}

TEST(ViewerInPty, ResizeRedrawsAtTheNewHeightKeepingThePlace) {
  DocumentText doc(kMainDocument);
  ASSERT_TRUE(doc.Loaded());
  Viewer v(kMainDocument, 25);
  v.WaitForIndicator(doc.Indicator(23));
  v.session.Send("\x1b[6~");  // PgDn: lines 23..45
  v.WaitForIndicator(doc.Indicator(45));
  v.vt.Resize(80, 50);
  v.rows = 50;
  v.session.Resize(80, 50);
  v.WaitForIndicator(doc.Indicator(23 + 47));
  EXPECT_EQ(v.vt.RowText(2).rfind(doc.Shown(23), 0), 0u) << v.vt.RowText(2);
  EXPECT_EQ(v.vt.RowText(49).rfind(doc.Shown(70), 0), 0u) << v.vt.RowText(49);
  v.session.Send("q");
  EXPECT_EQ(v.session.WaitExit(kPatienceMs), 0);
}

// The mouse wheel: the terminal is asked to send it as arrow keys while the
// viewer has the alternate screen, or, with DOCVIEW_MOUSE=1, to report the
// mouse; the modes as found are saved before and restored after it is
// switched off on the way out.
TEST(ViewerInPty, TheWheelScrollsAndItsModeIsUndoneOnTheWayOut) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string on, off, not_on;
    std::string wheel_down;  // what the terminal sends for the wheel
    int lines;               // lines the wheel moves
  } cases[] = {
      {"wheel as arrows", {}, "\x1b[?1007s\x1b[?1007h", "\x1b[?1007l\x1b[?1007r", "\x1b[?1000h", "\x1b[B", 1},
      {"mouse reports", {"DOCVIEW_MOUSE=1"}, "\x1b[?1000;1006s\x1b[?1000h\x1b[?1006h", "\x1b[?1006l\x1b[?1000l\x1b[?1000;1006r",
       "\x1b[?1007h", "\x1b[<65;40;10M", 3},
  };
  DocumentText doc(kMainDocument);
  ASSERT_TRUE(doc.Loaded());
  for (const Case& c : cases) {
    Viewer v(kMainDocument, 25, {}, c.env);
    const std::string startup = v.WaitForIndicator(doc.Indicator(23));
    EXPECT_NE(startup.find(c.on), std::string::npos) << c.name;
    EXPECT_EQ(startup.find(c.not_on), std::string::npos) << c.name;
    v.session.Send(c.wheel_down);
    v.WaitForIndicator(doc.Indicator(23 + c.lines));
    v.session.Send("q");
    std::string end;
    EXPECT_EQ(v.session.WaitExit(kPatienceMs, &end), 0) << c.name;
    EXPECT_NE(end.find(c.off), std::string::npos) << c.name;
  }
}

TEST(ViewerInPty, NoColorRunsAsOnAMonochromeAdapter) {
  DocumentText doc(kMainDocument);
  ASSERT_TRUE(doc.Loaded());
  Viewer v(kMainDocument, 25, {}, {"NO_COLOR=1"});
  v.WaitForIndicator(doc.Indicator(23));
  // Scheme 0: the status row in reverse video, no colours anywhere.
  EXPECT_TRUE(v.vt.At(2, 25).reverse);
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      const platform::VtermModel::Seen s = v.vt.At(column, row);
      ASSERT_TRUE(s.fg < 1 || s.fg == 7 || s.fg == 15) << column << "," << row << " fg " << s.fg;
      ASSERT_TRUE(s.bg < 1 || s.bg == 7 || s.bg == 15) << column << "," << row << " bg " << s.bg;
    }
  v.session.Send("q");
  EXPECT_EQ(v.session.WaitExit(kPatienceMs), 0);
}

TEST(ViewerInPty, BadColourArgumentPrintsTheMessageOnTheNormalScreen) {
  Viewer v(kMainDocument, 25, {"19"});
  std::string bytes;
  EXPECT_EQ(v.session.WaitExit(kPatienceMs, &bytes), 0);
  v.vt.Feed(bytes);
  EXPECT_FALSE(v.vt.alt_screen);
  std::string shown;
  for (int row = 1; row <= 25; ++row) shown += v.vt.RowText(row) + "\n";
  EXPECT_NE(shown.find("Valid colours 0..18"), std::string::npos) << shown;
}

// Each ordinary way out ends with 0 and leaves the terminal as found: the
// normal screen, a visible cursor, the same terminal settings.
struct WayOutCase {
  const char* name;
  std::vector<std::string> keys;  // each waits for the screen to settle before the next
  const std::string& program = kMainDocument;
};
void PrintTo(const WayOutCase& c, std::ostream* os) { *os << c.name; }

class WayOutTest : public ::testing::TestWithParam<WayOutCase> {};

TEST_P(WayOutTest, EndsWithZeroAndTheTerminalAsFound) {
  DocumentText doc(GetParam().program);
  ASSERT_TRUE(doc.Loaded());
  Viewer v(GetParam().program, 25);
  // As the terminal was before the viewer started: read now, the viewer
  // might already have switched it.
  const termios found = v.session.found();
  v.WaitForIndicator(doc.Indicator(23));
  ASSERT_TRUE(v.vt.alt_screen);
  termios running{};
  ASSERT_EQ(tcgetattr(v.session.master(), &running), 0);
  ASSERT_NE(running.c_lflag, found.c_lflag) << "the viewer runs the terminal in raw mode";
  std::string bytes;
  for (const std::string& key : GetParam().keys) {
    v.session.Send(key);
    PtySession::Burst burst = v.session.ReadUntilIdle(300, 3000, PtySession::Clock::now());
    v.vt.Feed(burst.bytes);
  }
  EXPECT_EQ(v.session.WaitExit(kPatienceMs, &bytes), 0);
  v.vt.Feed(bytes);
  EXPECT_FALSE(v.vt.alt_screen);
  EXPECT_TRUE(v.vt.cursor_visible);
  EXPECT_TRUE(testsupport::SameTermios(v.session.Modes(), found));
}

INSTANTIATE_TEST_SUITE_P(Cases, WayOutTest,
                         ::testing::Values(WayOutCase{"Q", {"Q"}},
                                           // Esc asks to quit only in a document without sections.
                                           WayOutCase{"EscThenY", {"\x1b", "y"}, kNoticeDocument},
                                           WayOutCase{"EscThenEnter", {"\x1b", "\r"}, kNoticeDocument},
                                           WayOutCase{"InfoBoxThenQ", {"i", " ", "q"}},
                                           WayOutCase{"QOnTheSectionMenu", {"\x1b", "q"}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  bool corrupt;  // a copy of the main document with one byte of its image changed
  int exit;
  std::string start;  // of what it says
  long lines;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, NoUsableImageEndsWithOneLineBeforeTouchingTheTerminal) {
  std::string program = DOCVIEW_PROGRAM;  // the viewer without an image
  const fs::path copy = fs::temp_directory_path() / ("docview-corrupt-" + std::to_string(getpid()));
  if (GetParam().corrupt) {
    std::ifstream in(kMainDocument, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 200000u);
    bytes[bytes.size() - 40000] ^= 0x55;  // inside the text area
    std::ofstream(copy, std::ios::binary) << bytes;
    fs::permissions(copy, fs::perms::owner_all);
    program = copy.string();
  }
  Viewer v(program, 25);
  std::string bytes;
  EXPECT_EQ(v.session.WaitExit(kPatienceMs, &bytes), GetParam().exit);
  EXPECT_EQ(bytes.rfind(GetParam().start, 0), 0u) << bytes;
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), GetParam().lines) << bytes;
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << "no terminal mode was switched: " << bytes;
  fs::remove(copy);
}

// The viewer without an image and without a file to show gives its usage.
INSTANTIATE_TEST_SUITE_P(Cases, RefusalTest,
                         ::testing::Values(RefusalCase{"NoImage", false, 2,
                                                       "Usage: docview [OPTION]... [COLOUR] FILE...\r\n", 2},
                                           RefusalCase{"Corrupt", true, 1, "docview: ", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e

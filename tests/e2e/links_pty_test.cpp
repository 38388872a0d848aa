// A reader of a Markdown file with links, in a terminal: the links are
// underlined, Tab selects one, Enter follows it, Backspace comes back to
// the same line and column, and Alt-Right goes forward again.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/pty_session.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vterm_model.h"

namespace e2e {
namespace {

using testsupport::PtySession;
constexpr int kPatienceMs = 20000;

// Guide, 40 lines of filler, then Install: its line is off the first screen.
std::string LinkedMarkdown() {
  std::string md = "# Guide\n\nRead [below](#install) now, or [the docs](https://example.org/docs?a=1).\n\n";
  for (int i = 1; i <= 40; ++i) md += "Filler " + std::to_string(i) + ".\n\n";
  return md + "## Install\n\nInstall it.\n";
}

class LinkedReader {
 public:
  explicit LinkedReader(const std::string& markdown = LinkedMarkdown()) {
    const std::filesystem::path source = folder_.path / "guide.md";
    reader_ = (folder_.path / "guide").string();
    std::ofstream(source) << markdown;
    const std::string command = std::string("'") + DOCIMAGE_PROGRAM + "' bind '" + source.string() + "' -o '" +
                                reader_ + "' --viewer '" + DOCVIEW_PROGRAM + "' 2>/dev/null";
    built_ = std::system(command.c_str()) == 0;
  }
  bool built() const { return built_; }
  const std::string& reader() const { return reader_; }
  const std::filesystem::path& folder() const { return folder_.path; }

 private:
  testsupport::TempFolder folder_{"docview-links"};
  std::string reader_;
  bool built_ = false;
};

// A terminal showing the reader, fed as its bytes come.
struct Terminal {
  explicit Terminal(const std::string& reader, const std::string& state = "off")
      : session({reader}, 80, 25, {"TERM=xterm-256color", "DOCVIEW_STATE=" + state}) {}
  bool Until(const std::function<bool()>& done) {
    return session.ReadUntil(
        [&](const std::string& all) {
          vt.Feed(std::string_view(all).substr(fed));
          fed = all.size();
          return done();
        },
        kPatienceMs, bytes);
  }
  bool RowHas(int row, const std::string& text) const { return vt.RowText(row).find(text) != std::string::npos; }
  int RowOf(const std::string& text) const {
    for (int row = 1; row <= 25; ++row)
      if (RowHas(row, text)) return row;
    return 0;
  }
  platform::VtermModel vt{80, 25};
  PtySession session;
  std::string bytes;
  std::size_t fed = 0;
};

TEST(LinksPty, TabSelectsEnterFollowsBackspaceReturnsAltRightGoesForward) {
  LinkedReader book;
  ASSERT_TRUE(book.built());
  Terminal t(book.reader());
  // Two sections: the menu first; Enter opens the first.
  ASSERT_TRUE(t.Until([&] { return t.RowHas(25, "Select with arrow keys"); })) << t.vt.RowText(25);
  t.session.Send("\r");
  ASSERT_TRUE(t.Until([&] { return t.RowOf("Read below now") > 0 && t.RowHas(25, "Tab: next link"); }))
      << t.vt.RowText(25);
  const int row = t.RowOf("Read below now");
  const std::string text = t.vt.RowText(row);
  const int below = static_cast<int>(text.find("below")) + 1, read = static_cast<int>(text.find("Read")) + 1;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(t.vt.At(below + i, row).underline) << i;
  EXPECT_FALSE(t.vt.At(read, row).underline);
  const int docs = static_cast<int>(text.find("the docs")) + 1;
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(t.vt.At(docs + i, row).underline) << i;

  // One column to the right, then Tab: the first link is selected (the
  // current hit's colours).
  const int plain_bg = t.vt.At(below, row).bg;
  t.session.Send("\x1b[C");
  ASSERT_TRUE(t.Until([&] { return t.RowHas(row, "\u00abad below now, or the docs."); }));
  const std::string shifted = t.vt.RowText(row);
  t.session.Send("\t");
  ASSERT_TRUE(t.Until([&] { return t.vt.At(below - 1, row).bg != plain_bg; })) << t.vt.RowText(row);

  // Enter follows it: the Install heading on the first text row.
  t.session.Send("\r");
  ASSERT_TRUE(t.Until([&] { return t.RowHas(2, "Install") && !t.RowHas(2, "Read"); })) << t.vt.RowText(2);
  // Backspace: the same line at the same column again.
  t.session.Send("\x7f");
  ASSERT_TRUE(t.Until([&] { return t.vt.RowText(row) == shifted; })) << t.vt.RowText(row);
  // Alt-Right: forward to Install again.
  t.session.Send("\x1b[1;3C");
  ASSERT_TRUE(t.Until([&] { return t.RowHas(2, "Install") && !t.RowHas(2, "Read"); })) << t.vt.RowText(2);
  t.session.Send("q");
}

// K lists the links to the section on show; the history of places is kept
// with the reading state, so that Backspace after a restart goes back to
// where the window was before the link was followed.
TEST(LinksPty, KListsTheLinksHereAndTheHistorySurvivesARestart) {
  LinkedReader book;
  ASSERT_TRUE(book.built());
  testsupport::TempFolder state("docview-links-state");
  {
    Terminal t(book.reader(), state.path.string());
    ASSERT_TRUE(t.Until([&] { return t.RowHas(25, "Select with arrow keys"); }));
    t.session.Send("\r");
    ASSERT_TRUE(t.Until([&] { return t.RowOf("Read below now") == 4; })) << t.vt.RowText(4);
    t.session.Send("\x1b[B\x1b[B");
    ASSERT_TRUE(t.Until([&] { return t.RowHas(2, "Read below now"); })) << t.vt.RowText(2);
    t.session.Send("\t\r");
    ASSERT_TRUE(t.Until([&] { return t.RowHas(2, "Install") && !t.RowHas(2, "Read"); })) << t.vt.RowText(2);
    t.session.Send("k");
    ASSERT_TRUE(t.Until([&] { return t.RowOf("Links to this section") > 0 && t.RowOf("below") > 0; }));
    EXPECT_TRUE(t.RowHas(t.RowOf("below"), "      3  Guide")) << t.vt.RowText(t.RowOf("below"));
    t.session.Send("\x1b");
    ASSERT_TRUE(t.Until([&] { return t.RowOf("Links to this section") == 0; }));
    t.session.Send("q");
    ASSERT_EQ(t.session.WaitExit(kPatienceMs), 0);
  }
  Terminal t(book.reader(), state.path.string());
  ASSERT_TRUE(t.Until([&] { return t.RowHas(25, "Select with arrow keys"); }));
  t.session.Send("\r");
  ASSERT_TRUE(t.Until([&] { return t.RowHas(2, "Guide"); })) << t.vt.RowText(2);
  t.session.Send("\x7f");
  ASSERT_TRUE(t.Until([&] { return t.RowHas(2, "Read below now"); })) << t.vt.RowText(2);
  t.session.Send("q");
}

// Enter on a URL link shows the URL on the status row.
TEST(LinksPty, EnterOnAUrlShowsItOnTheStatusRow) {
  LinkedReader book;
  ASSERT_TRUE(book.built());
  Terminal t(book.reader());
  ASSERT_TRUE(t.Until([&] { return t.RowHas(25, "Select with arrow keys"); }));
  t.session.Send("\r");
  ASSERT_TRUE(t.Until([&] { return t.RowHas(25, "Tab: next link"); }));
  t.session.Send("\t\t\r");
  ASSERT_TRUE(t.Until([&] { return t.RowHas(25, "https://example.org/docs?a=1  C copies, ! opens"); }))
      << t.vt.RowText(25);
  t.session.Send("q");
}

struct Ran {
  int exit = -1;
  std::string output;
};

Ran Shell(const std::string& command) {
  Ran ran;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return ran;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) ran.output.append(buffer, n);
  const int status = pclose(pipe);
  ran.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

const char* const kFootnoted =
    "# Guide\n\nRead [below](#install) and [the docs](https://example.org/docs), and [other](other.md#part).\n\n"
    "## Install\n\nInstall it; see [the guide](#guide).\n";

// --text: each link's text is followed by a number, and each section's
// targets are listed at its end.
TEST(LinksText, TextGivesFootnotesAndLinksListsEveryLink) {
  LinkedReader book(kFootnoted);
  ASSERT_TRUE(book.built());
  const std::string run = "DOCVIEW_STATE=off '" + book.reader() + "'";
  EXPECT_EQ(Shell(run + " --text").output,
            "# Guide\nGuide\n\nRead below[1] and the docs[2], and other[3].\n\n"
            "[1] see Install\n[2] https://example.org/docs\n[3] other.md#part\n"
            "# Install\nInstall\n\nInstall it; see the guide[1].\n\n[1] see Guide\n");
  // --links: one link a line; the document other.md is not there.
  const Ran listed = Shell(run + " --links 2>&1");
  EXPECT_EQ(listed.output,
            "3\tline 5\n3\thttps://example.org/docs\n3\tother.md#part\n7\tline 1\n"
            "docview: other.md: the linked document is missing\n");
  EXPECT_EQ(listed.exit, 1);
  std::ofstream(book.folder() / "other.md") << "# Part\n";
  EXPECT_EQ(Shell(run + " --links >/dev/null").exit, 0);
}

}  // namespace
}  // namespace e2e

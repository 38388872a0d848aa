// Real Markdown files of the distribution, each bound to the viewer with
// one docimage command, open in a terminal and show their decoded lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/document_text.h"
#include "tests/support/pty_session.h"
#include "tests/support/vterm_model.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testsupport::PtySession;
// Milliseconds for one wait, be it for a screen or for the viewer's exit.
constexpr int kPatienceMs = 20000;

// Markdown files that Debian packages of the build machine install.
const char* const kCandidates[] = {
    "/usr/share/doc/git/README.md",
    "/usr/share/doc/libglib2.0-0/README.md",
    "/usr/share/doc/systemd/DISTRO_PORTING.md",
    "/usr/share/doc/libbenchmark-dev/benchmark/reducing_variance.md",
    "/usr/share/doc/nodejs/BUILDING.md",
    "/usr/share/doc/libcmark-gfm-dev/README.md",
};

// Rows count from 1, so on the 25-row screen used here row 25 is the status row.
bool Has(const platform::VtermModel& vt, int row, const std::string& text) {
  return vt.RowText(row).find(text) != std::string::npos;
}

TEST(MarkdownReaders, DistributionReadmesBecomeReaders) {
  const fs::path dir = fs::temp_directory_path() / ("docview-readmes-" + std::to_string(getpid()));
  fs::create_directories(dir);
  int tried = 0;
  for (const char* markdown : kCandidates) {
    if (!fs::exists(markdown)) continue;
    ++tried;
    SCOPED_TRACE(markdown);
    const fs::path copy = dir / "README.md", reader = dir / "readme";
    fs::copy_file(markdown, copy, fs::copy_options::overwrite_existing);
    const std::string command = std::string("'") + DOCIMAGE_PROGRAM + "' bind '" + copy.string() + "' -o '" +
                                reader.string() + "' --classic --cp437 --viewer '" + DOCVIEW_PROGRAM +
                                "' 2>/dev/null";  // a classic image: links dropped
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    DocumentText doc(reader.string());
    ASSERT_TRUE(doc.Loaded());

    platform::VtermModel vt(80, 25);
    PtySession session({reader.string()}, 80, 25);
    std::string bytes;
    std::size_t fed = 0;
    auto until = [&](const std::function<bool()>& done) {
      return session.ReadUntil(
          [&](const std::string& all) {
            vt.Feed(std::string_view(all).substr(fed));
            fed = all.size();
            return done();
          },
          kPatienceMs, bytes);
    };
    ASSERT_TRUE(until([&] { return Has(vt, 25, kMenuHint) || Has(vt, 25, " L:"); })) << vt.RowText(25);
    int first = 1;
    if (Has(vt, 25, kMenuHint)) {
      EXPECT_TRUE(Has(vt, 2, doc.Banner(1))) << vt.RowText(2);
      session.Send("\r");
      first = doc.SectionStart(1);
      ASSERT_TRUE(until([&] { return Has(vt, 25, " L:"); })) << vt.RowText(25);
    }
    for (int row = 2; row <= 24; ++row) {
      const int line = first + row - 2;
      if (line > doc.LineCount()) break;
      EXPECT_EQ(vt.RowText(row).rfind(doc.Shown(line), 0), 0u) << "row " << row << ": " << vt.RowText(row);
    }
    session.Send("q");
    EXPECT_EQ(session.WaitExit(kPatienceMs), 0);
  }
  fs::remove_all(dir);
  if (tried == 0) GTEST_SKIP() << "no Markdown files of the distribution on this machine";
}

// A long reader in a terminal: strong emphasis bold, emphasis italic where
// the terminal's terminfo has italic (underlined where it has none), code
// underlined; the words between them plain.
TEST(MarkdownReaders, ALongReaderShowsEachEmphasisItsOwnWay) {
  const fs::path dir = fs::temp_directory_path() / ("docview-styles-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path source = dir / "guide.md", reader = dir / "guide";
  {
    std::FILE* out = std::fopen(source.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs("# Guide\n\nSome **strong** and *soft* and `code` words.\n", out);
    std::fclose(out);
  }
  const std::string command = std::string("'") + DOCIMAGE_PROGRAM + "' bind --large '" + source.string() + "' -o '" +
                              reader.string() + "' --viewer '" + DOCVIEW_PROGRAM + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  struct Case {
    const char* term;
    bool italic;
  } cases[] = {{"TERM=xterm-256color", true}, {"TERM=linux", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    platform::VtermModel vt(80, 25);
    PtySession session({reader.string()}, 80, 25, {c.term, "DOCVIEW_STATE=off"});
    std::string bytes;
    std::size_t fed = 0;
    int row = 0;
    ASSERT_TRUE(session.ReadUntil(
        [&](const std::string& all) {
          vt.Feed(std::string_view(all).substr(fed));
          fed = all.size();
          for (row = 2; row < 25; ++row)
            if (Has(vt, row, "Some strong and soft and code words.") && Has(vt, 25, "<Q>uit")) return true;
          return false;
        },
        kPatienceMs, bytes))
        << vt.RowText(3);
    const std::string text = vt.RowText(row);
    struct Word {
      const char* word;
      bool bold, italic, underline;
    } words[] = {{"Some", false, false, false},
                 {"strong", true, false, false},
                 {"soft", false, c.italic, !c.italic},
                 {"code", false, false, true},
                 {"words", false, false, false}};
    for (const Word& w : words) {
      const int column = static_cast<int>(text.find(w.word)) + 1;
      for (int i = 0; w.word[i] != 0; ++i) {
        const platform::VtermModel::Seen seen = vt.At(column + i, row);
        EXPECT_EQ(seen.bold, w.bold) << w.word;
        EXPECT_EQ(seen.italic, w.italic) << w.word;
        EXPECT_EQ(seen.underline, w.underline) << w.word;
      }
    }
    session.Send("q");
    EXPECT_EQ(session.WaitExit(kPatienceMs), 0);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace e2e

// Every document of the package, and every sample document bound to a copy
// of the viewer here, opens in a terminal and can be read to its end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"
#include "tests/support/vterm_model.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testsupport::PtySession;
// Limit for a single wait, not for a document: ReadToTheEnd hands it afresh to each ReadUntil and
// to WaitExit.
constexpr int kPatienceMs = 20000;

bool StatusRowShows(const platform::VtermModel& vt, const std::string& text) {
  return vt.RowText(vt.rows()).find(text) != std::string::npos;
}

// Opens the document, accepts the first section when it opens on the menu,
// goes to the end and quits.
void ReadToTheEnd(const std::string& program) {
  // An ASSERT that fails below returns from this helper only, so the caller's loop goes on to its
  // next document; the trace names the program in the failure.
  SCOPED_TRACE(program);
  platform::VtermModel vt(80, 25);
  PtySession session({program}, 80, 25);
  std::string bytes;
  std::size_t fed = 0;
  // ReadUntil passes all output gathered so far, and fed marks how much the emulator has had;
  // feeding it twice would replay old escape sequences. The menu hint also ends this wait, so it
  // cannot serve after Enter, when the menu may still be on the screen.
  auto until = [&](const std::string& text) {
    return session.ReadUntil(
        [&](const std::string& all) {
          vt.Feed(std::string_view(all).substr(fed));
          fed = all.size();
          return StatusRowShows(vt, text) || StatusRowShows(vt, " Select with arrow keys");
        },
        kPatienceMs, bytes);
  };
  ASSERT_TRUE(until(" L:")) << vt.RowText(25);
  if (StatusRowShows(vt, " Select with arrow keys")) {
    session.Send("\r");
    // The two are reset together: an old fed beyond the shorter new output would make substr
    // throw. The emulator keeps its screen.
    bytes.clear();
    fed = 0;
    ASSERT_TRUE(session.ReadUntil(
        [&](const std::string& all) {
          vt.Feed(std::string_view(all).substr(fed));
          fed = all.size();
          return StatusRowShows(vt, " L:");
        },
        kPatienceMs, bytes))
        << vt.RowText(25);
  }
  session.Send("\x1bOF");  // End
  ASSERT_TRUE(session.ReadUntil(
      [&](const std::string& all) {
        vt.Feed(std::string_view(all).substr(fed));
        fed = all.size();
        // Only the position indicator at the left counts, as in " L:   90 100%", which takes 13
        // columns.
        return vt.RowText(25).substr(0, 14).find("100%") != std::string::npos;
      },
      kPatienceMs, bytes))
      << vt.RowText(25);
  session.Send("q");
  EXPECT_EQ(session.WaitExit(kPatienceMs), 0);
}

TEST(Documents, EveryPackageDocumentOpensAndReadsToItsEnd) {
  int documents = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(DOCVIEW_PACKAGE_DIR)) {
    if (e.path().extension() != ".EXE") continue;
    ++documents;
    ReadToTheEnd(e.path().string());
  }
  // Keeps a folder without any .EXE file from passing with nothing read.
  EXPECT_GT(documents, 0) << "no documents in " << DOCVIEW_PACKAGE_DIR;
}

// The notice's two programs are listed with their descriptions in one column.
TEST(Documents, TheNoticeListsItsProgramsInAlignedRows) {
  platform::VtermModel vt(80, 25);
  PtySession session({std::string(DOCVIEW_PACKAGE_DIR) + "/NOTICE.EXE"}, 80, 25);
  std::string bytes;
  std::size_t fed = 0;
  ASSERT_TRUE(session.ReadUntil(
      [&](const std::string& all) {
        vt.Feed(std::string_view(all).substr(fed));
        fed = all.size();
        return StatusRowShows(vt, " L:");
      },
      kPatienceMs, bytes))
      << vt.RowText(25);
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) {
    std::string text = vt.RowText(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.starts_with("        launcher") || text.starts_with("        docview")) rows.push_back(text);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"        launcher  the picture menu that starts either document;",
                                            "        docview   the reader; each copy carries its own document."}));
  session.Send("q");
  EXPECT_EQ(session.WaitExit(kPatienceMs), 0);
}

TEST(Documents, EverySampleBoundToTheViewerReadsToItsEnd) {
  // The process id keeps test runs that overlap out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("docview-samples-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const fs::directory_entry& e : fs::directory_iterator(DOCVIEW_SAMPLES_DIR)) {
    if (e.path().extension() != ".docsrc") continue;
    // The stem drops the extension: a.docsrc is bound as a.
    const fs::path bound = dir / e.path().stem();
    const std::string command = std::string("'") + DOCIMAGE_PROGRAM + "' bind '" + e.path().string() + "' -o '" +
                                bound.string() + "' --viewer '" + DOCVIEW_PROGRAM + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ReadToTheEnd(bound.string());
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace e2e

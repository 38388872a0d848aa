// The figure of a long search as a real terminal shows it: docview on a
// long image in a pseudo-terminal read by a terminal emulator.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/long_image.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vterm_model.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testsupport::PtySession;
constexpr int kPatienceMs = 20000;
constexpr int kRows = 25;

// A reader of 500,000 lines, each with a "zz" that is never "zzz" and
// bold in it, which the stored bytes do not show as they lie: a search for
// ZZZ reads every line.
fs::path LongReader(const fs::path& folder) {
  image::longimage::Document d;
  d.settings.title = "Jazz";
  for (int i = 1; i <= 500'000; ++i)
    d.lines.push_back("Line " + std::to_string(i) +
                      ": the \x06jazz\x05 quartet played every night until the doors shut at two");
  image::longimage::BuildResult built = image::longimage::BuildLongImage(d, platform::Sha256);
  EXPECT_EQ(built.error, "");
  std::vector<std::uint8_t> program;
  std::string error;
  EXPECT_TRUE(platform::ReadWholeFile(DOCVIEW_PROGRAM, program, error, std::size_t{1} << 30)) << error;
  const std::vector<std::uint8_t> bound = image::longimage::AppendLongImage(program, built.bytes);
  const fs::path reader = folder / "jazz";
  std::ofstream(reader, std::ios::binary).write(reinterpret_cast<const char*>(bound.data()), static_cast<std::streamsize>(bound.size()));
  fs::permissions(reader, fs::perms::owner_all);
  return reader;
}

TEST(SearchInPty, AFigureReachesTheTerminalWhileALongSearchRuns) {
  testsupport::TempFolder temp{"docview-search-e2e"};
  const fs::path reader = LongReader(temp.path);
  platform::VtermModel vt(80, kRows);
  PtySession session({reader.string()}, 80, kRows, {"DOCVIEW_STATE=off"});
  ASSERT_TRUE(session.Started()) << session.failure();
  std::string bytes;
  std::size_t fed = 0;
  bool figure_seen = false;
  const auto status_starts = [&](const std::string& text) {
    return [&, text](const std::string& all) {
      // A byte at a time, so that a figure soon written over is still seen
      // as its "%" arrives.
      for (; fed < all.size(); ++fed) {
        vt.Feed(std::string_view(all).substr(fed, 1));
        if (all[fed] == '%' && vt.RowText(kRows).rfind(" Searching (", 0) == 0) figure_seen = true;
      }
      return vt.RowText(kRows).find(text) != std::string::npos;
    };
  };
  ASSERT_TRUE(session.ReadUntil(status_starts(" L:"), kPatienceMs, bytes)) << vt.RowText(kRows);
  session.Send("FZZZ\r");
  ASSERT_TRUE(session.ReadUntil(status_starts("obal or <L>ocal search?"), kPatienceMs, bytes)) << vt.RowText(kRows);
  // The search is held up now and then for a moment: by the time it goes
  // on, it has taken long enough to show how far it has come.
  session.Send("G");
  const auto ended = status_starts("- Global search unsuccessful -");
  bool done = false;
  for (int pause = 0; pause < 100 && !done; ++pause) {
    usleep(30'000);
    kill(session.pid(), SIGSTOP);
    usleep(120'000);
    kill(session.pid(), SIGCONT);
    session.ReadSome(bytes, 0);
    done = ended(bytes);
  }
  ASSERT_TRUE(done || session.ReadUntil(ended, kPatienceMs, bytes)) << vt.RowText(kRows);
  EXPECT_TRUE(figure_seen) << "the status row never showed a figure";
  session.Send("q");
  EXPECT_EQ(session.WaitExit(kPatienceMs), 0);
}

}  // namespace
}  // namespace e2e

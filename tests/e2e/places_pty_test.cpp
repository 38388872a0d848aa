// Places that last, in real terminals: resuming after the executable was
// renamed, a bookmark that survives kill -9, a bookmark found again in a
// rebuilt document, a state folder that cannot be written, the text for
// pipes, the digest, and the command-line errors that end the program
// before the terminal is touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "image/image_store.h"
#include "platform/sha256.h"
#include "tests/e2e/document_text.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_folder.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testsupport::PtyTerminal;
using namespace std::chrono_literals;
// Time for one wait; a test with several waits can take a multiple of it.
constexpr auto kPatience = 20s;

// Makes text one shell word. Single quotes keep everything literal but the single quote itself,
// which is written by closing the quotes, adding an escaped one and opening them again: it's
// becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The output and exit code of a shell command.
struct Ran {
  std::string output;
  // Stays -1 when the shell could not be started or was ended by a signal, a value no real exit
  // code has.
  int exit = -1;
};
// Reads standard output to its end before pclose, as a command that fills the pipe would otherwise
// never finish. Standard error is captured only where the command redirects it, and for a pipeline
// the exit code is that of its last command.
Ran Shell(const std::string& command) {
  Ran ran;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return ran;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) ran.output.append(buffer, n);
  const int status = pclose(pipe);
  ran.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

// A folder for one test: copies of the viewer and their state.
class Folder {
 public:
  // The viewer's state goes to this test's folder.
  std::vector<std::string> Env() const { return {"DOCVIEW_STATE", "XDG_STATE_HOME=" + state.string()}; }
  // The copy takes over the permissions of the source, so they are set here to let the owner run,
  // rename and alter it. copy_file refuses an existing target: use a name once per folder.
  fs::path CopyOfMainDocument(const std::string& name) const {
    const fs::path copy = path / name;
    fs::copy_file(kMainDocument, copy);
    fs::permissions(copy, fs::perms::owner_all);
    return copy;
  }
  // Must stay the first member: path is initialised from temp, and state from path, in the order
  // of declaration.
  testsupport::TempFolder temp{"docview-places-e2e"};
  fs::path path = temp.path, state = path / "state";
};

// A viewer in a pty read by an emulator.
struct Reader {
  Reader(const fs::path& program, const std::vector<std::string>& args, std::vector<std::string> env,
         const fs::path& folder = {})
      : term(testsupport::PtyOptions{Args(program, args), 80, 25, std::move(env), folder.string()}) {}
  static std::vector<std::string> Args(const fs::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  std::string Row(int row) const { return term.vt.RowText(row); }
  bool WaitForRow(int row, const std::string& text) {
    const bool shown = term.PumpUntil([&] { return Row(row).find(text) != std::string::npos; }, kPatience);
    EXPECT_TRUE(shown) << "row " << row << " never showed \"" << text << "\"; it shows \"" << Row(row) << "\"";
    return shown;
  }
  // The status row's indicator once the last line shown is `last`.
  bool WaitForLast(const DocumentText& doc, int last) { return WaitForRow(25, " L:" + doc.Indicator(last)); }
  // The main document opens on its section menu: Enter takes the first
  // section, and the text view's status row comes.
  bool PastTheMenu() {
    const bool shown = term.PumpUntil(
        [&] { return Row(25).find("Q to quit") != std::string::npos || Row(25).find(" L:") == 0; }, kPatience);
    if (shown && Row(25).find("Q to quit") != std::string::npos) term.Send("\r");
    return WaitForRow(25, " L:");
  }
  int Quit() {
    term.Send("q");
    std::optional<int> status = term.WaitEnd(kPatience, 20, 0);
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }
  PtyTerminal term;
};

// The first reader leaves its place on quitting, and the second, started from another path with
// the same state folder, has to offer it.
TEST(PlacesInPty, ThePlaceIsOfferedAfterARenameAndApostropheGoesThere) {
  Folder folder;
  DocumentText doc(kMainDocument);
  ASSERT_TRUE(doc.Loaded());
  const fs::path first = folder.CopyOfMainDocument("handbook");
  {
    Reader reader(first, {"--line", "500"}, folder.Env());
    ASSERT_TRUE(reader.WaitForLast(doc, 522));
    EXPECT_EQ(reader.Quit(), 0);
  }
  const fs::path renamed = folder.path / "renamed handbook";
  // Nothing but the path changes, so an offer after this shows that the place is not tied to the
  // file's name.
  fs::rename(first, renamed);
  Reader reader(renamed, {}, folder.Env());
  ASSERT_TRUE(reader.PastTheMenu());
  ASSERT_TRUE(reader.WaitForRow(25, "' returns to line 500"));
  reader.term.Send("'");
  ASSERT_TRUE(reader.WaitForLast(doc, 522));
  EXPECT_EQ(reader.Row(2).rfind(doc.Shown(500), 0), 0u) << reader.Row(2);
  // The offer goes once it has been taken.
  EXPECT_EQ(reader.Row(25).find("returns to"), std::string::npos);
  EXPECT_EQ(reader.Quit(), 0);
}

struct EndCase {
  const char* name;
  int signal;
};
// GoogleTest prints a parameter through this function; without it, failures would show the struct
// as raw bytes.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

// Adds nothing to the parameter; each test makes its own folder and readers.
class EndingTest : public ::testing::TestWithParam<EndCase> {};

// A bookmark is written when it is made; the last place when an ending
// signal comes. kill -9 gives the viewer no chance at all.
TEST_P(EndingTest, BookmarksSurviveAndTheLastPlaceSurvivesAnEndingSignal) {
  Folder folder;
  DocumentText doc(kMainDocument);
  ASSERT_TRUE(doc.Loaded());
  const fs::path program = folder.CopyOfMainDocument("handbook");
  {
    Reader reader(program, {"--line", "300"}, folder.Env());
    ASSERT_TRUE(reader.WaitForLast(doc, 322));
    reader.term.Send("b");
    ASSERT_TRUE(reader.WaitForRow(6, "Bookmarks"));
    reader.term.Send("a");
    // The number is set to the right in a field of fixed width, so the count of blanks is part of
    // the match.
    ASSERT_TRUE(reader.WaitForRow(7, "line   300"));
    reader.term.Send("\x1b");
    // The list must be gone before the next key. The wait also keeps the lone Esc apart from PgDn,
    // whose sequence starts with the same byte.
    ASSERT_TRUE(reader.term.PumpUntil([&] { return reader.Row(6).find("Bookmarks") == std::string::npos; }, kPatience));
    reader.term.Send("\x1b[6~");  // PgDn: line 322 on top
    ASSERT_TRUE(reader.WaitForLast(doc, 344));
    kill(reader.term.session.pid(), GetParam().signal);
    ASSERT_TRUE(reader.term.WaitEnd(kPatience, 20, 0));
  }
  Reader reader(program, {}, folder.Env());
  ASSERT_TRUE(reader.PastTheMenu());
  // After SIGKILL only the bookmark is expected, so nothing is asked about the last place.
  if (GetParam().signal != SIGKILL) {
    ASSERT_TRUE(reader.WaitForRow(25, "' returns to line 322"));
  }
  reader.term.Send("1");
  ASSERT_TRUE(reader.WaitForLast(doc, 322));
  EXPECT_EQ(reader.Quit(), 0);
}

// The last argument names each case after its field, which gives names ending in Kill, Term and
// Hup instead of numbers.
INSTANTIATE_TEST_SUITE_P(Signals, EndingTest,
                         ::testing::Values(EndCase{"Kill", SIGKILL}, EndCase{"Term", SIGTERM}, EndCase{"Hup", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StuckCase {
  const char* name;
  int signal;
};
void PrintTo(const StuckCase& c, std::ostream* os) { *os << c.name; }

class StuckTerminalTest : public ::testing::TestWithParam<StuckCase> {};

// A terminal that stops reading while the viewer sends it screen after
// screen (each sideways shift redraws every row) leaves the viewer blocked
// in a write; an ending signal still ends it, and its last place is kept.
TEST_P(StuckTerminalTest, AnEndingSignalEndsTheViewerAndKeepsThePlace) {
  Folder folder;
  DocumentText doc(kMainDocument);
  ASSERT_TRUE(doc.Loaded());
  const fs::path program = folder.CopyOfMainDocument("handbook");
  {
    // Started in the test's folder, so that a core dump of SIGQUIT goes with it.
    Reader reader(program, {"--line", "300"}, folder.Env(), folder.path);
    ASSERT_TRUE(reader.WaitForLast(doc, 322));
    testsupport::PtySession& pty = reader.term.session;
    // Keys go in while the viewer takes them; the terminal is not read again.
    bool stuck = false;
    int last_pending = -1;
    for (int round = 0; round < 2000 && !stuck; ++round) {
      if (pty.Unread() < 64) {
        ASSERT_TRUE(pty.Send("\t\t\x1b[Z\x1b[Z"));
      }
      usleep(20 * 1000);
      const int pending = pty.Pending();
      // Output that stops growing while keys wait unread: blocked in a write.
      stuck = pending == last_pending && pty.Unread() > 0 && pending > 0;
      last_pending = pending;
    }
    ASSERT_TRUE(stuck) << "the terminal never filled up";
    // What room the terminal still has, the test's own writes take up, and
    // then it takes nothing at all, as a terminal that has stopped reading.
    const int fill = open(ptsname(pty.master()), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fill, 0);
    for (std::size_t size = 4096; size > 0; size /= 2) {
      const std::string blanks(size, ' ');
      while (write(fill, blanks.data(), blanks.size()) > 0) {
      }
    }
    tcflow(fill, TCOOFF);
    close(fill);
    ASSERT_FALSE(pty.Ended().has_value());
    kill(pty.pid(), GetParam().signal);
    std::optional<int> status;
    for (auto until = std::chrono::steady_clock::now() + kPatience;
         !status && std::chrono::steady_clock::now() < until;) {
      usleep(10 * 1000);
      status = pty.Ended();
    }
    ASSERT_TRUE(status.has_value()) << "the viewer did not end";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam().signal) << *status;
  }
  Reader reader(program, {}, folder.Env());
  ASSERT_TRUE(reader.PastTheMenu());
  ASSERT_TRUE(reader.WaitForRow(25, "' returns to line 300"));
  EXPECT_EQ(reader.Quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, StuckTerminalTest,
                         ::testing::Values(StuckCase{"Term", SIGTERM}, StuckCase{"Hup", SIGHUP},
                                           StuckCase{"Int", SIGINT}, StuckCase{"Quit", SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two viewers of one document, their bookmark keys interleaved: every
// addition and removal of either is kept, whichever ends first and however.
struct TwoViewersCase {
  const char* name;
  bool first_ends_first;  // else the second quits before the first ends
  int first_signal;
  int last_place;  // the line the next viewer offers
};
void PrintTo(const TwoViewersCase& c, std::ostream* os) { *os << c.name; }

class TwoViewersTest : public ::testing::TestWithParam<TwoViewersCase> {};

TEST_P(TwoViewersTest, KeepEveryBookmarkChangeOfBoth) {
  Folder folder;
  DocumentText doc(kMainDocument);
  ASSERT_TRUE(doc.Loaded());
  const fs::path program = folder.CopyOfMainDocument("handbook");
  Reader first(program, {"--line", "300"}, folder.Env());
  Reader second(program, {"--line", "100"}, folder.Env());
  ASSERT_TRUE(first.WaitForLast(doc, 322));
  ASSERT_TRUE(second.WaitForLast(doc, 122));
  auto open_window = [](Reader& reader) {
    reader.term.Send("b");
    return reader.WaitForRow(6, "Bookmarks");
  };
  auto close_window = [](Reader& reader) {
    reader.term.Send("\x1b");
    return reader.term.PumpUntil([&] { return reader.Row(6).find("Bookmarks") == std::string::npos; }, kPatience);
  };
  // The first marks line 300.
  ASSERT_TRUE(open_window(first));
  first.term.Send("a");
  ASSERT_TRUE(first.WaitForRow(7, "line   300"));
  ASSERT_TRUE(close_window(first));
  // The second sees it and marks line 100 beside it.
  ASSERT_TRUE(open_window(second));
  ASSERT_TRUE(second.WaitForRow(7, "line   300"));
  second.term.Send("a");
  ASSERT_TRUE(second.WaitForRow(8, "line   100"));
  ASSERT_TRUE(close_window(second));
  // The first removes the second's and marks line 322.
  first.term.Send("\x1b[6~");
  ASSERT_TRUE(first.WaitForLast(doc, 344));
  ASSERT_TRUE(open_window(first));
  ASSERT_TRUE(first.WaitForRow(8, "line   100"));
  first.term.Send("2\x1b[3~");
  ASSERT_TRUE(first.WaitForRow(8, " 2  -"));
  first.term.Send("a");
  ASSERT_TRUE(first.WaitForRow(8, "line   322"));
  ASSERT_TRUE(close_window(first));
  // The second removes the first's first.
  ASSERT_TRUE(open_window(second));
  ASSERT_TRUE(second.WaitForRow(8, "line   322"));
  second.term.Send("1\x1b[3~");
  ASSERT_TRUE(second.WaitForRow(7, " 1  -"));
  ASSERT_TRUE(close_window(second));
  second.term.Send("\x1b[6~");
  ASSERT_TRUE(second.WaitForLast(doc, 144));

  auto end_first = [&] {
    kill(first.term.session.pid(), GetParam().first_signal);
    return first.term.WaitEnd(kPatience, 20, 0).has_value();
  };
  if (GetParam().first_ends_first) {
    ASSERT_TRUE(end_first());
  }
  EXPECT_EQ(second.Quit(), 0);
  if (!GetParam().first_ends_first) {
    ASSERT_TRUE(end_first());
  }

  Reader next(program, {}, folder.Env());
  ASSERT_TRUE(next.PastTheMenu());
  ASSERT_TRUE(next.WaitForRow(25, "' returns to line " + std::to_string(GetParam().last_place)));
  ASSERT_TRUE(open_window(next));
  EXPECT_NE(next.Row(7).find(" 1  -"), std::string::npos) << next.Row(7);
  EXPECT_NE(next.Row(8).find("line   322"), std::string::npos) << next.Row(8);
  for (int row = 9; row <= 15; ++row) EXPECT_NE(next.Row(row).find(" -"), std::string::npos) << next.Row(row);
  ASSERT_TRUE(close_window(next));
  EXPECT_EQ(next.Quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoViewersTest,
                         ::testing::Values(TwoViewersCase{"FirstKilledThenSecondQuits", true, SIGKILL, 122},
                                           TwoViewersCase{"SecondQuitsThenFirstTerminated", false, SIGTERM, 322},
                                           TwoViewersCase{"FirstHungUpThenSecondQuits", true, SIGHUP, 122}),
                         [](const auto& info) { return std::string(info.param.name); });

// A document of three sections, 30 lines each, and `inserted` more lines at
// the end of the second.
std::string Source(int inserted) {
  std::string source = "@title Sections book\n";
  const char* titles[] = {"One", "Two", "Three"};
  for (int s = 0; s < 3; ++s) {
    source += "@section " + std::string(titles[s]) + "\n";
    for (int i = 1; i <= 30; ++i) source += "Section " + std::string(titles[s]) + ", sentence " + std::to_string(i) + "\n";
    if (s == 1)
      for (int i = 1; i <= inserted; ++i) source += "An inserted sentence " + std::to_string(i) + "\n";
  }
  return source;
}

// Builds the source into an image and binds it to a copy of the viewer.
void Build(const Folder& folder, const std::string& source, const fs::path& program) {
  // The unnamed stream is closed at the end of this statement, so the source is complete on disk
  // before docimage reads it.
  std::ofstream(folder.path / "book.docsrc") << source;
  const std::string image = (folder.path / "book.img").string();
  // The image stays in the folder after the bind, and the digest test reads it there. A failed
  // ASSERT leaves only Build, not the test that called it.
  ASSERT_EQ(Shell(std::string(DOCIMAGE_PROGRAM) + " build " + Quote((folder.path / "book.docsrc").string()) + " -o " +
                  Quote(image) + " 2>&1").exit, 0);
  ASSERT_EQ(Shell(std::string(DOCIMAGE_PROGRAM) + " bind " + Quote(image) + " -o " + Quote(program.string()) +
                  " --viewer " + Quote(DOCVIEW_PROGRAM) + " 2>&1").exit, 0);
}

TEST(PlacesInPty, ARebuiltDocumentFindsABookmarkOnTheSameText) {
  Folder folder;
  const fs::path program = folder.path / "book";
  Build(folder, Source(0), program);
  DocumentText before(program.string());
  {
    // Line 66 is the sixth of section three.
    Reader reader(program, {"--line", "66"}, folder.Env());
    ASSERT_TRUE(reader.WaitForRow(2, "Section Three, sentence 6"));
    reader.term.Send("b");
    ASSERT_TRUE(reader.WaitForRow(6, "Bookmarks"));
    reader.term.Send("a");
    ASSERT_TRUE(reader.WaitForRow(7, "line    66"));
    reader.term.Send("\x1b");
    ASSERT_TRUE(reader.WaitForRow(7, "Section Three, sentence 11"));
    EXPECT_EQ(reader.Quit(), 0);
  }
  Build(folder, Source(20), program);
  DocumentText after(program.string());
  Reader reader(program, {}, folder.Env());
  ASSERT_TRUE(reader.WaitForRow(25, "Q to quit"));
  reader.term.Send("\r");  // the section menu: the first section
  // The last place was found again too.
  ASSERT_TRUE(reader.WaitForRow(25, "' returns to line 86"));
  reader.term.Send("1");
  ASSERT_TRUE(reader.WaitForRow(2, "Section Three, sentence 6"));
  ASSERT_TRUE(reader.WaitForLast(after, 86 + 22));
  reader.term.Send("b");
  ASSERT_TRUE(reader.WaitForRow(6, "Bookmarks"));
  // The list must give the new line number, without a remark that the bookmark moved.
  EXPECT_NE(reader.Row(7).find("line    86"), std::string::npos) << reader.Row(7);
  EXPECT_EQ(reader.Row(7).find("moved"), std::string::npos) << reader.Row(7);
  reader.term.Send("\x1b");
  ASSERT_TRUE(reader.WaitForRow(6, "Section Three, sentence 10"));
  EXPECT_EQ(reader.Quit(), 0);
}

TEST(PlacesInPty, FindOpensAtTheFirstHitAsTheSearchFindsIt) {
  Folder folder;
  const fs::path program = folder.path / "book";
  Build(folder, Source(0), program);
  Reader reader(program, {"--find", "three, sentence 20"}, folder.Env());
  // Line 80, in the middle of the window, instead of the section menu.
  ASSERT_TRUE(reader.WaitForRow(12, "Section Three, sentence 20"));
  EXPECT_NE(reader.Row(25).find("1 of 1"), std::string::npos) << reader.Row(25);
  EXPECT_EQ(reader.Quit(), 0);
}

struct ClipboardCase {
  const char* name;
  const char* term;
  bool offered;  // the terminfo entry has Ms
};

// Shows the case by its name in failures.
void PrintTo(const ClipboardCase& c, std::ostream* os) { *os << c.name; }

class ClipboardTest : public ::testing::TestWithParam<ClipboardCase> {};

// Both terminals must show the citation in the status row; only the one with the clipboard entry
// may also receive the copy sequence.
TEST_P(ClipboardTest, CShowsTheCitationAndCopiesItWhereTheTerminalOffersIt) {
  Folder folder;
  const fs::path program = folder.path / "book";
  Build(folder, Source(0), program);
  std::vector<std::string> env = folder.Env();
  // The terminal type is what decides between the two cases, so it goes to the viewer through its
  // environment.
  env.push_back(std::string("TERM=") + GetParam().term);
  Reader reader(program, {"--line", "40"}, env);
  ASSERT_TRUE(reader.WaitForRow(2, "Section Two, sentence 10"));
  // A citation carries the first 12 characters of the digest, which is asked from the same
  // program.
  const std::string digest = Shell(Quote(program.string()) + " --digest").output.substr(0, 12);
  const std::string citation = "Sections book / Two / line 40 / " + digest;
  reader.term.Send("c");
  ASSERT_TRUE(reader.WaitForRow(25, citation));
  // The raw output is searched, as this sequence leaves nothing on the emulator's screen. Its
  // prefix is 7 bytes long; base64 text follows, up to the BEL.
  const std::size_t osc = reader.term.log.find("\x1b]52;c;");
  EXPECT_EQ(osc != std::string::npos, GetParam().offered);
  if (osc != std::string::npos) {
    const std::size_t start = osc + 7, end = reader.term.log.find('\a', start);
    ASSERT_NE(end, std::string::npos);
    // The 8 spare bytes let a slightly longer text decode too, so that it fails in the comparison
    // below, where it can be seen.
    std::string decoded(citation.size() + 8, '\0');
    std::size_t length = 0;
    // With no characters to ignore and no end pointer, libsodium rejects the text unless all of it
    // is valid base64 in the standard alphabet with padding.
    ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                                reader.term.log.data() + start, end - start, nullptr, &length, nullptr,
                                sodium_base64_VARIANT_ORIGINAL),
              0);
    decoded.resize(length);
    EXPECT_EQ(decoded, citation);
  }
  EXPECT_EQ(reader.Quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, ClipboardTest,
                         ::testing::Values(ClipboardCase{"Xterm", "xterm-256color", true},
                                           ClipboardCase{"Screen", "screen", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlacesInPty, AStateFolderThatCannotBeWrittenIsOneNotice) {
  Folder folder;
  // A plain file under this name keeps the folder from being made even for root, whom missing
  // permissions would not stop.
  std::ofstream(folder.state) << "a file where the state folder would be";
  Reader reader(kMainDocument, {}, folder.Env());
  ASSERT_TRUE(reader.PastTheMenu());
  ASSERT_TRUE(reader.WaitForRow(25, "Reading state not kept"));
  reader.term.Send("\x1b[6~");
  ASSERT_TRUE(reader.WaitForRow(25, "<Q>uit")) << "the notice goes with the next key";
  EXPECT_EQ(reader.Quit(), 0);
}

TEST(PlacesInPipe, TextHasOneLinePerDocumentLineAndOneHeadingPerSection) {
  Folder folder;
  const fs::path program = folder.path / "book";
  Build(folder, Source(0), program);
  for (const fs::path& exe : {fs::path(kMainDocument), program}) {
    DocumentText doc(exe.string());
    ASSERT_TRUE(doc.Loaded());
    const std::size_t sections = image::LoadImageFromExecutable(exe.string()).image->header.SectionCount;
    Ran counted = Shell(Quote(exe.string()) + " --text | wc -l");
    EXPECT_EQ(counted.exit, 0);
    EXPECT_EQ(std::stoul(counted.output), doc.LineCount() + sections) << exe;
    // Without a terminal and without arguments, the same text.
    EXPECT_EQ(Shell(Quote(exe.string()) + " | cat").output, Shell(Quote(exe.string()) + " --text").output);
  }
  EXPECT_EQ(Shell(Quote(program.string()) + " --text --section thr | head -2").output,
            "# Three\nSection Three, sentence 1\n");
  // A numbered title answers to its name, and to any word of it.
  for (const char* named : {"colour", "schemes", "6."})
    EXPECT_EQ(Shell(Quote(kMainDocument) + " --text --section " + named + " | head -1").output, "# 6. Colour schemes\n")
        << named;
}

// Compares the viewer's answer with that of an independent tool, run on the image file that Build
// left behind.
TEST(PlacesInPipe, TheDigestIsTheSha256OfTheImageDocimageWrote) {
  Folder folder;
  const fs::path program = folder.path / "book";
  Build(folder, Source(0), program);
  Ran digest = Shell(Quote(program.string()) + " --digest");
  EXPECT_EQ(digest.exit, 0);
  Ran sum = Shell("sha256sum " + Quote((folder.path / "book.img").string()));
  ASSERT_EQ(sum.exit, 0);
  // sha256sum prints 64 hexadecimal digits and then the file name, which is cut off here.
  EXPECT_EQ(digest.output, sum.output.substr(0, 64) + "\n");
  EXPECT_EQ(Shell(Quote(program.string()) + " --verify").exit, 0);
}

TEST(PlacesInPipe, VerifyRefusesADamagedImageInOneLine) {
  Folder folder;
  const fs::path copy = folder.CopyOfMainDocument("damaged");
  {
    // Opening for reading as well keeps the contents; a stream opened for output alone would empty
    // the file. The block closes it before the viewer runs.
    std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(-40000, std::ios::end);
    // XOR with a value other than zero changes the byte whatever it was.
    const char byte = static_cast<char>(file.peek() ^ 0x55);
    // A file stream needs a new position between reading and writing, and this one leads back to
    // the byte just read.
    file.seekp(-40000, std::ios::end);
    file.put(byte);
  }
  Ran ran = Shell(Quote(copy.string()) + " --verify 2>&1");
  EXPECT_EQ(ran.exit, 1);
  EXPECT_EQ(ran.output.rfind("docview: ", 0), 0u) << ran.output;
  EXPECT_EQ(std::count(ran.output.begin(), ran.output.end(), '\n'), 1) << ran.output;
}

// Damage to the long image a reader carries (its trailer then gives the
// damaged image's size), and the one line the reader ends with: checked at start (header,
// sections, index) or by --verify (every block and the digest).
struct LongDamage {
  const char* name;
  // Gets the image without its trailer and may change its length as well as its bytes.
  std::function<void(std::string& image)> damage;
  // Empty for damage that a plain start has to find.
  std::string arguments;
  std::string message;
};
// Keeps the function object and the strings out of failure messages: only the name is printed.
void PrintTo(const LongDamage& c, std::ostream* os) { *os << c.name; }

class LongDamageTest : public ::testing::TestWithParam<LongDamage> {};

// A reader of a long book of kLongBookLines lines in one section, its image
// damaged as damage does it (the trailer then gives the image's new size).
constexpr int kLongBookLines = 20'000;
void BindLongBook(const Folder& folder, const std::function<void(std::string& image)>& damage, fs::path& program) {
  std::string source = "@title A long book\n@section One\n";
  for (int i = 1; i <= kLongBookLines; ++i) source += "Sentence " + std::to_string(i) + " of a long book\n";
  std::ofstream(folder.path / "book.docsrc") << source;
  program = folder.path / "book";
  ASSERT_EQ(Shell(std::string(DOCIMAGE_PROGRAM) + " bind " + Quote((folder.path / "book.docsrc").string()) + " -o " +
                  Quote(program.string()) + " --large --viewer " + Quote(DOCVIEW_PROGRAM) + " 2>&1").exit, 0);
  std::string bytes;
  {
    std::ifstream in(program, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  constexpr std::size_t kTrailer = 24;
  ASSERT_EQ(bytes.compare(bytes.size() - kTrailer, 8, "DOCVLNG1"), 0);
  std::uint64_t size = 0;
  for (int i = 7; i >= 0; --i) size = (size << 8) | static_cast<unsigned char>(bytes[bytes.size() - kTrailer + 8 + static_cast<std::size_t>(i)]);
  std::string image = bytes.substr(bytes.size() - kTrailer - size, size);
  damage(image);
  bytes.replace(bytes.size() - kTrailer - size, size, image);
  for (int i = 0; i < 8; ++i) bytes[bytes.size() - kTrailer + 8 + static_cast<std::size_t>(i)] = static_cast<char>(image.size() >> (8 * i));
  std::ofstream(program, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_P(LongDamageTest, EndsWithOneClearLine) {
  Folder folder;
  fs::path program;
  ASSERT_NO_FATAL_FAILURE(BindLongBook(folder, GetParam().damage, program));
  Ran ran = Shell("DOCVIEW_STATE=off " + Quote(program.string()) + " " + GetParam().arguments + " 2>&1 >/dev/null");
  EXPECT_EQ(ran.exit, 1) << ran.output;
  EXPECT_EQ(ran.output, "docview: " + GetParam().message + "\n");
  if (GetParam().arguments != "--verify") return;
  // What the reader's full check finds, docimage check finds as well.
  Ran checked = Shell(std::string(DOCIMAGE_PROGRAM) + " check " + Quote(program.string()) + " 2>&1 >/dev/null");
  EXPECT_EQ(checked.exit, 1) << checked.output;
  EXPECT_EQ(checked.output, "docimage: " + program.string() + ": " + GetParam().message + "\n");
}

// --text and the pipe mode over a long image damaged in one block: every
// sound line comes out, a blank line for each damaged one, then one line on
// standard error names those, and the exit status is 1.
class DamagedTextTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(DamagedTextTest, WritesTheSoundLinesAndNamesTheBlankOnes) {
  Folder folder;
  fs::path program;
  ASSERT_NO_FATAL_FAILURE(BindLongBook(
      folder, [](std::string& i) { i[256 + 5 * 65536 + 10] ^= 0x20; }, program));
  const std::string out = Quote((folder.path / "out").string()), err = Quote((folder.path / "err").string());
  Ran ran = Shell("DOCVIEW_STATE=off " + Quote(program.string()) + GetParam().second + " >" + out + " 2>" + err);
  EXPECT_EQ(ran.exit, 1);
  const std::string errors = Shell("cat " + err).output;
  const std::string head = "docview: damaged image: lines ";
  ASSERT_EQ(errors.rfind(head, 0), 0u) << errors;
  EXPECT_TRUE(errors.ends_with(" were left blank\n")) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  const int first = std::stoi(errors.substr(head.size()));
  const int last = std::stoi(errors.substr(errors.find('-', head.size()) + 1));
  ASSERT_LT(first, last);
  std::string expected = "# One\n";
  for (int i = 1; i <= kLongBookLines; ++i)
    expected += (i >= first && i <= last ? "" : "Sentence " + std::to_string(i) + " of a long book") + "\n";
  EXPECT_TRUE(Shell("cat " + out).output == expected) << "the sound lines, and a blank line for each other";
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedTextTest,
                         ::testing::Values(std::pair{"Text", " --text"}, std::pair{"PipeMode", ""}),
                         [](const auto& info) { return std::string(info.param.first); });

// The header's own checksum made right again after a change to it.
void ResealHeader(std::string& image) {
  const std::uint32_t crc = image::Crc32(reinterpret_cast<const std::uint8_t*>(image.data()), 252);
  for (int i = 0; i < 4; ++i) image[252 + static_cast<std::size_t>(i)] = static_cast<char>(crc >> (8 * i));
}

std::uint64_t ReadLe(const std::string& bytes, std::size_t at, int size) {
  std::uint64_t v = 0;
  for (int i = size - 1; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}

void WriteLe(std::string& bytes, std::size_t at, std::uint64_t v, int size) {
  for (int i = 0; i < size; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// Every checksum and the digest made right again after a change, as a
// crafted image would have them.
void ResealAll(std::string& image) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(image.data());
  const std::size_t table = ReadLe(image, 120, 8), blocks = ReadLe(image, 76, 4);
  for (std::size_t block = 0; block < blocks; ++block) {
    const std::size_t first = 256 + block * 65536, end = std::min<std::size_t>(first + 65536, table);
    WriteLe(image, table + 4 * block, image::Crc32(data + first, end - first), 4);
  }
  WriteLe(image, table + 4 * blocks, image::Crc32(data + table, 4 * blocks), 4);
  const platform::Sha256Digest digest = platform::Sha256({data + 256, image.size() - 256});
  std::copy(digest.begin(), digest.end(), image.begin() + 24);
  ResealHeader(image);
}

// A CR in place of the blank behind "Sentence" in line 5,000, every sum
// made right.
void CrInsideALine(std::string& image) {
  const std::size_t text = ReadLe(image, 104, 8), index = ReadLe(image, 96, 8);
  image[text + ReadLe(image, index + 4 * 4999, 4) + 8] = '\r';
  ResealAll(image);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LongDamageTest,
    ::testing::Values(LongDamage{"FutureVersion", [](std::string& i) { i[8] = 3; }, "",
                                 "the image is of a later kind (long image version 3); a newer docview is needed"},
                      LongDamage{"Truncated", [](std::string& i) { i.pop_back(); }, "",
                                 "damaged image: it is truncated or has bytes after its end"},
                      LongDamage{"DamagedHeader", [](std::string& i) { i[64] ^= 1; }, "",
                                 "damaged image: its header checksum does not match"},
                      LongDamage{"DamagedSections", [](std::string& i) { i[1000 + 6] ^= 0x20; }, "",
                                 "damaged image: its settings or sections are damaged"},
                      LongDamage{"DamagedTextFoundByVerify", [](std::string& i) { i[256 + 5 * 65536 + 10] ^= 0x20; },
                                 "--verify", "damaged image: block 6 does not match its checksum"},
                      LongDamage{"DigestFoundByVerify",
                                 [](std::string& i) {
                                   i[30] ^= 0x20;
                                   ResealHeader(i);
                                 },
                                 "--verify", "damaged image: its digest does not match"},
                      LongDamage{"CrInsideALineFoundByVerify", CrInsideALine, "--verify",
                                 "damaged image: line 5000: a CR inside the line"}),
    [](const auto& info) { return std::string(info.param.name); });

// A reader of a long image made from Markdown, its line style table made
// unsound and every sum made right: it still opens, and --verify and
// docimage check both name the table.
TEST(LongStyleDamage, ABadStyleTableIsFoundByVerify) {
  Folder folder;
  std::ofstream(folder.path / "book.md") << "# One\n\n#### Four\n\n    code\n\nText.\n";
  const fs::path program = folder.path / "book";
  ASSERT_EQ(Shell(std::string(DOCIMAGE_PROGRAM) + " bind " + Quote((folder.path / "book.md").string()) + " -o " +
                  Quote(program.string()) + " --large --viewer " + Quote(DOCVIEW_PROGRAM) + " 2>&1")
                .exit,
            0);
  std::string bytes;
  {
    std::ifstream in(program, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  constexpr std::size_t kTrailer = 24;
  const std::size_t size = ReadLe(bytes, bytes.size() - kTrailer + 8, 8);
  std::string image = bytes.substr(bytes.size() - kTrailer - size, size);
  ASSERT_EQ(ReadLe(image, 8, 4), 2u);
  std::size_t entry = ReadLe(image, 128, 8);  // the style table's entry among the tables
  while (image.compare(entry, 4, "STYL") != 0) entry += 24;
  const std::size_t runs = ReadLe(image, entry + 8, 8);
  WriteLe(image, runs, 2, 4);  // the first run no longer starts at line 1
  ResealAll(image);
  bytes.replace(bytes.size() - kTrailer - size, size, image);
  std::ofstream(program, std::ios::binary | std::ios::trunc) << bytes;

  EXPECT_EQ(Shell("DOCVIEW_STATE=off " + Quote(program.string()) + " --text | head -1").output, "# One\n");
  Ran ran = Shell("DOCVIEW_STATE=off " + Quote(program.string()) + " --verify 2>&1 >/dev/null");
  EXPECT_EQ(ran.exit, 1) << ran.output;
  EXPECT_EQ(ran.output, "docview: damaged image: its line style table is damaged\n");
  Ran checked = Shell(std::string(DOCIMAGE_PROGRAM) + " check " + Quote(program.string()) + " 2>&1 >/dev/null");
  EXPECT_EQ(checked.exit, 1) << checked.output;
  EXPECT_EQ(checked.output, "docimage: " + program.string() + ": damaged image: its line style table is damaged\n");
}

struct BadInput {
  const char* name;
  // Goes into the command unquoted, so a case can hold its own quotes and redirections.
  std::string arguments;  // for the shell
  int exit;
  // Has to occur somewhere in the output, not to equal it.
  std::string message;
};
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, EndsWithOneClearLine) {
  Folder folder;
  const fs::path program = folder.path / "book";
  Build(folder, Source(0), program);
  // Standard error only; the text itself goes nowhere.
  // Redirections count from the left: the case's own come last.
  Ran ran = Shell("DOCVIEW_STATE=off " + Quote(program.string()) + " 2>&1 >/dev/null " + GetParam().arguments);
  // Exit code 2 stands for a command line that cannot be used, 1 for output that cannot be
  // written.
  EXPECT_EQ(ran.exit, GetParam().exit) << ran.output;
  EXPECT_NE(ran.output.find(GetParam().message), std::string::npos) << ran.output;
  EXPECT_EQ(ran.output.rfind("docview: ", 0), 0u) << ran.output;
  // Terminal control sequences begin with this byte, so its absence shows that no screen was set
  // up.
  EXPECT_EQ(ran.output.find('\x1b'), std::string::npos) << "the terminal was not touched";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    ::testing::Values(BadInput{"LineNotANumber", "--line ten", 2, "--line needs a line number, not \"ten\""},
                      BadInput{"LineZero", "--line 0", 2, "lines count from 1"},
                      BadInput{"LineBeyondTheEnd", "--line 91", 2, "the last is line 90 (in section \"Three\")"},
                      BadInput{"CiteNonsense", "--cite 'no such thing'", 2, "is not a citation"},
                      BadInput{"SectionEmpty", "--section ''", 2, "--section needs a title"},
                      BadInput{"SectionUnknown", "--section Tree", 2, "the nearest is \"Three\""},
                      BadInput{"SectionMisspelt", "--section Thre3", 2, "the nearest is \"Three\""},
                      BadInput{"UnknownOption", "--colour 5", 2, "unknown option --colour\nTry 'docview --help'"},
                      BadInput{"ClosedOutput", "--text >&-", 1, "cannot write the text: Bad file descriptor"},
                      BadInput{"FullOutput", "--text >/dev/full", 1, "cannot write the text: No space left on device"}),
    [](const auto& info) { return std::string(info.param.name); });

// A reader that reads nothing and goes: the writer ends quietly, by the
// pipe's signal, as cat does.
class ReaderGoneTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(ReaderGoneTest, EndsQuietlyAsAPipesWriter) {
  Folder folder;
  // Lines of Tabs: far more text than a pipe holds.
  std::string source;
  for (int i = 0; i < 4000; ++i) source += "\t\t\t\t\t\t\t\tx\n";
  const fs::path program = folder.path / "book";
  Build(folder, source, program);
  ASSERT_GT(Shell(Quote(program.string()) + " --text").output.size(), 4u * 65536);
  const std::string errors = Quote((folder.path / "errors").string());
  const std::string run = Quote(program.string()) + GetParam().second;
  Ran ran = Shell("{ " + run + "; echo \"exit=$?\" >&2; } 2>" + errors + " | true; cat " + errors);
  EXPECT_EQ(ran.output, "exit=" + std::to_string(128 + SIGPIPE) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderGoneTest,
                         ::testing::Values(std::pair{"Text", " --text"}, std::pair{"PipeMode", " </dev/null"}),
                         [](const auto& info) { return std::string(info.param.first); });

// Neither option opens the document view, so both run through a pipe and end with 0.
TEST(PlacesInPipe, HelpAndVersion) {
  Ran help = Shell(Quote(kMainDocument) + " --help");
  EXPECT_EQ(help.exit, 0);
  EXPECT_NE(help.output.find("--cite"), std::string::npos);
  Ran version = Shell(Quote(kMainDocument) + " --version");
  EXPECT_EQ(version.exit, 0);
  EXPECT_EQ(version.output.rfind("docview ", 0), 0u);
}

}  // namespace
}  // namespace e2e

// docview without a document of its own, in a pseudo-terminal read by a
// terminal emulator: files named on the command line, laid out by docimage
// into the cache, stepped through with :n, :p, ] and [, and the files it
// refuses before the terminal is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/document_text.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vterm_model.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testsupport::PtySession;
constexpr int kPatienceMs = 20000;
const std::string kDocview = DOCVIEW_PROGRAM;

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Ran {
  std::string output;  // standard output and standard error
  int exit = -1;
};
Ran Shell(const std::string& command) {
  Ran ran;
  FILE* pipe = popen(("{ " + command + "; } 2>&1").c_str(), "r");
  if (!pipe) return ran;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) ran.output.append(buffer, n);
  const int status = pclose(pipe);
  ran.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

// A folder with the files to show and the cache they are laid out into.
struct Files {
  testsupport::TempFolder temp{"docview-files-e2e"};
  fs::path cache = temp.path / "cache";
  fs::path Write(const std::string& name, const std::string& text) const {
    std::ofstream(temp.path / name, std::ios::binary) << text;
    return temp.path / name;
  }
  // Lines "<tag> 1" .. "<tag> count".
  fs::path Numbered(const std::string& name, const std::string& tag, int count) const {
    std::string text;
    for (int i = 1; i <= count; ++i) text += tag + " " + std::to_string(i) + "\n";
    return Write(name, text);
  }
  std::vector<std::string> Env(const std::string& docimage = DOCIMAGE_PROGRAM) const {
    return {"XDG_CACHE_HOME=" + cache.string(), "DOCVIEW_DOCIMAGE=" + docimage};
  }
  std::string ShellEnv() const {
    return "DOCVIEW_STATE=off XDG_CACHE_HOME=" + Quote(cache.string()) +
           " DOCVIEW_DOCIMAGE=" + Quote(DOCIMAGE_PROGRAM) + " ";
  }
  std::size_t CachedImages() const {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(cache / "docview", ec)) n += entry.path().extension() == ".img";
    return n;
  }
};

// The viewer in a pty, seen through an emulator.
struct Screen {
  // docview with args, or (program given) another program.
  Screen(std::vector<std::string> args, std::vector<std::string> env, int columns = 80, int rows = 25,
         const std::string& program = kDocview)
      : rows(rows), vt(columns, rows), session(Args(program, std::move(args)), columns, rows, std::move(env)) {}
  static std::vector<std::string> Args(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    return args;
  }
  // Reads until shown() holds for the screen; false when it never does.
  bool WaitUntil(const std::function<bool()>& shown) {
    if (shown()) return true;
    std::string bytes;
    std::size_t fed = 0;
    return session.ReadUntil(
        [&](const std::string& all) {
          vt.Feed(std::string_view(all).substr(fed));
          fed = all.size();
          return shown();
        },
        kPatienceMs, bytes);
  }
  // Reads until `row` holds `text`; false (with the screen in the failure) when it never does.
  bool WaitForRow(int row, const std::string& text) {
    const bool arrived = WaitUntil([&] { return vt.RowText(row).find(text) != std::string::npos; });
    EXPECT_TRUE(arrived) << "row " << row << " never showed \"" << text << "\":\n" << All();
    return arrived;
  }
  std::string All() const {
    std::string all;
    for (int row = 1; row <= rows; ++row) all += vt.RowText(row) + "\n";
    return all;
  }
  std::string Row(int row) const {
    std::string text = vt.RowText(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  int rows;
  platform::VtermModel vt;
  PtySession session;
};

TEST(FilesInPty, MarkdownOpensOnItsSectionMenuAndLaysOutIntoTheCache) {
  Files f;
  const fs::path md = f.Write("guide.md",
                              "# Guide\n\nA first paragraph.\n\n## Installing\n\nRun the installer.\n\n"
                              "## Using\n\nOpen a file.\n\n```\ncode stays as it is\n```\n");
  {
    Screen s({md.string()}, f.Env());
    ASSERT_TRUE(s.WaitForRow(25, "Select with arrow keys"));
    // The menu lists the sections in order, one a row.
    std::vector<std::string> titles;
    for (int row = 4; row < 25; ++row) {
      const std::string text = s.Row(row);
      const std::size_t start = text.find_first_not_of("│ ");
      if (start != std::string::npos && text.find("Select") == std::string::npos)
        titles.push_back(text.substr(start, text.find_last_not_of("│ ") - start + 1));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Guide", "Installing", "Using"})) << s.All();
    s.session.Send("\r");
    ASSERT_TRUE(s.WaitForRow(25, " L:"));
    EXPECT_EQ(s.Row(1), "guide.md                             §-Guide                     <I>nfo, <M>enu") << s.All();
    EXPECT_EQ(s.Row(2), "Guide");
    EXPECT_EQ(s.Row(14), "  code stays as it is") << s.All();
    s.session.Send("q");
    EXPECT_EQ(s.session.WaitExit(kPatienceMs), 0);
  }
  EXPECT_EQ(f.CachedImages(), 1u);
  EXPECT_EQ(fs::status(f.cache / "docview").permissions() & fs::perms::all, fs::perms::owner_all);
  // A second open needs no docimage: the layout comes from the cache.
  Screen again({md.string()}, f.Env("/nonexistent/docimage"));
  ASSERT_TRUE(again.WaitForRow(25, "Select with arrow keys"));
  again.session.Send("\r");
  ASSERT_TRUE(again.WaitForRow(25, " L:"));
  again.session.Send("q");
  EXPECT_EQ(again.session.WaitExit(kPatienceMs), 0);
  EXPECT_EQ(f.CachedImages(), 1u);
}

TEST(FilesInPty, EachFileKeepsItsPlaceAsTheKeysStepBetweenThem) {
  Files f;
  const fs::path a = f.Numbered("a.txt", "alpha", 300), b = f.Numbered("b.txt", "beta", 300);
  Screen s({a.string(), b.string()}, f.Env());
  ASSERT_TRUE(s.WaitForRow(1, "a.txt (1 of 2)"));
  EXPECT_EQ(s.Row(2), "alpha 1");
  s.session.Send("\x1b[6~");  // PgDn
  ASSERT_TRUE(s.WaitForRow(2, "alpha 23"));
  s.session.Send(":n");
  ASSERT_TRUE(s.WaitForRow(1, "b.txt (2 of 2)"));
  EXPECT_EQ(s.Row(2), "beta 1") << s.All();
  s.session.Send("\x1b[6~\x1b[6~");
  ASSERT_TRUE(s.WaitForRow(2, "beta 45"));
  // A file removed meanwhile still shows as it was read.
  fs::remove(a);
  s.session.Send(":p");
  ASSERT_TRUE(s.WaitForRow(1, "a.txt (1 of 2)"));
  EXPECT_EQ(s.Row(2), "alpha 23") << s.All();
  EXPECT_EQ(s.Row(24), "alpha 45") << s.All();
  s.session.Send("[");
  ASSERT_TRUE(s.WaitForRow(25, "No previous file"));
  s.session.Send("]");
  ASSERT_TRUE(s.WaitForRow(1, "b.txt (2 of 2)"));
  EXPECT_EQ(s.Row(2), "beta 45") << s.All();
  s.session.Send("]");
  ASSERT_TRUE(s.WaitForRow(25, "No next file"));
  s.session.Send("q");
  EXPECT_EQ(s.session.WaitExit(kPatienceMs), 0);
}

// The last search is kept per file, with the reading state and without:
// n after coming back finds this file's text, not the other's.
class OwnSearchTest : public ::testing::TestWithParam<bool> {};

TEST_P(OwnSearchTest, EachFileKeepsItsOwnLastSearch) {
  Files f;
  const fs::path a = f.Numbered("a.txt", "alpha", 300), b = f.Numbered("b.txt", "beta", 300);
  std::vector<std::string> env = f.Env();
  if (GetParam()) env.insert(env.end(), {"DOCVIEW_STATE", "XDG_STATE_HOME=" + (f.temp.path / "state").string()});
  Screen s({a.string(), b.string()}, env);
  ASSERT_TRUE(s.WaitForRow(1, "a.txt (1 of 2)"));
  s.session.Send("/alpha 5\r");
  ASSERT_TRUE(s.WaitForRow(25, "Hit 1 of 11"));
  s.session.Send(":n");
  ASSERT_TRUE(s.WaitForRow(1, "b.txt (2 of 2)"));
  s.session.Send("/beta 7\r");
  ASSERT_TRUE(s.WaitForRow(25, "Hit 1 of 11"));
  s.session.Send(":p");
  ASSERT_TRUE(s.WaitForRow(1, "a.txt (1 of 2)"));
  s.session.Send("n");
  ASSERT_TRUE(s.WaitForRow(25, " of 11"));
  EXPECT_NE(s.All().find("alpha 5"), std::string::npos) << s.All();
  s.session.Send("q");
  EXPECT_EQ(s.session.WaitExit(kPatienceMs), 0);
  EXPECT_EQ(fs::exists(f.temp.path / "state" / "docview"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(State, OwnSearchTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Kept" : "Off"); });

// Paragraphs of numbered words ("w1 w2 ..."), each long enough to fill
// several lines at any width.
std::string WordParagraphs(int paragraphs, int words) {
  std::string text = "# Words\n\n";
  int n = 0;
  for (int p = 0; p < paragraphs; ++p) {
    for (int w = 0; w < words; ++w)
      text.append(1, 'w').append(std::to_string(++n)).append(w + 1 < words ? " " : "\n\n");
  }
  return text;
}

// The first word of a row of text, "" for a blank row.
std::string FirstWord(const std::string& row) {
  const std::size_t start = row.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  return row.substr(start, row.find(' ', start) - start);
}

TEST(FilesInPty, MarkdownFillsTheWindowUpToAHundredColumnsAndItsRowsToTheEdge) {
  Files f;
  const fs::path md = f.Write("words.md", WordParagraphs(20, 120));
  Screen s({"--line", "3", md.string()}, f.Env(), 150, 30);
  ASSERT_TRUE(s.WaitForRow(30, " L:"));
  // Filled past 80 columns, to 100 at most.
  int longest = 0;
  for (int row = 2; row < 30; ++row) longest = std::max(longest, static_cast<int>(s.Row(row).size()));
  EXPECT_GT(longest, 90) << s.All();
  EXPECT_LE(longest, 100) << s.All();
  // The title and status rows have their colour to the right edge, the
  // text rows the window's.
  const platform::VtermModel::Seen title_end = s.vt.At(150, 1), title_start = s.vt.At(1, 1);
  EXPECT_EQ(title_end.bg, title_start.bg);
  EXPECT_EQ(title_end.reverse, title_start.reverse);
  EXPECT_EQ(s.vt.At(150, 30).bg, s.vt.At(1, 30).bg);
  EXPECT_EQ(s.vt.At(150, 12).bg, s.vt.At(1, 12).bg);
  // A step down scrolls whole rows.
  const std::string third = s.Row(3);
  s.session.Send("\x1b[B");
  ASSERT_TRUE(s.WaitForRow(2, FirstWord(third)));
  EXPECT_EQ(s.Row(2), third) << s.All();
  s.session.Send("q");
  EXPECT_EQ(s.session.WaitExit(kPatienceMs), 0);
}

TEST(FilesInPty, AResizeFromEightyToAHundredFiftyLaysOutAgainAtTheSameText) {
  Files f;
  const fs::path md = f.Write("words.md", WordParagraphs(30, 150));
  Screen s({"--line", "1", md.string()}, f.Env(), 80, 25);
  ASSERT_TRUE(s.WaitForRow(25, " L:"));
  s.session.Send("\x1b[6~\x1b[6~\x1b[6~");  // three pages on
  ASSERT_TRUE(s.WaitForRow(25, " L:   89"));
  // The top row's first word, and the text window's longest row: 78 at most.
  std::string top = FirstWord(s.Row(2));
  for (int row = 3; top.empty() && row < 25; ++row) top = FirstWord(s.Row(row));
  ASSERT_FALSE(top.empty()) << s.All();
  s.session.Resize(150, 40);
  s.vt.Resize(150, 40);
  ASSERT_TRUE(s.WaitForRow(40, " L:"));
  // Laid out again: rows are wider than 80 now, and the word that stood at
  // the top stands in the top row.
  const bool wide = s.WaitUntil([&s] {
    for (int row = 2; row < 40; ++row)
      if (s.Row(row).size() > 80) return true;
    return false;
  });
  ASSERT_TRUE(wide) << s.All();
  EXPECT_TRUE(s.WaitUntil([&] {
    return std::string(1, ' ').append(s.Row(2)).append(1, ' ').find(std::string(1, ' ').append(top).append(1, ' ')) !=
           std::string::npos;
  })) << "top word "
      << top << "\n"
      << s.All();
  s.session.Send("q");
  EXPECT_EQ(s.session.WaitExit(kPatienceMs), 0);
}

// A bound reader in a wide terminal keeps its 80 columns: the rest of
// every row stays blank in the terminal's default colours, its text too.
TEST(FilesInPty, ABoundReaderKeepsItsEightyColumnsInAWideTerminal) {
  Files f;
  Screen s({"--line", "1"}, f.Env(), 150, 30, kMainDocument);
  ASSERT_TRUE(s.WaitForRow(30, " L:"));
  for (int row = 1; row <= 30; ++row) {
    for (int column = 81; column <= 150; ++column) {
      const platform::VtermModel::Seen seen = s.vt.At(column, row);
      ASSERT_EQ(seen.ch, U' ') << column << "," << row << "\n" << s.All();
      ASSERT_EQ(seen.bg, -1) << column << "," << row;
    }
  }
  EXPECT_NE(s.vt.At(80, 1).bg, -1) << "the title row's colour ends at column 80";
  s.session.Send("q");
  EXPECT_EQ(s.session.WaitExit(kPatienceMs), 0);
}

// What docview says of files it cannot show, before the terminal is touched.
struct Refusal {
  const char* name;
  std::string arguments;  // relative to the test's folder
  std::string message;  // all of standard error ({} the folder)
  int exit;
};

TEST(FilesRefused, EachBadFileEndsWithOneLineAndExitCode) {
  Files f;
  f.Write("ok.txt", "fine\n");
  f.Write("zeros.bin", std::string("ELF\0\0\0binary", 12));
  ::mkfifo((f.temp.path / "fifo").c_str(), 0600);
  fs::create_directory(f.temp.path / "folder");
  const Refusal cases[] = {
      {"Missing", "ok.txt nothere.md", "docview: nothere.md: No such file or directory\n", 2},
      {"Folder", "folder", "docview: folder: is a directory\n", 2},
      {"FifoWithoutWriter", "fifo", "docview: fifo: is not a regular file (a FIFO or a device)\n", 2},
      {"Device", "/dev/zero", "docview: /dev/zero: is not a regular file (a FIFO or a device)\n", 2},
      {"Binary", "zeros.bin", "docview: zeros.bin: binary file; --text shows it as text\n", 2},
      {"WidthOutOfRange", "--width 5 ok.txt",
       "docview: --width takes a number from 20 to 255, not \"5\"\nTry 'docview --help' for the options.\n", 2},
  };
  for (const Refusal& c : cases) {
    const Ran ran = Shell("cd " + Quote(f.temp.path.string()) + " && " + f.ShellEnv() + Quote(kDocview) + " " +
                          c.arguments + " < /dev/null > /dev/null");
    EXPECT_EQ(ran.output, c.message) << c.name;
    EXPECT_EQ(ran.exit, c.exit) << c.name;
  }
  // --text shows the binary file, its NUL bytes never raw.
  const Ran text =
      Shell("cd " + Quote(f.temp.path.string()) + " && " + f.ShellEnv() + Quote(kDocview) + " --text zeros.bin");
  EXPECT_EQ(text.exit, 0) << text.output;
  EXPECT_EQ(text.output.find('\0'), std::string::npos);
  EXPECT_EQ(text.output, "ELF^@^@^@binary\n");
}

TEST(FilesRefused, NoFileWithATerminalPrintsTheUsage) {
  Files f;
  PtySession session({kDocview}, 80, 25, f.Env());
  std::string said;
  EXPECT_EQ(session.WaitExit(kPatienceMs, &said), 2);
  EXPECT_EQ(said, "Usage: docview [OPTION]... [COLOUR] FILE...\r\nTry 'docview --help' for the options.\r\n");
}

TEST(FilesRefused, WithoutDocimageItSaysSoAndLeavesTheTerminalAlone) {
  Files f;
  const fs::path md = f.Write("new.md", "# New\n\ntext\n");
  PtySession session({kDocview, md.string()}, 80, 25, f.Env("/nonexistent/docimage"));
  std::string said;
  EXPECT_EQ(session.WaitExit(kPatienceMs, &said), 1);
  EXPECT_EQ(said, "docview: " + md.string() +
                      ": cannot run /nonexistent/docimage: No such file or directory (DOCVIEW_DOCIMAGE names another "
                      "docimage)\r\n");
  EXPECT_EQ(f.CachedImages(), 0u);
}

TEST(FilesInPipe, FilesAreWrittenAsTheyAre) {
  Files f;
  const fs::path a = f.Write("a.md", "# A\n\nsome *text*\n"), b = f.Write("b.txt", "plain\n");
  const Ran ran = Shell(f.ShellEnv() + Quote(kDocview) + " " + Quote(a.string()) + " " + Quote(b.string()) + " | cat");
  EXPECT_EQ(ran.output, "# A\n\nsome *text*\nplain\n");
  EXPECT_EQ(ran.exit, 0);
}

// Unicode text in a UTF-8 terminal shows as written, a wide character over
// two cells; in the C locale the same screens send no byte of UTF-8.
TEST(FilesInPty, UnicodeTextShowsByCellsAndNeverAsUtf8InTheCLocale) {
  Files f;
  const fs::path md =
      f.Write("scripts.md", "# Scripts\n\nΚαλημέρα κόσμε\n\nПривет, мир\n\n日本語のテキスト\n\n😀 emoji\n");
  {
    Screen s({md.string()}, f.Env());  // one section: the text at once
    ASSERT_TRUE(s.WaitForRow(25, " L:"));
    const std::string all = s.All();
    for (const char* line : {"Καλημέρα κόσμε", "Привет, мир", "日本語のテキスト", "😀 emoji"})
      EXPECT_NE(all.find(line), std::string::npos) << line << " not shown:\n" << all;
    s.session.Send("q");
    EXPECT_EQ(s.session.WaitExit(kPatienceMs), 0);
  }
  std::vector<std::string> env = f.Env();
  env.push_back("LC_ALL=C");
  PtySession session({kDocview, md.string()}, 80, 25, env);
  std::string bytes;
  ASSERT_TRUE(session.ReadUntil([](const std::string& all) { return all.find(" L:") != std::string::npos; },
                                kPatienceMs, bytes));
  session.Send("q");
  EXPECT_EQ(session.WaitExit(kPatienceMs, &bytes), 0);
  EXPECT_NE(bytes.find("Scripts"), std::string::npos);
  for (unsigned char b : bytes) ASSERT_LT(b, 0x80u) << "a UTF-8 byte reached a terminal in the C locale";
}

}  // namespace
}  // namespace e2e

#include "viewer/output/send_to_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/output/bytes.h"
#include "tests/output/output_fixture.h"
#include "tests/output/temp_dir.h"
#include "toolkit/toolkit.h"

namespace {

namespace key = platform::key;
namespace scan = platform::scan;

using output_test::Hex;
using output_test::OutputFixture;
using output_test::Printable;
using output_test::ReadAll;
using output_test::TempDir;
using viewer_test::ImageBuilder;

// Every kind of line a file receives differently.
ImageBuilder MixedImage() {
  ImageBuilder image;
  image.Margin(2)
      .Line("Title \x06" "bold\x05 word")                          // 1
      .Line("-C-shown on screen only")                              // 2
      .Line("page\x0c" "feed and ~tilde")                           // 3
      .Line("[X:prog]Run it")                                       // 4
      .Line(viewer_test::ColourCellLine({{0x4F, 0xC4, 5}}))         // 5: five box-drawing cells
      .Line("\x10" "it\x11 and \x03" "under\x04")                   // 6
      .Line(viewer_test::ColourCellLine({{0x07, '-', 1}, {0x07, 'C', 1}, {0x07, '-', 1}}))  // 7
      .Line("\tlast");                                              // 8
  image.Section("One", 1).Section("Two", 5);
  return image;
}

// What each line of MixedImage becomes in the file.
const std::string kFileLines[] = {
    "  Title <bold> word\r\n",
    "",  // screen-only: no trace
    "  page feed and tilde\r\n",
    "  [X:prog]Run it\r\n",
    "  " + Hex("C4 C4 C4 C4 C4") + "\r\n",
    "  <it> and <under>\r\n",
    "  -C-\r\n",
    "          last\r\n",
};

// Both numbers count from 1 and must lie between 1 and 8, as they index the table above without a
// check. The file starts with two line ends whatever the range is, and the screen-only line adds
// nothing.
std::string Expected(int from, int to) {
  std::string bytes = "\r\n\r\n";
  for (int n = from; n <= to; ++n) bytes += kFileLines[n - 1];
  return bytes;
}

// Ends with the name. If the file exists, the caller has to queue the answer to the overwrite
// question as well.
void QueueSend(OutputFixture& out, char range, const std::string& name) {
  out.fx.Key('T').Key(static_cast<std::uint8_t>(range)).Text(name).Key(key::kEnter);
}

TEST(SendToFile, WritesEachRangeTranslated) {
  struct Case {
    char range;
    std::uint16_t first_line;
    int from, to;
  } cases[] = {
      {'W', 6, 1, 8},
      {'S', 6, 5, 8},
      {'S', 2, 1, 4},
      {'C', 3, 3, 8},  // the screen reaches past the end
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.File("out.txt");
    OutputFixture out(MixedImage());
    out.Start("\x1b");
    out.viewer().OpenAt({c.first_line, 0});
    QueueSend(out, c.range, path);
    out.fx.Run();
    EXPECT_EQ(Printable(ReadAll(path)), Printable(Expected(c.from, c.to))) << c.range << " from " << c.first_line;
    EXPECT_EQ(out.commands.sender.state.LastFileName, path);
  }
}

TEST(SendToFile, ScreenRangeIsTheLinesInTheWindow) {
  TempDir dir;
  const std::string path = dir.File("screen.txt");
  OutputFixture out(ImageBuilder().NumberedLines(100));
  out.Start();
  out.viewer().OpenAt({10, 0});
  QueueSend(out, 'C', path);
  out.fx.Run();
  std::string expected = "\r\n\r\n";
  for (int n = 10; n <= 32; ++n) expected += "Line " + std::to_string(n) + "\r\n";
  EXPECT_EQ(ReadAll(path), expected);
}

TEST(SendToFile, ExistingFileIsOnlyReplacedOnYes) {
  struct Case {
    const char* name;
    std::uint8_t answer;
    bool replaced;
  } cases[] = {
      {"Y", 'y', true}, {"Enter", key::kEnter, true}, {"N", 'N', false}, {"Esc", key::kEsc, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.File("old.txt");
    output_test::WriteAll(path, "precious\r\n");
    OutputFixture out(ImageBuilder().Line("new text"));
    out.Start();
    QueueSend(out, 'W', path);
    std::vector<std::string> asked;
    // Runs after the name has been accepted and before the x is read, while the question is on the
    // status row.
    out.fx.platform.scripted_keyboard.PushAction([&] { asked.push_back(out.Status()); });
    out.fx.Key('x').Key(c.answer);  // x is not an answer
    out.fx.Run();
    ASSERT_EQ(asked.size(), 1u) << c.name;
    EXPECT_EQ(asked[0].substr(0, 41), " File already exists, Overwrite? (Y/N) Y ") << c.name;
    // A replaced file holds just the new text; a refused one must still have its old bytes.
    EXPECT_EQ(ReadAll(path), c.replaced ? "\r\n\r\nnew text\r\n" : "precious\r\n") << c.name;
  }
}

TEST(SendToFile, EscAtThePromptsTouchesNoFile) {
  TempDir dir;
  const std::string path = dir.File("never.txt");
  OutputFixture out(ImageBuilder().Line("text"));
  out.Start();
  // Neither Esc may touch this, not even the second one, which comes after a complete name was
  // typed.
  out.commands.sender.state.LastFileName = "kept";
  out.fx.Key('T').Key(key::kEsc);                         // at the range
  out.fx.Key('T').Key('W').Text(path).Key(key::kEsc);     // at the name
  out.fx.Run();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(out.commands.sender.state.LastFileName, "kept");
}

TEST(SendToFile, CannotCreateNamesTheFile) {
  TempDir dir;
  // The directory "missing" is not created, so opening the file must fail.
  const std::string path = dir.File("missing/out.txt");
  OutputFixture out(ImageBuilder().Line("text"));
  out.Start();
  const std::string status = out.Status();
  QueueSend(out, 'W', path);
  std::vector<std::string> seen;
  out.fx.platform.scripted_keyboard.PushAction([&] { seen.push_back(out.Status()); });
  out.fx.Key(key::kEsc);
  out.fx.Run();
  ASSERT_EQ(seen.size(), 1u);
  // The message adds 31 characters to the path and the row holds 80, so this comparison needs a
  // path of at most 49 characters.
  EXPECT_EQ(seen[0].substr(0, 2 + 14 + path.size() + 15), "  Cannot create " + path + ".  Press Esc.  ");
  EXPECT_EQ(out.Status(), status);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SendToFile, WriteErrorsAreReported) {
  // A short document fails only when the buffer is written at the close;
  // a longer one fails on the way.
  for (int lines : {1, 200}) {
    ASSERT_TRUE(std::filesystem::exists("/dev/full")) << "no /dev/full";
    OutputFixture out(ImageBuilder().NumberedLines(lines));
    out.Start();
    // /dev/full is a Linux device that accepts being opened but fails writes with "no space left".
    QueueSend(out, 'W', "/dev/full");
    out.fx.Key(key::kEnter);  // it exists: overwrite
    out.fx.Run();
    // No Esc is queued, so the message is still on the row when Run returns.
    EXPECT_EQ(out.Status().substr(0, 33), "  File write error.  Press Esc.  ") << lines;
    EXPECT_TRUE(out.commands.sender.state.FileWriteFailed) << lines;
    // Cleaning up after an error must not remove a device.
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
  }
}

TEST(SendToFile, Utf8CharsetWritesGlyphsAndLf) {
  TempDir dir;
  const std::string path = dir.File("utf8.txt");
  ImageBuilder image = MixedImage();
  image.Line("caf\x82 \x15" "3 \xe1\xff.");  // e acute, section sign, sharp s, FFh
  OutputFixture out(image);
  // The margin, brackets and blanks stay as they are in this character set; only the encoding of
  // the characters and the line ends change.
  out.commands.sender.state.FileCharset = platform::TextCharset::kUtf8;
  out.Start("\x1b");
  QueueSend(out, 'W', path);
  out.fx.Run();
  std::string expected = "\n\n";
  for (const std::string& line : kFileLines) {
    // The empty entry is the screen-only line. It has no line end to cut off, and size() - 2 would
    // wrap around.
    if (line.empty()) continue;
    std::string text = line.substr(0, line.size() - 2);
    // Each C4h byte becomes U+2500, whose UTF-8 bytes are E2 94 80. No C4h is among them, so the
    // search comes to an end.
    for (std::size_t at; (at = text.find('\xC4')) != std::string::npos;) text.replace(at, 1, "\u2500");
    expected += text + "\n";
  }
  // The last line shows CP437 bytes turned into their characters, with FFh written as a blank.
  expected += "  caf\u00e9 \u00a73 \u00df .\n";
  EXPECT_EQ(ReadAll(path), expected);
}

// A recognised setting wins over the locale, whatever its case and with or without the hyphen. An
// empty or unknown one leaves the choice to the locale: "latin1" gives UTF-8 in a UTF-8 locale and
// CP437 elsewhere.
TEST(SendToFile, CharsetFollowsTheSettingThenTheLocale) {
  using platform::TextCharset;
  struct Case {
    const char* setting;
    bool utf8_locale;
    TextCharset chosen;
  } cases[] = {
      {"", true, TextCharset::kUtf8},        {"", false, TextCharset::kCp437},
      {"cp437", true, TextCharset::kCp437},  {"CP437", true, TextCharset::kCp437},
      {"utf-8", false, TextCharset::kUtf8},  {"UTF8", false, TextCharset::kUtf8},
      {"latin1", true, TextCharset::kUtf8},  {"latin1", false, TextCharset::kCp437},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::ChooseFileCharset(c.setting, c.utf8_locale), c.chosen) << c.setting << " " << c.utf8_locale;
  EXPECT_EQ(platform::TextLineEnd(TextCharset::kUtf8), "\n");
  EXPECT_EQ(platform::TextLineEnd(TextCharset::kCp437), "\r\n");
}

// Opening a FIFO for writing normally blocks until somebody opens it for reading. With no reader
// here, such an open would hang the viewer and this test, so the sender has to notice and report
// it.
TEST(SendToFile, FifoNobodyReadsIsRefusedAtOnce) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  OutputFixture out(ImageBuilder().NumberedLines(5));
  out.Start();
  const std::string status = out.Status();
  QueueSend(out, 'W', fifo);
  std::vector<std::string> seen;
  out.fx.Key('Y');  // it exists: overwrite
  out.fx.platform.scripted_keyboard.PushAction([&] { seen.push_back(out.Status()); });
  out.fx.Key(key::kEsc);
  out.fx.Run();
  ASSERT_EQ(seen.size(), 1u);
  const std::string message = "  Nothing reads from " + fifo + ".  Press Esc.  ";
  EXPECT_EQ(seen[0].substr(0, message.size()), message);
  EXPECT_EQ(out.Status(), status);
  struct stat st{};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  // The FIFO must still be there and still be a FIFO, neither removed nor replaced by a plain
  // file.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A write error part of the way leaves no partial file behind.
void ExpectWriteErrorRemovesThePartialFile(const std::string& path) {
  // The 2000 lines come to 20897 bytes with the line ends and the two at the start. That is more
  // than both limits used below, 4096 bytes and 16 KB, so the write has to fail part of the way.
  OutputFixture out(ImageBuilder().NumberedLines(2000));
  out.Start();
  QueueSend(out, 'W', path);
  out.fx.Run();
  EXPECT_EQ(out.Status().substr(0, 33), "  File write error.  Press Esc.  ");
  EXPECT_TRUE(out.commands.sender.state.FileWriteFailed);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SendToFile, WriteErrorOverTheFileSizeLimitRemovesThePartialFile) {
  TempDir dir;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default the system ends a process that writes past its file size limit. With the signal
  // ignored, the write fails with an error instead, which is what the test needs.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, since an ordinary process may raise it again up to the hard
  // limit. Both settings apply to the whole process and have to be put back for the tests that
  // follow.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ExpectWriteErrorRemovesThePartialFile(dir.File("limited.txt"));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);
}

TEST(SendToFile, WriteErrorOnAFullFileSystemRemovesThePartialFile) {
  TempDir dir;
  const std::string mounted = dir.File("small");
  std::filesystem::create_directory(mounted);
  // Mounting needs privileges that a normal test run may lack, so a failure here skips the test
  // rather than failing it.
  if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
  ExpectWriteErrorRemovesThePartialFile(mounted + "/full.txt");
  ::umount(mounted.c_str());
}

TEST(SendToFile, EscWhileWritingRemovesTheFile) {
  TempDir dir;
  const std::string path = dir.File("cancelled.txt");
  OutputFixture out(ImageBuilder().NumberedLines(50));
  out.Start();
  QueueSend(out, 'W', path);
  out.fx.Key('x').Key(key::kEsc);  // x is discarded after line 1, Esc cancels after line 2
  const std::string status = out.Status();
  out.fx.Run();
  EXPECT_FALSE(std::filesystem::exists(path));
  // The notice must be gone and the normal status row back, just as after a completed send.
  EXPECT_EQ(out.Status(), status);
}

TEST(SendToFile, ExtendedKeyWithTheEscCodeDoesNotCancel) {
  TempDir dir;
  const std::string path = dir.File("whole.txt");
  OutputFixture out(ImageBuilder().NumberedLines(50));
  out.Start();
  QueueSend(out, 'W', path);
  out.fx.Ext(scan::kAltRightBracket);  // Alt+], read after line 1
  out.fx.Run();
  const std::string written = ReadAll(path);
  EXPECT_NE(written.find("Line 2\r\n"), std::string::npos);
  EXPECT_TRUE(written.ends_with("Line 50\r\n")) << Printable(written);
}

// Cancelling removes only the plain file the sending made: not a device
// the name leads to, nor another file put in its place meanwhile.
TEST(SendToFile, EscRemovesOnlyTheFileItWrote) {
  {
    TempDir dir;
    const std::string link = dir.File("device");
    std::filesystem::create_symlink("/dev/null", link);
    OutputFixture out(ImageBuilder().NumberedLines(50));
    out.Start();
    QueueSend(out, 'W', link);
    // The Y answers the overwrite question, since the link leads to an existing device. The x and
    // the Esc are then read while writing and cancel it.
    out.fx.Key('Y').Key('x').Key(key::kEsc);  // replace "device"? yes
    out.fx.Run();
    // The cancelled send must remove neither the link nor the device behind it.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::exists("/dev/null"));
  }
  {
    TempDir dir;
    const std::string path = dir.File("moved.txt");
    OutputFixture out(ImageBuilder().NumberedLines(50));
    out.Start();
    QueueSend(out, 'W', path);
    // Swaps the file while it is being written: the sender's own file gets a new name and a
    // different one takes the old name. The Esc after it must not delete by name alone.
    out.fx.platform.scripted_keyboard.PushAction([&] {
      std::filesystem::rename(path, path + ".old");
      std::ofstream(path) << "another file";
    });
    out.fx.Key(key::kEsc);
    out.fx.Run();
    EXPECT_EQ(ReadAll(path), "another file");
  }
}

TEST(SendToFile, NoticeShowsTheNameUpperCased) {
  TempDir dir;
  const std::string path = dir.File("Mixed.txt");
  OutputFixture out(ImageBuilder().NumberedLines(5));
  out.Start();
  QueueSend(out, 'W', path);
  std::vector<std::string> seen;
  out.fx.platform.scripted_keyboard.PushAction([&] { seen.push_back(out.Status()); });
  // A harmless key behind the action gives the sender something to read, so the action runs while
  // the notice is up.
  out.fx.Key('x');
  out.fx.Run();
  ASSERT_EQ(seen.size(), 1u);
  std::string upper = path;
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const std::string notice = " . . . sending text to " + upper + " ";
  EXPECT_EQ(seen[0].substr(0, notice.size()), notice);
  // Only the notice is upper-cased. On a file system that distinguishes case, using that form to
  // open the file would create a different one.
  EXPECT_TRUE(std::filesystem::exists(path)) << "the name is used as typed";
  EXPECT_EQ(out.commands.sender.state.LastFileName, path);
}

// The name field keeps its 37 columns and scrolls: a long path is taken
// whole, and the field shows its end with the cursor after it.
TEST(SendToFile, ALongNameIsTakenWholeAndScrolls) {
  TempDir dir;
  std::string folder = dir.File("");
  for (int i = 0; i < 6; ++i) folder += "a-rather-long-folder-name-" + std::to_string(i) + "/";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "out.txt";
  ASSERT_GT(path.size(), 150u);
  OutputFixture out(MixedImage());
  out.Start();
  out.fx.Key('T').Key('W').Text(path);
  std::string typing;
  out.fx.platform.scripted_keyboard.PushAction([&] { typing = out.Status(); });
  out.fx.Key(key::kEnter);
  out.fx.Run();
  constexpr std::string_view k_label = " Filename to send to: ";
  EXPECT_EQ(typing.substr(0, k_label.size() + 37), std::string(k_label) + path.substr(path.size() - 36) + " ")
      << typing;
  EXPECT_EQ(typing.find_last_not_of(' '), k_label.size() + 35) << "nothing beyond the field: " << typing;
  EXPECT_EQ(out.commands.sender.state.LastFileName, path);
  EXPECT_EQ(ReadAll(path), Expected(1, 8));
}

TEST(SendToFile, ANameAtTheSystemsLimitRingsForMore) {
  OutputFixture out(ImageBuilder().Line("text"));
  out.Start();
  const std::string longest(static_cast<std::size_t>(output::kLongestFileName), 'n');
  out.commands.sender.state.LastFileName = longest;
  out.fx.Key('T').Key('W').Ext(scan::kEnd).Key('x').Key('y').Key(key::kEsc);
  out.fx.Run();
  EXPECT_EQ(out.fx.platform.scripted_screen.bells, 2) << "one bell for each character that does not fit";
  EXPECT_EQ(out.commands.sender.state.LastFileName, longest);
}

TEST(SendToFile, AFolderIsNotOfferedForReplacing) {
  TempDir dir;
  OutputFixture out(ImageBuilder().Line("text"));
  out.Start();
  QueueSend(out, 'W', dir.File(""));
  std::vector<std::string> seen;
  out.fx.platform.scripted_keyboard.PushAction([&] { seen.push_back(out.Status()); });
  out.fx.Key(key::kEsc);
  out.fx.Run();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].rfind("  Cannot create " + dir.File("") + ".  Press Esc.", 0), 0u) << seen[0];
}

// A name too long for the row is shortened in the messages by its path,
// never by the words around it.
TEST(SendToFile, MessagesShortenALongNameByItsPath) {
  TempDir dir;
  std::string folder = dir.File("");
  for (int i = 0; i < 4; ++i) folder += "another-long-folder-" + std::to_string(i) + "/";
  const std::string path = folder + "missing/out.txt";
  OutputFixture out(ImageBuilder().Line("text"));
  out.Start();
  QueueSend(out, 'W', path);
  std::vector<std::string> seen;
  out.fx.platform.scripted_keyboard.PushAction([&] { seen.push_back(out.Status()); });
  out.fx.Key(key::kEsc);
  out.fx.Run();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "  Cannot create .../another-long-folder-3/missing/out.txt.  Press Esc." + std::string(10, ' '))
      << seen[0];
}

// A long image damaged in one block: the file gets every sound line and a
// blank line for each damaged one, and the status row names those.
image::Document DamagedLongBook() {
  image::Document whole = ImageBuilder().NumberedLines(100'000).BuildLong();
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(whole.ImageBytes().begin(), whole.ImageBytes().end());
  (*bytes)[bytes->size() / 2] ^= 0x40;
  image::longimage::LongImage long_image;
  if (!long_image.Open(*bytes).empty()) std::abort();
  return image::Document(std::move(long_image), bytes);
}

// The lines "A-B" of "Damaged image: lines A-B were left blank".
std::pair<int, int> NamedRange(const std::string& row) {
  const std::string head = "  Damaged image: lines ";
  if (row.rfind(head, 0) != 0) return {0, 0};
  const std::size_t dash = row.find('-', head.size());
  return {std::stoi(row.substr(head.size())), std::stoi(row.substr(dash + 1))};
}

TEST(SendToFile, ADamagedImageSendsTheSoundLinesAndNamesTheBlankOnes) {
  TempDir dir;
  const std::string path = dir.File("book.txt");
  OutputFixture out(DamagedLongBook());
  out.Start();
  QueueSend(out, 'W', path);
  std::vector<std::string> seen;
  // A key while the text goes out would stop it: Esc comes with the message.
  out.fx.platform.scripted_screen.on_present = [&] {
    if (!seen.empty() || !out.Status().starts_with("  Damaged image: ")) return;
    seen.push_back(out.Status());
    out.fx.Key(key::kEsc);
  };
  out.fx.Run();
  ASSERT_EQ(seen.size(), 1u) << out.Status();
  const auto [first, last] = NamedRange(seen[0]);
  ASSERT_GT(first, 1) << seen[0];
  EXPECT_NE(seen[0].find(" were left blank.  Press Esc."), std::string::npos) << seen[0];
  std::string expected = "\r\n\r\n";
  for (int n = 1; n <= 100'000; ++n) expected += (n >= first && n <= last ? "" : "Line " + std::to_string(n)) + "\r\n";
  EXPECT_TRUE(ReadAll(path) == expected) << "the file holds the sound lines and a blank line for each other";
}

TEST(SendToFile, NameIsTheDefaultNextTime) {
  TempDir dir;
  const std::string path = dir.File("again.txt");
  OutputFixture out(ImageBuilder().Line("one"));
  out.Start();
  QueueSend(out, 'W', path);
  // The first Enter accepts the name offered from the last send, the second takes Yes as the
  // default answer to the overwrite question.
  out.fx.Key('T').Key('W').Key(key::kEnter).Key(key::kEnter);  // the same name, overwrite
  out.fx.Run();
  // One copy of the text shows that the second send replaced the file instead of appending to it.
  EXPECT_EQ(ReadAll(path), "\r\n\r\none\r\n");
}

TEST(SendToFile, NoticeComesBackOnTheNewStatusRowAfterAResize) {
  TempDir dir;
  const std::string path = dir.File("resized.txt");
  OutputFixture out(ImageBuilder().NumberedLines(5));
  out.Start();
  QueueSend(out, 'W', path);
  std::vector<std::string> seen;
  // The resize runs first and the look at the row second, so what is seen is the notice as redrawn
  // on row 30 and not the original on row 25.
  out.fx.platform.scripted_keyboard.PushAction([&] { out.fx.platform.scripted_screen.ResizeTo(30); });
  out.fx.platform.scripted_keyboard.PushAction([&] { seen.push_back(out.Status()); });
  out.fx.Key('x');
  out.fx.Run();
  ASSERT_EQ(seen.size(), 1u);
  const std::string notice = " . . . sending text to " + toolkit::UpperCase(path) + " ";
  EXPECT_EQ(seen[0].substr(0, notice.size()), notice);
  EXPECT_EQ(out.fx.StatusRow(), 30);
}

}  // namespace

// The docimage program as a user runs it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "image/image_store.h"
#include "image/long_image.h"
#include "platform/sha256.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_folder.h"

namespace docimage {
namespace {

namespace fs = std::filesystem;

// The 8-byte little-endian field at `at` of an image's bytes.
std::uint64_t Le(const std::string& bytes, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}

class DocimageCli : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.path.empty()) << "cannot make a temporary folder"; }

  std::string Path(const std::string& name) const { return (Folder() / name).string(); }

  void Write(const std::string& name, const std::string& text) const {
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before a following Run reads it. An existing file is emptied first.
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  // Gives an empty string for a file that cannot be opened. Two missing files would therefore
  // compare equal, which is why the tests first assert that the command meant to write a file
  // succeeded.
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs docimage with the arguments (already quoted); output and errors go
  // to files in the folder.
  int Run(const std::string& args) const {
    // DOCIMAGE_PROGRAM is a string literal that joins its neighbours at compile time. The
    // arguments go to the shell as they are, so they may carry a redirection of their own, as in
    // "build - < file".
    std::string command = "'" DOCIMAGE_PROGRAM "' " + args + " >'" + Path("stdout") + "' 2>'" + Path("stderr") + "'";
    int status = std::system(command.c_str());
    // -1 is no exit status a test expects, so a run that did not end normally cannot pass for a
    // success or for a refusal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The single quotes keep blanks and special characters in the temporary path from the shell. A
  // name with a single quote in it would end the quoting early.
  std::string Q(const std::string& name) const { return "'" + Path(name) + "'"; }

  // A program that passes for a docview: it carries the viewer mark, and
  // runs (as /bin/true) without a terminal.
  void FakeViewer(const std::string& name) const {
    // The copy keeps the permissions of /bin/true and so can be run. The mark is appended behind
    // the program's own bytes, which does not disturb loading it.
    fs::copy_file("/bin/true", Path(name));
    std::ofstream(Path(name), std::ios::binary | std::ios::app) << DOCVIEW_VIEWER_MARK;
  }

  std::string Err() const { return Read("stderr"); }
  std::string Out() const { return Read("stdout"); }

  const fs::path& Folder() const { return folder_.path; }

  testsupport::TempFolder folder_{"docimage_cli"};
};

// Two sections with one line of text each. CheckReportsBadAndDamagedImages relies on the section
// count being 2.
const char* kSource = "@title Test\n@compress on\n@section One\nthe first line\n@section Two\nthe second line\n";

TEST_F(DocimageCli, BuildWritesARawImage) {
  Write("doc.docsrc", kSource);
  ASSERT_EQ(Run("build " + Q("doc.docsrc") + " -o " + Q("doc.img")), 0) << Read("stderr");
  EXPECT_EQ(fs::file_size(Path("doc.img")), image::kImageSize);
  EXPECT_EQ(Run("check " + Q("doc.img")), 0);
}

TEST_F(DocimageCli, AnErrorNamesTheLineAndWritesNothing) {
  Write("bad.docsrc", "fine\n" + std::string(300, 'x') + "\n");
  Write("old.img", "previous contents");
  EXPECT_EQ(Run("build " + Q("bad.docsrc") + " -o " + Q("old.img")), 1);
  EXPECT_NE(Read("stderr").find("bad.docsrc:2:1: error: the line's plain text has 300 characters"), std::string::npos)
      << Read("stderr");
  EXPECT_EQ(Read("old.img"), "previous contents");
  EXPECT_EQ(Run("build " + Q("bad.docsrc") + " -o " + Q("new.img")), 1);
  EXPECT_FALSE(fs::exists(Path("new.img")));
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 4);  // no temporary left
}

TEST_F(DocimageCli, BindReplacesAnEarlierImageAndKeepsTheProgramRunnable) {
  Write("doc.docsrc", kSource);
  Write("other.docsrc", "another document\n");
  FakeViewer("viewer");
  const std::string bound = "FD\x7FLAW.EXE";
  ASSERT_EQ(Run("bind " + Q("other.docsrc") + " -o " + Q("first") + " --viewer " + Q("viewer")), 0) << Read("stderr");
  ASSERT_EQ(Run("build " + Q("doc.docsrc") + " -o " + Q("doc.img")), 0);
  ASSERT_EQ(Run("bind " + Q("doc.img") + " -o " + Q(bound) + " --viewer " + Q("first")), 0) << Read("stderr");
  EXPECT_EQ(fs::file_size(Path(bound)), fs::file_size(Path("viewer")) + image::kImageSize + image::kTrailerSize);
  EXPECT_NE(fs::status(Path(bound)).permissions() & fs::perms::owner_exec, fs::perms::none);
  image::LoadedImage loaded = image::LoadImageFromExecutable(Path(bound));
  ASSERT_NE(loaded.image, nullptr) << loaded.error;
  const std::string raw = Read("doc.img");
  EXPECT_EQ(std::memcmp(image::ImageBytes(*loaded.image), raw.data(), image::kImageSize), 0);
  EXPECT_EQ(std::system(("'" + Path(bound) + "'").c_str()), 0);
}

TEST_F(DocimageCli, BindTakesTheDocviewBesideItByDefault) {
  Write("doc.docsrc", kSource);
  fs::copy_file(DOCIMAGE_PROGRAM, Path("docimage"));
  FakeViewer("docview");
  std::string command = Q("docimage") + " bind " + Q("doc.docsrc") + " -o " + Q("bound");
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string bound = Read("bound");
  EXPECT_EQ(bound.substr(0, fs::file_size(Path("docview"))), Read("docview"));
  EXPECT_NE(image::LoadImageFromExecutable(Path("bound")).image, nullptr);
}

TEST_F(DocimageCli, DumpGivesTheSameSourceForRawAndBoundImages) {
  Write("doc.docsrc", kSource);
  FakeViewer("viewer");
  ASSERT_EQ(Run("build " + Q("doc.docsrc") + " -o " + Q("doc.img")), 0);
  ASSERT_EQ(Run("bind " + Q("doc.img") + " -o " + Q("doc.exe") + " --viewer " + Q("viewer")), 0);
  ASSERT_EQ(Run("dump " + Q("doc.img")), 0);
  std::string from_raw = Read("stdout");
  ASSERT_EQ(Run("dump " + Q("doc.exe")), 0);
  EXPECT_EQ(Read("stdout"), from_raw);
  // The dump is itself a source: building it again has to give the same image byte for byte, so
  // nothing the image holds may be lost or altered in the dump.
  Write("again.docsrc", from_raw);
  ASSERT_EQ(Run("build " + Q("again.docsrc") + " -o " + Q("again.img")), 0) << Read("stderr");
  EXPECT_EQ(Read("again.img"), Read("doc.img"));
}

TEST_F(DocimageCli, CheckReportsBadAndDamagedImages) {
  Write("doc.docsrc", kSource);
  FakeViewer("viewer");
  ASSERT_EQ(Run("build " + Q("doc.docsrc") + " -o " + Q("doc.img")), 0);
  ASSERT_EQ(Run("bind " + Q("doc.img") + " -o " + Q("doc.exe") + " --viewer " + Q("viewer")), 0);
  std::string image = Read("doc.img");
  image[offsetof(image::ImageHeader, SectionStartCount)] = 1;
  Write("bad.img", image);
  EXPECT_EQ(Run("check " + Q("bad.img")), 1);
  EXPECT_NE(Read("stderr").find("section start count 1 differs from section count 2"), std::string::npos);
  std::string exe = Read("doc.exe");
  exe[exe.size() - image::kTrailerSize - 5] ^= 0x20;
  Write("damaged.exe", exe);
  EXPECT_EQ(Run("check " + Q("damaged.exe")), 1);
  EXPECT_NE(Read("stderr").find("damaged image"), std::string::npos);
  EXPECT_EQ(Run("check " + Q("viewer")), 1);
  EXPECT_NE(Read("stderr").find("no document image"), std::string::npos) << Read("stderr");
  EXPECT_EQ(Run("frobnicate " + Q("doc.img")), 2);
  EXPECT_EQ(Run("check " + Q("doc.img") + " -o " + Q("x")), 2);
}

TEST_F(DocimageCli, HelpAndVersion) {
  ASSERT_EQ(Run("--help"), 0);
  EXPECT_NE(Read("stdout").find("usage: docimage build INPUT [-o IMAGE]"), std::string::npos);
  EXPECT_NE(Read("stdout").find("--encoding NAME"), std::string::npos);
  ASSERT_EQ(Run("--version"), 0);
  EXPECT_TRUE(Read("stdout").starts_with("docimage ")) << Read("stdout");
  // Without arguments the usage goes to standard error with status 2, while a request for help
  // gets it on standard output with status 0.
  EXPECT_EQ(Run(""), 2);
  EXPECT_NE(Err().find("usage:"), std::string::npos);
}

TEST_F(DocimageCli, TheOutputNameComesFromTheInput) {
  Write("guide.md", "# Guide\n\nSome text.\n");
  FakeViewer("docview");
  ASSERT_EQ(Run("build " + Q("guide.md")), 0) << Err();
  EXPECT_EQ(fs::file_size(Path("guide.img")), image::kImageSize);
  ASSERT_EQ(Run("bind " + Q("guide.md") + " --viewer " + Q("docview")), 0) << Err();
  ASSERT_NE(image::LoadImageFromExecutable(Path("guide")).image, nullptr);
  EXPECT_EQ(Read("guide.img"), std::string(reinterpret_cast<const char*>(
                                               image::ImageBytes(*image::LoadImageFromExecutable(Path("guide")).image)),
                                           image::kImageSize));
  EXPECT_EQ(Run("build - < " + Q("guide.md")), 2);  // standard input needs -o
  ASSERT_EQ(Run("build --from markdown - -o " + Q("piped.img") + " < " + Q("guide.md")), 0) << Err();
  EXPECT_EQ(Read("piped.img"), Read("guide.img"));
}

TEST_F(DocimageCli, EveryFaultIsReportedInOneRun) {
  Write("bad.docsrc", "a\\q\nfine\n@scheme x\n" + std::string(300, 'y') + "\nsee ~/x\n");
  EXPECT_EQ(Run("build " + Q("bad.docsrc") + " -o " + Q("bad.img")), 1);
  std::string name = Path("bad.docsrc");
  // Compares the whole of standard error, so the order by line, the warning after the errors and
  // the absence of any further message are checked too.
  EXPECT_EQ(Err(), name + ":1:2: error: unknown escape \\q (write \\\\ for a backslash)\n" + name +
                       ":3:9: error: a number from 0 to 255 is needed\n" + name +
                       ":4:1: error: the line's plain text has 300 characters (at most 255; --wrap fills long lines)\n" +
                       name + ":5:5: warning: ~ is a conditional page break: it never shows on screen (write \\~ to "
                       "show it)\n");
  EXPECT_FALSE(fs::exists(Path("bad.img")));
}

TEST_F(DocimageCli, EncodingsOtherThanUtf8) {
  Write("latin.docsrc", "caf\xE9\n");
  EXPECT_EQ(Run("build " + Q("latin.docsrc") + " -o " + Q("l.img")), 1);
  EXPECT_NE(Err().find("latin.docsrc:1:4: error: the text is not valid UTF-8 (for a Latin-1 or code page 437 file give "
                       "--encoding latin1 or --encoding cp437)"),
            std::string::npos)
      << Err();
  for (const char* encoding : {"latin1", "cp437"}) {
    Write("text.docsrc", encoding == std::string("latin1") ? "caf\xE9\n" : "caf\x82\n");
    ASSERT_EQ(Run("build --encoding " + std::string(encoding) + " " + Q("text.docsrc") + " -o " + Q("t.img")), 0) << Err();
    image::LoadedImage loaded = image::LoadImageFromFile(Path("t.img"));
    ASSERT_NE(loaded.image, nullptr);
    EXPECT_EQ(loaded.image->text.bytes[3], 0x82) << encoding;  // é in code page 437
  }
}

TEST_F(DocimageCli, BindsOnlyToADocview) {
  Write("doc.docsrc", kSource);
  EXPECT_EQ(Run("bind " + Q("doc.docsrc") + " -o " + Q("out") + " --viewer /bin/ls"), 1);
  EXPECT_NE(Err().find("/bin/ls is not a docview program"), std::string::npos) << Err();
  EXPECT_FALSE(fs::exists(Path("out")));
  ASSERT_EQ(Run("bind " + Q("doc.docsrc") + " -o " + Q("out") + " --viewer '" DOCVIEW_PROGRAM "'"), 0) << Err();
  EXPECT_NE(image::LoadImageFromExecutable(Path("out")).image, nullptr);
}

// A viewer with debug information binds, with a warning; a stripped one
// binds without.
TEST_F(DocimageCli, BindWarnsOfAViewerWithDebugInformation) {
  Write("doc.docsrc", kSource);
  Write("blob", std::string(5000, 'd'));
  const std::string strip = "strip --strip-all -o " + Q("stripped") + " '" DOCVIEW_PROGRAM "'";
  const std::string add = "objcopy --add-section .debug_info=" + Q("blob") + " " + Q("stripped") + " " + Q("debug");
  ASSERT_EQ(std::system(strip.c_str()), 0);
  ASSERT_EQ(std::system(add.c_str()), 0);
  struct Case {
    const char* viewer;
    bool warns;
  };
  for (Case c : {Case{"stripped", false}, Case{"debug", true}}) {
    ASSERT_EQ(Run("bind " + Q("doc.docsrc") + " -o " + Q("out") + " --viewer " + Q(c.viewer)), 0) << Err();
    EXPECT_NE(image::LoadImageFromExecutable(Path("out")).image, nullptr) << c.viewer;
    EXPECT_EQ(Err().find("carries 5 KB of debug information") != std::string::npos, c.warns) << c.viewer << ": " << Err();
  }
}

#ifndef DOCVIEW_SANITIZED  // whose docview keeps its debug information for the reports
// A reader bound to the build's own docview is as small as the package's:
// the build keeps docview's debug information beside it.
TEST_F(DocimageCli, TheBuildsDocviewBindsWithoutDebugInformation) {
  Write("doc.docsrc", kSource);
  ASSERT_EQ(Run("bind " + Q("doc.docsrc") + " -o " + Q("reader")), 0) << Err();
  EXPECT_EQ(Err(), "") << "no warning of debug information";
  EXPECT_NE(image::LoadImageFromExecutable(Path("reader")).image, nullptr);
  EXPECT_LT(fs::file_size(Path("reader")), 2u << 20);
  // A build without -g keeps a small one; RelWithDebInfo's is the bigger.
  EXPECT_TRUE(fs::is_regular_file(DOCVIEW_PROGRAM ".debug")) << "kept beside the program";
}
#endif

TEST_F(DocimageCli, NeverWritesOverWhatItReads) {
  Write("doc.docsrc", kSource);
  // A hard link gives the source a second name. Comparing paths would not show that same.docsrc is
  // the file being read; that takes the identity of the file.
  ASSERT_EQ(::link(Path("doc.docsrc").c_str(), Path("same.docsrc").c_str()), 0);
  FakeViewer("viewer");
  for (const std::string out : {"doc.docsrc", "same.docsrc"}) {
    EXPECT_EQ(Run("build " + Q("doc.docsrc") + " -o " + Q(out)), 1);
    EXPECT_NE(Err().find("which this command reads"), std::string::npos) << Err();
  }
  std::string viewer = Read("viewer");
  // bind reads the viewer as well as the document, so the viewer is protected in the same way.
  EXPECT_EQ(Run("bind " + Q("doc.docsrc") + " -o " + Q("viewer") + " --viewer " + Q("viewer")), 1);
  EXPECT_EQ(Read("viewer"), viewer);
  // Both names lead to the same contents, so this one comparison covers both attempts of the loop.
  EXPECT_EQ(Read("doc.docsrc"), kSource);
}

// An existing output is replaced only when it is something docimage makes
// (or empty); any other file is kept, and said so, unless --force is given.
TEST_F(DocimageCli, AnOutputItDidNotMakeIsKeptWithoutForce) {
  Write("README.md", "# Read me\n\nSome text.\n");
  Write("notes.md", "notes\n");
  Write("earlier.md", "an earlier edition\n");
  FakeViewer("viewer");
  ASSERT_EQ(Run("build " + Q("earlier.md") + " -o " + Q("made.img")), 0) << Err();
  ASSERT_EQ(Run("build " + Q("earlier.md") + " -o " + Q("made.long") + " --large"), 0) << Err();
  ASSERT_EQ(Run("bind " + Q("earlier.md") + " -o " + Q("made.reader") + " --viewer " + Q("viewer")), 0) << Err();
  ASSERT_EQ(Run("bind " + Q("earlier.md") + " -o " + Q("made.longreader") + " --large --viewer " + Q("viewer")), 0);
  struct Case {
    std::string output;
    std::string before;  // what the output holds: a file's text, or the file docimage made to copy
    std::string command;
    std::string refusal;  // empty: replaced
  };
  const std::string bind_readme = "bind " + Q("README.md") + " --viewer " + Q("viewer");
  const std::string build_notes = "build " + Q("notes.md") + " -o " + Q("notes");
  const std::string raw_notes = "build " + Q("notes.md") + " -o " + Q("notes.img");
  const std::vector<Case> cases = {
      {"README", "A plain README\n", bind_readme,
       "docimage: " + Path("README") + " exists and is not a reader; use -o or --force\n"},
      {"README", "\n", bind_readme, "docimage: " + Path("README") + " exists and is not a reader; use -o or --force\n"},
      {"README", "", bind_readme, ""},  // an empty file holds nothing to lose, as a shell's > makes it
      {"notes", "my notes\n", build_notes,
       "docimage: " + Path("notes") + " exists and is not a reader; use -o or --force\n"},
      {"notes.img", "old text", raw_notes,
       "docimage: " + Path("notes.img") + " exists and is not a document image; use -o or --force\n"},
      {"README", "A plain README\n", bind_readme + " --force", ""},
      {"notes.img", "old text", raw_notes + " --force", ""},
      {"README", "=made.reader", bind_readme, ""},
      {"README", "=made.longreader", bind_readme, ""},
      {"README", "=viewer", bind_readme, ""},
      {"notes.img", "=made.img", raw_notes, ""},
      {"notes.img", "=made.long", raw_notes, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " over " + c.before);
    fs::remove(Path(c.output));
    if (c.before.starts_with("=")) {
      fs::copy_file(Path(c.before.substr(1)), Path(c.output));
    } else {
      Write(c.output, c.before);
    }
    const std::string before = Read(c.output);
    const bool refused = !c.refusal.empty();
    EXPECT_EQ(Run(c.command), refused ? 1 : 0) << Err();
    if (refused) {
      EXPECT_EQ(Err(), c.refusal);
      EXPECT_TRUE(Read(c.output) == before);
    } else {
      EXPECT_TRUE(Read(c.output) != before);
      EXPECT_EQ(Run("check " + Q(c.output)), 0) << Out() << Err();
    }
  }
}

// A source is read as its name says (.docsrc, Markdown, anything else plain
// text), or as --from says whatever the name.
TEST_F(DocimageCli, TheFormatComesFromTheNameOrFrom) {
  const std::string text = "@title T\n43~beta.1 \\n\n";
  struct Case {
    std::string file;
    std::string from;
    int status;
    std::string said;  // part of the dump, or of the error
  };
  const std::vector<Case> cases = {
      {"notes.txt", "", 0, "\\@title T\n@cells"},
      {"notes", "", 0, "\\@title T\n@cells"},
      {"notes.docsrc", "--from text", 0, "\\@title T\n@cells"},
      {"notes.txt", "--from docsrc", 1, "notes.txt:2:11: error: unknown escape \\n"},
      {"notes.docsrc", "", 1, "notes.docsrc:2:11: error: unknown escape \\n"},
      {"notes.md", "", 0, "@cells @*1 t*1 i*1 t*1 l*1 e*1 \\s*1 T*1 \\s*1 4*1"},  // one paragraph
      {"notes.txt", "--from markdown", 0, "@cells @*1 t*1 i*1 t*1 l*1 e*1 \\s*1 T*1 \\s*1 4*1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.from);
    Write(c.file, text);
    EXPECT_EQ(Run("build " + Q(c.file) + " -o " + Q("out.img") + " " + c.from), c.status) << Err();
    if (c.status != 0) {
      EXPECT_NE(Err().find(c.said), std::string::npos) << Err();
      continue;
    }
    ASSERT_EQ(Run("dump " + Q("out.img")), 0) << Err();
    EXPECT_NE(Out().find(c.said), std::string::npos) << Out();
    fs::remove(Path("out.img"));
  }
  EXPECT_EQ(Run("build " + Q("notes.txt") + " --from source"), 2);
  EXPECT_NE(Err().find("--from takes docsrc, markdown or text"), std::string::npos) << Err();
}

TEST_F(DocimageCli, AReadOnlyOutputIsKeptEvenFromRoot) {
  Write("doc.docsrc", kSource);
  Write("kept.img", "old");
  // Leaves no write permission for anyone. Root could open the file for writing all the same, so
  // the refusal has to come from looking at the permissions and not from a failed open.
  fs::permissions(Path("kept.img"), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(Run("build " + Q("doc.docsrc") + " -o " + Q("kept.img")), 1);
  EXPECT_NE(Err().find("kept.img: the file is read-only"), std::string::npos) << Err();
  EXPECT_EQ(Read("kept.img"), "old");
}

TEST_F(DocimageCli, AnotherUsersFileIsNotReplacedThroughAWritableFolder) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run docimage as another user";
  Write("doc.docsrc", kSource);
  Write("roots.img", "root's");  // 0644, owned by root
  fs::permissions(Folder(), fs::perms::all);  // anybody may rename in the folder
  const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  std::string command = as_nobody + "'" DOCIMAGE_PROGRAM "' build " + Q("doc.docsrc") + " -o " + Q("roots.img") + " 2>" +
                        Q("stderr");
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  EXPECT_NE(Err().find("roots.img: the file is read-only"), std::string::npos) << Err();
  EXPECT_EQ(Read("roots.img"), "root's");
  command = as_nobody + "'" DOCIMAGE_PROGRAM "' build " + Q("doc.docsrc") + " -o " + Q("own.img") + " 2>" + Q("stderr");
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0) << Err();
  EXPECT_EQ(fs::file_size(Path("own.img")), image::kImageSize);
}

TEST_F(DocimageCli, AFifoOutputIsWrittenInPlace) {
  Write("doc.docsrc", kSource);
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  EXPECT_EQ(Run("build " + Q("doc.docsrc") + " -o " + Q("fifo")), 1);  // nobody reads it: refused, not waited for
  EXPECT_NE(Err().find("no program reads from it"), std::string::npos) << Err();
  // A reader of the test's own: the read end, and a spare write end so that
  // the reader sees no end of file before docimage has written and closed.
  const int read_end = ::open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(read_end, 0);
  const int spare_writer = ::open(Path("fifo").c_str(), O_WRONLY);
  ASSERT_GE(spare_writer, 0);
  ::fcntl(read_end, F_SETFL, ::fcntl(read_end, F_GETFL) & ~O_NONBLOCK);
  std::string copy;
  std::thread reader([&copy, read_end] {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(read_end, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      copy.append(buffer, static_cast<std::size_t>(n));
    }
  });
  EXPECT_EQ(Run("build " + Q("doc.docsrc") + " -o " + Q("fifo")), 0) << Err();
  ::close(spare_writer);
  reader.join();
  ::close(read_end);
  Write("copy", copy);
  EXPECT_EQ(Read("copy").size(), image::kImageSize);
  EXPECT_TRUE(fs::is_fifo(Path("fifo")));
}

TEST_F(DocimageCli, StandardOutputAsTheOutput) {
  Write("doc.docsrc", kSource);
  ASSERT_EQ(Run("build " + Q("doc.docsrc") + " -o /dev/stdout"), 0) << Err();
  EXPECT_EQ(Read("stdout").size(), image::kImageSize);
  std::string piped = "'" DOCIMAGE_PROGRAM "' build " + Q("doc.docsrc") + " -o /dev/stdout | wc -c > " + Q("count");
  ASSERT_EQ(std::system(piped.c_str()), 0);
  EXPECT_EQ(std::stoul(Read("count")), image::kImageSize);
}

TEST_F(DocimageCli, ALostResultIsAFailure) {
  Write("doc.docsrc", kSource);
  ASSERT_EQ(Run("build " + Q("doc.docsrc") + " -o " + Q("doc.img")), 0);
  for (const std::string command : {"check", "dump"}) {
    // Writing to /dev/full fails as on a full disk. Output is often buffered and the failure then
    // appears only at a flush, so the program has to check for it before it reports success.
    std::string line = "'" DOCIMAGE_PROGRAM "' " + command + " " + Q("doc.img") + " >/dev/full 2>" + Q("stderr");
    int status = std::system(line.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1) << command;
    EXPECT_NE(Err().find("cannot write to standard output"), std::string::npos) << Err();
  }
  EXPECT_EQ(Run("build " + Q("doc.docsrc") + " -o /dev/full"), 1);
  EXPECT_NE(Err().find("/dev/full"), std::string::npos) << Err();
}

struct BadInput {
  const char* name;
  const char* file;
  // A function and not a string, so that the large inputs are made when their test runs and not
  // when the suite is registered.
  std::function<std::string()> content;
  std::string message;  // part of what docimage says
  // Appended directly to the command, so a value has to begin with a blank, as " --classic" does.
  std::string options = "";
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class DocimageBadInput : public DocimageCli, public ::testing::WithParamInterface<BadInput> {};

TEST_P(DocimageBadInput, SaysWhyAndWritesNothing) {
  Write(GetParam().file, GetParam().content());
  EXPECT_EQ(Run("build " + Q(GetParam().file) + " -o " + Q("out.img") + GetParam().options), 1);
  const std::string said = Err();
  EXPECT_NE(said.find(GetParam().message), std::string::npos) << said.substr(0, 2000);
  EXPECT_FALSE(fs::exists(Path("out.img")));
  // A binary file read as Markdown can have faults in great number. The list has to be cut off;
  // the BinaryAsMarkdown case expects the line that counts the ones not shown.
  EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 51);
}

std::string Binary() {
  std::ifstream in("/bin/true", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DocimageBadInput,
    ::testing::Values(BadInput{"InvalidUtf8Source", "a.docsrc", [] { return std::string("fine\nab\xFF\n"); },
                               "a.docsrc:2:3: error: the text is not valid UTF-8"},
                      BadInput{"NulInSource", "a.docsrc", [] { return std::string("x\0y\n", 4); },
                               "a.docsrc:1:2: error: control character U+0000"},
                      BadInput{"BinaryFile", "a.bin", Binary, "holds NUL bytes, so it is no document source"},
                      BadInput{"BinaryAsMarkdown", "a.md", Binary, "errors and 0 warnings in all; "},
                      BadInput{"TenThousandHeadings", "h.md",
                               [] {
                                 std::string s;
                                 for (int i = 0; i < 10000; ++i) s += "# Heading " + std::to_string(i) + "\n\ntext\n";
                                 return s;
                               },
                               "error: more than 16,800 lines", " --classic"},
                      BadInput{"TextAreaFull", "full.md",
                               [] {
                                 std::string s;
                                 for (int i = 0; i < 3000; ++i)
                                   s += "Qzx" + std::to_string(i) + " jqkvw xqzj vbqk wzyq kjqz pxqv.\n\n";
                                 return s;
                               },
                               "too many even with compression", " --classic"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocimageCli, BuildToANameWithoutAnExtensionMakesAReader) {
  Write("guide.md", "# Guide\n\nRead *this* first.\n");
  ASSERT_EQ(Run("build " + Q("guide.md") + " -o " + Q("guide")), 0) << Err();
  EXPECT_EQ(Run("check " + Q("guide")), 0);
  EXPECT_NE(Out().find("the image is sound"), std::string::npos) << Out();
  EXPECT_TRUE((fs::status(Path("guide")).permissions() & fs::perms::owner_exec) != fs::perms::none);
  ASSERT_EQ(Run("build " + Q("guide.md") + " -o " + Q("guide.img")), 0) << Err();
  EXPECT_EQ(fs::file_size(Path("guide.img")), image::kImageSize) << "a name with an extension keeps the raw image";
}

TEST_F(DocimageCli, InputsOverTheLimitAreRefusedUnread) {
  { std::ofstream(Path("huge.md")); }
  // 600 MiB against a limit of 512 MiB. The size alone has to be enough for the refusal.
  fs::resize_file(Path("huge.md"), std::uintmax_t{600} << 20);  // sparse: nothing is written
  EXPECT_EQ(Run("build " + Q("huge.md") + " -o " + Q("huge.img")), 1);
  EXPECT_NE(Err().find("is larger than the limit of 512 MiB"), std::string::npos) << Err();
  EXPECT_FALSE(fs::exists(Path("huge.img")));
}

TEST_F(DocimageCli, WhatDoesNotFitTheClassicImageBecomesALongImageWithANote) {
  // 10,000,000 characters in lines of 255 are 39,215 full lines and one of 175, the 39,216 lines
  // that check reports below.
  Write("big.md", std::string(10'000'000, 'x'));  // one paragraph, cut into lines of 255
  EXPECT_EQ(Run("build " + Q("big.md") + " -o " + Q("big.img")), 0) << Err();
  EXPECT_NE(Err().find("big.md: note: the document does not fit a classic image (it has more than 16,800 lines): "
                       "it is built as a long image"),
            std::string::npos)
      << Err();
  EXPECT_EQ(Run("check " + Q("big.img")), 0);
  EXPECT_NE(Out().find("the long image is sound (39216 lines, 0 sections)"), std::string::npos) << Out();
  // With --classic there is no change to the long image, so what was a note above becomes an
  // error.
  EXPECT_EQ(Run("build " + Q("big.md") + " -o " + Q("classic.img") + " --classic"), 1);
  EXPECT_NE(Err().find("more than 16,800 lines"), std::string::npos) << Err();
}

// A long image's text over 1 MB is stored compressed unless --no-compress
// says otherwise, and under it plain; either way it dumps to the same
// source, is sound, and a damaged compressed block is found by check.
TEST_F(DocimageCli, ALongTextOverAMegabyteIsStoredCompressed) {
  std::string source = "@long\n";
  for (std::uint32_t i = 0; i < 24'000; ++i)
    source += "Line " + std::to_string(i) + " of a text over a megabyte: " + std::to_string(i * 2654435761u) + "\n";
  Write("big.docsrc", source);
  Write("small.docsrc", source.substr(0, 100'000));
  const auto packed = [this](const std::string& name) {
    const std::string bytes = Read(name);
    return Le(bytes, 104) == Le(bytes, 96);  // the text stored from the index's offset: in blocks
  };
  ASSERT_EQ(Run("build " + Q("big.docsrc") + " -o " + Q("big.img")), 0) << Err();
  ASSERT_EQ(Run("build " + Q("big.docsrc") + " -o " + Q("plain.img") + " --no-compress"), 0) << Err();
  ASSERT_EQ(Run("build " + Q("small.docsrc") + " -o " + Q("small.img")), 0) << Err();
  EXPECT_TRUE(packed("big.img"));
  EXPECT_FALSE(packed("plain.img"));
  EXPECT_FALSE(packed("small.img"));
  EXPECT_LT(Read("big.img").size() * 4, Read("plain.img").size());
  for (const char* name : {"big.img", "plain.img"}) {
    EXPECT_EQ(Run("check " + Q(name)), 0) << name << ": " << Err();
    EXPECT_NE(Out().find("the long image is sound (24000 lines, 0 sections)"), std::string::npos) << Out();
  }
  ASSERT_EQ(Run("dump " + Q("big.img")), 0);
  const std::string dumped = Out();
  ASSERT_EQ(Run("dump " + Q("plain.img")), 0);
  EXPECT_EQ(Out(), dumped);
  std::string damaged = Read("big.img");
  const std::size_t middle = Le(damaged, 104) + Le(damaged, 112) / 2;  // of the stored blocks
  // In a checked block of its own: not the settings' nor the tables'.
  ASSERT_GT(middle, image::longimage::kHeaderSize + image::longimage::kBlockSize);
  ASSERT_LT(middle + image::longimage::kBlockSize, damaged.size());
  damaged[middle] ^= 0x10;
  Write("damaged.img", damaged);
  EXPECT_EQ(Run("check " + Q("damaged.img")), 1);
  EXPECT_NE(Err().find("does not match its checksum"), std::string::npos) << Err();
}

// Over a megabyte, the build shows a bar on standard error when that is a
// terminal, and nothing of it when it is a file.
TEST_F(DocimageCli, ALargeBuildShowsItsProgressOnATerminalOnly) {
  std::string source;
  // A line has about 36 bytes, so the 40,000 lines make some 1.4 million bytes, enough for the bar
  // to appear.
  for (int i = 0; i < 40'000; ++i) source += "Line " + std::to_string(i) + " of a source of some size\n";
  Write("large.docsrc", source);
  // The image goes to a file and standard output to /dev/null, so what the terminal receives comes
  // from standard error.
  testsupport::PtySession session({"sh", "-c", "'" DOCIMAGE_PROGRAM "' build " + Q("large.docsrc") + " -o " + Q("large.img") + " >/dev/null"},
                                  80, 25);
  std::string shown;
  EXPECT_EQ(session.WaitExit(60'000, &shown), 0) << shown;
  // The carriage return puts each state of the bar over the one before. At 100% its 40 places are
  // filled; the check for 50% shows that states in between were drawn too.
  EXPECT_NE(shown.find("\rdocimage: [" + std::string(40, '#') + "] 100%"), std::string::npos) << shown;
  EXPECT_NE(shown.find("] 50%"), std::string::npos) << shown;
  ASSERT_EQ(Run("build " + Q("large.docsrc") + " -o " + Q("large.img")), 0) << Err();
  EXPECT_EQ(Err().find("docimage: ["), std::string::npos) << Err();
}

TEST_F(DocimageCli, NonRegularInputsAreRefused) {
  // /dev/zero has no end, so a program that tried to read it whole would not return.
  EXPECT_EQ(Run("build /dev/zero -o " + Q("z.img")), 1);
  EXPECT_NE(Err().find("/dev/zero"), std::string::npos) << Err();
  EXPECT_FALSE(fs::exists(Path("z.img")));
}

// A long image made from Markdown carries its line styles; check and dump
// read it as they read one without them.
TEST_F(DocimageCli, ALongImageWithLineStylesIsCheckedAndDumped) {
  Write("styled.md", "# One\n\n#### Four\n\n    int main() {}\n");
  ASSERT_EQ(Run("build " + Q("styled.md") + " -o " + Q("styled.img") + " --large"), 0) << Err();
  EXPECT_EQ(Read("styled.img")[8], 2) << "version 2";
  EXPECT_EQ(Run("check " + Q("styled.img")), 0) << Err();
  EXPECT_NE(Out().find("the long image is sound"), std::string::npos) << Out();
  EXPECT_EQ(Run("dump " + Q("styled.img")), 0) << Err();
  EXPECT_NE(Out().find("int main() {}"), std::string::npos) << Out();
}

// A Markdown file of many scripts becomes a reader whose --text gives its
// words as written; a file sent with DOCVIEW_FILE_CHARSET=cp437 is another
// matter, tested with the sending.
TEST_F(DocimageCli, AUnicodeReaderWritesItsWordsAsWritten) {
  fs::copy_file(std::string(DOCVIEW_SOURCE_DIR) + "/tests/tools/fixtures/unicode.md", Path("words.md"));
  ASSERT_EQ(Run("bind " + Q("words.md") + " -o " + Q("words") + " --viewer '" DOCVIEW_PROGRAM "'"), 0) << Err();
  EXPECT_NE(Err().find("note: it holds characters outside code page 437"), std::string::npos) << Err();
  const std::string text = "'" + Path("words") + "' --text >'" + Path("stdout") + "'";
  ASSERT_EQ(std::system(text.c_str()), 0);
  for (const char* words : {"\nGreek: Καλημέρα κόσμε\n", "\nRussian: Привет, мир\n", "\nJapanese: 日本語のテキスト\n",
                            "\nEmoji: 😀 ✔ 👍🏽\n", "\nCombining: cafe\xCC\x81 and café\n",
                            "\nArabic: مرحبا بالعالم\n", "\n│ Osaka city │ 大阪市 │\n", "# Words of many scripts\n"})
    EXPECT_NE(Out().find(words), std::string::npos) << words << "\n" << Out();
  EXPECT_EQ(Run("check " + Q("words")), 0) << Err();
  ASSERT_EQ(Run("build " + Q("words.md") + " -o " + Q("old.img") + " --cp437"), 0) << Err();
  EXPECT_EQ(Read("old.img").size(), image::kImageSize) << "a classic image, transliterated";
}

// An image whose line is not UTF-8, its checksums all sound: check and
// --verify name the line.
TEST_F(DocimageCli, CheckAndVerifyNameALineThatIsNotUtf8) {
  image::longimage::Document d;
  d.lines = {"fine", "caf\xC3", "fine too"};
  d.lineStyles = {0, 0, 0};  // a table makes it version 2, which has the character set byte
  image::longimage::BuildResult built = image::longimage::BuildLongImage(d, platform::Sha256);
  ASSERT_EQ(built.error, "");
  std::vector<std::uint8_t>& bytes = built.bytes;
  bytes[63] = image::longimage::kUtf8;  // in the header, whose own checksum is made right again
  const std::uint32_t crc = image::Crc32(bytes.data(), 252);
  for (int i = 0; i < 4; ++i) bytes[252 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  Write("bad.img", std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(Run("check " + Q("bad.img")), 1);
  EXPECT_EQ(Err(), "docimage: " + Path("bad.img") + ": damaged image: line 2 is not valid UTF-8\n");
  std::ifstream viewer(DOCVIEW_PROGRAM, std::ios::binary);
  std::vector<std::uint8_t> program((std::istreambuf_iterator<char>(viewer)), std::istreambuf_iterator<char>());
  const std::vector<std::uint8_t> reader = image::longimage::AppendLongImage(program, bytes);
  Write("bad", std::string(reader.begin(), reader.end()));
  fs::permissions(Path("bad"), fs::perms::owner_all);
  const std::string verify = "'" + Path("bad") + "' --verify 2>'" + Path("stderr") + "'";
  EXPECT_NE(std::system(verify.c_str()), 0);
  EXPECT_EQ(Err(), "docview: damaged image: line 2 is not valid UTF-8\n");
}

}  // namespace
}  // namespace docimage

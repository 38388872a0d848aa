// The places keys and the reading state in a viewer over the scripted
// platform: resume, bookmarks, going to one, citations, the notices, and
// what is written when and where.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/signal_cleanup.h"
#include "tests/support/temp_folder.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/core/digest.h"
#include "viewer/places/places.h"

namespace places {
namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
namespace scan = platform::scan;
using viewer_test::ImageBuilder;
using viewer_test::ViewerFixture;

// A file that cannot be opened reads as empty, the same as an empty file.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 200 lines "Line 1".., sections from 1, 60 and 120 named "Part one"..
ImageBuilder Book() {
  return ImageBuilder().Title("Book").NumberedLines(200).Section("Part one", 1).Section("Part two", 60)
      .Section("Part three", 120);
}

using TempFolder = testsupport::TempFolder;

// A viewer with the places module, its state in a folder of the test's.
struct Reader {
  explicit Reader(const fs::path& folder, const ImageBuilder& image = Book(), Opening opening = {})
      : fixture(image), store(folder.string()),
        places(*fixture.viewer, store, ReadEdition(fixture.viewer->document()), "/bin/book") {
    places.Install(opening);
  }
  // Keys, then the viewer runs until they are used up or it ends.
  std::optional<int> Run() { return fixture.StartAndRun(); }
  std::string StatusRow() const { return fixture.RowText(fixture.StatusRow()); }
  std::string StateFile() const { return Read(store.PathFor(places.edition().digest.Hex())); }
  std::uint16_t FirstLine() const { return fixture.viewer->window().FirstLine; }

  ViewerFixture fixture;
  StateStore store;
  Places places;
};

// Keeps a state with a last place and bookmarks for the book, as an
// earlier run would have left it.
void LeaveState(const fs::path& folder, std::uint16_t last, std::vector<std::pair<int, std::uint16_t>> marks = {}) {
  // Uses a whole reader of its own, which is gone when the function returns; what the test's next
  // reader knows of it comes from the folder.
  Reader earlier(folder);
  earlier.fixture.Key(key::kEnter);  // the section menu: the first part
  earlier.Run();
  earlier.places.GoToLine(last);
  for (auto [number, line] : marks) {
    // CurrentPlace describes where the window stands, so the window has to move to the line first.
    // Bookmark numbers run from 1 to 9 and their slots from 0 to 8.
    earlier.places.GoToLine(line);
    earlier.places.state.Reading.bookmarks[static_cast<std::size_t>(number - 1)] = earlier.places.CurrentPlace();
  }
  // The loop has left the window at the last bookmark, so it goes back before the place is saved.
  earlier.places.GoToLine(last);
  earlier.places.SaveLastPlace();
}

// The first run ends when its one key is used up, with the notice on the screen. The second run
// goes on with the same viewer, so the apostrophe is the very next key after the notice.
TEST(Places, TheLastPlaceIsOfferedOnTheFirstScreenAndApostropheGoesThere) {
  TempFolder folder;
  LeaveState(folder.path, 130);
  Reader reader(folder.path);
  reader.fixture.Key(key::kEnter);
  reader.Run();
  EXPECT_NE(reader.StatusRow().find("' returns to line 130"), std::string::npos) << reader.StatusRow();
  reader.fixture.Key('\'');
  reader.fixture.Run();
  EXPECT_EQ(reader.FirstLine(), 130);
  EXPECT_EQ(reader.StatusRow().find("returns to"), std::string::npos) << "the notice lasts one key";
  EXPECT_NE(reader.StatusRow().find("<Q>uit"), std::string::npos);
}

TEST(Places, NoNoticeWhenTheViewerOpensWhereItStopped) {
  TempFolder folder;
  LeaveState(folder.path, 1);
  Reader reader(folder.path);
  reader.fixture.Key(key::kEnter);
  reader.Run();
  EXPECT_EQ(reader.StatusRow().find("returns to"), std::string::npos) << reader.StatusRow();
}

TEST(Places, QuittingKeepsTheLastPlaceWithItsSidewaysShift) {
  TempFolder folder;
  Reader reader(folder.path);
  reader.fixture.Key(key::kEnter).Ext(scan::kPgDn).Key(key::kTab).Key('q');
  EXPECT_EQ(reader.Run(), 0);
  ReadingState kept;
  std::string why;
  ASSERT_TRUE(ParseState(reader.StateFile(), kept, why)) << why;
  ASSERT_TRUE(kept.last);
  // A page moves 22 lines, so the first one leads from 1 to 23, and Tab shifts the view by 8
  // columns. The text kept below is the whole line, not the part left visible after the shift.
  EXPECT_EQ(kept.last->line, 23);
  EXPECT_EQ(kept.last->offset, 8);
  EXPECT_EQ(kept.last->section, "Part one");
  EXPECT_EQ(kept.last->text, "Line 23");
}

TEST(Places, TheEndingSignalCopyFollowsEveryKey) {
  TempFolder folder;
  Reader reader(folder.path);
  reader.fixture.Key(key::kEnter).Ext(scan::kPgDn).Ext(scan::kPgDn);
  reader.Run();
  platform::WriteFileForEndSignal();
  platform::ForgetEndSignalFile();
  ReadingState kept;
  std::string why;
  ASSERT_TRUE(ParseState(reader.StateFile(), kept, why)) << why;
  EXPECT_EQ(kept.last->line, 45);
}

TEST(Places, TheBookmarkWindowAddsGoesAndRemovesAndWritesAtOnce) {
  TempFolder folder;
  Reader reader(folder.path);
  // Bookmark 1 at line 23, bookmark 2 at line 120 (the third part).
  reader.fixture.Key(key::kEnter).Ext(scan::kPgDn).Key('b').Key('a').Key(key::kEsc);
  reader.fixture.Ext(scan::kEnd).Key('B').Ext(scan::kIns).Key(key::kEsc);
  std::string window;
  // Esc closes the window before the run returns, so its text has to be caught while it is being
  // shown. Each later frame with the window replaces the one before, which leaves the last, with
  // both bookmarks in it.
  reader.fixture.platform.scripted_screen.on_present = [&] {
    if (reader.fixture.RowText(6).find("Bookmarks") != std::string::npos) window = reader.fixture.Describe();
  };
  reader.Run();
  // Taken off again so that the later runs, which also open the window, do not overwrite the text
  // checked below.
  reader.fixture.platform.scripted_screen.on_present = nullptr;
  EXPECT_NE(window.find("Bookmarks"), std::string::npos) << window;
  EXPECT_NE(window.find(" 1  Part one              line    23  Line 23"), std::string::npos) << window;
  EXPECT_NE(window.find(" 2  Part three            line   178  Line 178"), std::string::npos) << window;
  EXPECT_NE(window.find(" 3  -"), std::string::npos) << window;
  ReadingState kept;
  std::string why;
  // The viewer has not quit yet, so the bookmarks in the file were written when they were made.
  ASSERT_TRUE(ParseState(reader.StateFile(), kept, why)) << why;
  EXPECT_EQ(kept.bookmarks[1]->line, 178);

  // Up to bookmark 1, Enter goes there; 2 goes to the other one.
  reader.fixture.Key('b').Ext(scan::kUp).Key(key::kEnter);
  reader.fixture.Run();
  EXPECT_EQ(reader.FirstLine(), 23);
  EXPECT_EQ(reader.fixture.Describe().find("Bookmarks"), std::string::npos);
  // Without the window open, a digit goes straight to its bookmark.
  reader.fixture.Key('2');
  reader.fixture.Run();
  EXPECT_EQ(reader.FirstLine(), 178);

  // Del removes the selected one, at once on disk.
  reader.fixture.Key('b').Key('2').Ext(scan::kDel).Key(key::kEsc);
  reader.fixture.Run();
  ASSERT_TRUE(ParseState(reader.StateFile(), kept, why)) << why;
  // Slot 1 is bookmark 2. Removing it leaves bookmark 1 in its slot.
  EXPECT_FALSE(kept.bookmarks[1]);
  EXPECT_TRUE(kept.bookmarks[0]);
  reader.fixture.Key('2');
  reader.fixture.Run();
  // An empty bookmark gives a notice and leaves the window where it was.
  EXPECT_NE(reader.StatusRow().find("No bookmark 2"), std::string::npos) << reader.StatusRow();
  EXPECT_EQ(reader.FirstLine(), 178);
}

TEST(Places, TheBookmarkWindowStaysOverTheTextWhenTheScreenChangesSize) {
  TempFolder folder;
  Reader reader(folder.path);
  std::string window, status;
  platform::ScriptedKeyboard& keyboard = reader.fixture.platform.scripted_keyboard;
  reader.fixture.Key(key::kEnter).Key('b').Key('a');
  // Actions wait their turn among the keys. The bookmark is added first, then the screen grows,
  // and the second action reads the rows before Esc closes the window. With the reading in an
  // action of its own, the viewer gets to handle the new size in between.
  keyboard.PushAction([&] { reader.fixture.platform.scripted_screen.ResizeTo(50); });
  keyboard.PushAction([&] {
    window = reader.fixture.RowText(6) + "\n" + reader.fixture.RowText(7);
    // Row 50 is the bottom row after the change, so the status text there shows that the view
    // below was drawn again at the new height.
    status = reader.fixture.RowText(50);
  });
  reader.fixture.Key(key::kEsc);
  reader.Run();
  EXPECT_NE(window.find("Bookmarks"), std::string::npos) << window;
  EXPECT_NE(window.find(" 1  Part one"), std::string::npos) << window;
  EXPECT_NE(status.find("<Q>uit"), std::string::npos) << "the text view at the new height: " << status;
  EXPECT_EQ(reader.fixture.Describe().find("Bookmarks"), std::string::npos) << "Esc closed the window";
  EXPECT_EQ(reader.fixture.viewer->Shown(), viewer::ViewShown::Text);
}

// The window's columns 5..76 as glyphs, and their attributes as letters:
// n the window's colour, s the selection bar, ? anything else.
std::string WindowRow(const ViewerFixture& f, int row) {
  std::string out;
  for (int column = 5; column <= 76; ++column) platform::AppendUtf8(out, platform::Cp437ToUnicode(f.Char(column, row)));
  return out;
}
std::string WindowAttrs(const ViewerFixture& f, int row) {
  std::string out;
  for (int column = 5; column <= 76; ++column) {
    const std::uint8_t attr = f.Attr(column, row);
    out += attr == 0x1F ? 'n' : attr == 0x30 ? 's' : '?';
  }
  return out;
}

TEST(Places, TheBookmarkWindowKeepsItsFrameAndItsBarInsideIt) {
  TempFolder folder;
  LeaveState(folder.path, 1, {{1, 23}});
  Reader reader(folder.path);
  reader.fixture.Key(key::kEnter).Key('b');
  reader.Run();
  const std::string blank68(68, ' ');
  std::string rule;
  for (int i = 0; i < 68; ++i) rule += "─";
  auto inside = [](std::string text) {
    text.resize(68, ' ');
    return " │" + text + "│ ";
  };
  std::vector<std::string> expected = {" ┌" + rule + "┐ ", inside(std::string(29, ' ') + "Bookmarks")};
  expected.push_back(inside(" 1  Part one              line    23  Line 23"));
  for (int number = 2; number <= 9; ++number) expected.push_back(inside(" " + std::to_string(number) + "  -"));
  expected.push_back(inside(""));
  expected.push_back(inside("      A or Ins adds, Del removes, Enter goes there, Esc closes"));
  expected.push_back(" └" + rule + "┘ ");
  for (int row = 5; row <= 18; ++row) {
    EXPECT_EQ(WindowRow(reader.fixture, row), expected[static_cast<std::size_t>(row - 5)]) << "row " << row;
    const std::string attrs = row == 7 ? "nn" + std::string(68, 's') + "nn" : std::string(72, 'n');
    EXPECT_EQ(WindowAttrs(reader.fixture, row), attrs) << "row " << row << "\n" << reader.fixture.Describe();
  }
}

TEST(Places, ANinthBookmarkIsTheLastAndAMovedOneIsMarked) {
  TempFolder folder;
  LeaveState(folder.path, 1, {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}, {6, 60}, {7, 70}, {8, 80}, {9, 90}});
  Reader reader(folder.path);
  // Slot 8 is the ninth bookmark. The mark is set in memory after loading, so the test needs no
  // second edition to get a moved bookmark.
  reader.places.state.Reading.bookmarks[8]->moved = true;
  reader.fixture.Key(key::kEnter).Key('b').Key('a');
  reader.Run();
  // No Esc was sent, so the window is still open and can be read straight from the screen.
  const std::string window = reader.fixture.Describe();
  EXPECT_NE(window.find("All nine bookmarks are in use"), std::string::npos) << window;
  EXPECT_NE(window.find("Line 90 (moved?)"), std::string::npos) << window;
}

struct CiteCase {
  const char* name;
  bool clipboard_offered;
};
void PrintTo(const CiteCase& c, std::ostream* os) { *os << c.name; }

class CiteTest : public ::testing::TestWithParam<CiteCase> {};

TEST_P(CiteTest, ShowsTheCitationAndCopiesItWhereTheTerminalTakesIt) {
  TempFolder folder;
  Reader reader(folder.path);
  reader.fixture.platform.scripted_screen.clipboard_offered = GetParam().clipboard_offered;
  reader.fixture.Key(key::kEnter).Key(key::kEsc).Ext(scan::kDown).Key(key::kEnter).Ext(scan::kPgDn).Key('c');
  reader.Run();
  const std::string citation =
      "Book / Part two / line 82 / " + viewer::ShortDigest(viewer::DocumentDigest(reader.fixture.viewer->document()));
  EXPECT_NE(reader.StatusRow().find(citation), std::string::npos) << reader.StatusRow();
  EXPECT_EQ(reader.fixture.platform.scripted_screen.clipboard, GetParam().clipboard_offered ? citation : "");
  EXPECT_NE(reader.StatusRow().find(" L:"), std::string::npos) << "the position stays in view";
}

INSTANTIATE_TEST_SUITE_P(Cases, CiteTest, ::testing::Values(CiteCase{"Clipboard", true}, CiteCase{"NoClipboard", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Places, AStateThatCannotBeKeptIsOneNoticeAndTheViewerGoesOn) {
  TempFolder folder;
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before the reader starts. A regular file cannot hold a folder, so the state folder below it
  // cannot be made.
  std::ofstream(folder.path / "blocked") << "a file, not a folder";
  Reader reader(folder.path / "blocked" / "docview");
  reader.fixture.Key(key::kEnter);
  reader.Run();
  EXPECT_NE(reader.StatusRow().find("Reading state not kept"), std::string::npos) << reader.StatusRow();
  // Adding a bookmark, paging and quitting must all still work, with exit status 0 and the window
  // at 1 + 22 = 23.
  reader.fixture.Key('b').Key('a').Key(key::kEsc).Ext(scan::kPgDn).Key('q');
  EXPECT_EQ(reader.fixture.Run(), 0);
  EXPECT_EQ(reader.FirstLine(), 23);
  // The file in the way must be neither replaced nor written to.
  EXPECT_EQ(Read(folder.path / "blocked"), "a file, not a folder");
}

TEST(Places, ABookmarkThatCannotBeWrittenSaysSoOnceAndStaysInMemory) {
  TempFolder folder;
  // The reader has to be built while the path is still free, so that the trouble begins only with
  // the later writes and not with the loading.
  Reader reader(folder.path / "state");
  // The folder goes away after the state was read: every write fails.
  std::filesystem::remove_all(folder.path / "state");
  std::ofstream(folder.path / "state") << "now a file";
  reader.fixture.Key(key::kEnter).Ext(scan::kPgDn).Key('b').Key('a').Key(key::kEsc);
  reader.Run();
  EXPECT_NE(reader.StatusRow().find("Reading state not saved"), std::string::npos) << reader.StatusRow();
  reader.fixture.Ext(scan::kHome).Key('1');
  reader.fixture.Run();
  EXPECT_EQ(reader.FirstLine(), 23);
  EXPECT_EQ(reader.StatusRow().find("not saved"), std::string::npos) << "said once";
}

TEST(Places, APlaceNamedOnTheCommandLineOpensTheTextInsteadOfTheMenu) {
  TempFolder folder;
  Opening opening;
  opening.line = 140;
  Reader reader(folder.path, Book(), opening);
  // No keys are queued, so the text view can only come from the opening line.
  reader.Run();
  EXPECT_EQ(reader.fixture.viewer->Shown(), viewer::ViewShown::Text);
  EXPECT_EQ(reader.FirstLine(), 140);
  // The text begins on row 2, so the line asked for must stand at the very start of that row.
  EXPECT_EQ(reader.fixture.RowText(2).rfind("Line 140", 0), 0u);
}

TEST(Places, TheInformationBoxShowsTheShortDigest) {
  ViewerFixture f(ImageBuilder().NumberedLines(5).Info("About"));
  f.Key('i');
  f.StartAndRun();
  const std::string digest = viewer::ShortDigest(viewer::DocumentDigest(f.viewer->document()));
  EXPECT_TRUE(viewer::IsDigestText(digest, true)) << digest;
  EXPECT_NE(f.RowText(19).find("Digest " + digest), std::string::npos) << f.Describe();
  EXPECT_NE(f.RowText(8).find("About"), std::string::npos);
}

}  // namespace
}  // namespace places

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/core/digest.h"
#include "viewer/places/state_store.h"

namespace places {
namespace {

namespace fs = std::filesystem;
using viewer_test::ImageBuilder;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// The stream is a temporary, so the file is flushed and closed by the end of the statement and the
// next call sees it whole.
void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A fresh folder for one test, removed afterwards.
class StateStoreTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works with paths built on an
  // empty root.
  void SetUp() override { ASSERT_FALSE(root.empty()); }

  ReadingState StateWithBookmark(const Edition& edition) {
    ReadingState state;
    state.digest = edition.digest.Hex();
    state.title = edition.title;
    state.program = "/bin/viewer";
    state.bookmarks[0] = Place{7, 0, 0, "", "Line 7", false};
    return state;
  }
  std::string SaveNew(StateStore& store) {
    ReadingState state = StateWithBookmark(edition);
    return store.Save(state);
  }

  image::Document image{ImageBuilder().Title("Book").NumberedLines(40).Build()};
  Edition edition = ReadEdition(image);
  testsupport::TempFolder temp{"docview-state"};
  fs::path root = temp.path;
  std::string folder = (root / "state" / "docview").string();
};

// The store names a state by the edition's digest, which is worked out
// only when asked for: by then the document has moved into the viewer.
TEST(EditionDigest, IsTheDocumentsAfterTheDocumentMovedAndCopiesShareIt) {
  image::Document document(ImageBuilder().Title("Book").NumberedLines(40).Build());
  const std::string expected = viewer::DocumentDigest(document);
  const Edition edition = ReadEdition(document);
  const Edition copy = edition;
  const image::Document moved = std::move(document);
  EXPECT_EQ(copy.digest.Hex(), expected);
  EXPECT_TRUE(viewer::IsDigestText(expected));
  EXPECT_EQ(&edition.digest.Hex(), &copy.digest.Hex());
  EXPECT_EQ(ReadEdition(moved).digest.Hex(), expected);
}

TEST_F(StateStoreTest, MakesItsFolderAndReadsBackWhatItWrote) {
  StateStore store(folder);
  LoadedState first = store.Load(image, edition, "/bin/viewer");
  EXPECT_FALSE(first.state);
  EXPECT_EQ(first.problem, "");
  ASSERT_TRUE(store.Writable());
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  ReadingState state = StateWithBookmark(edition);
  EXPECT_EQ(store.Save(state), "");
  EXPECT_EQ(fs::status(store.PathFor(edition.digest.Hex())).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  StateStore again(folder);
  LoadedState loaded = again.Load(image, edition, "/bin/viewer");
  ASSERT_TRUE(loaded.state);
  EXPECT_EQ(*loaded.state, state);
  EXPECT_FALSE(loaded.from_other_edition);
}

struct BadEntryCase {
  const char* name;
  std::function<void(const fs::path& entry, const fs::path& root)> make;
  std::string problem;   // part of the notice
  bool set_aside;        // the bad file is kept under another name
};
void PrintTo(const BadEntryCase& c, std::ostream* os) { *os << c.name; }

// StateStoreTest is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class BadEntryTest : public StateStoreTest, public ::testing::WithParamInterface<BadEntryCase> {};

TEST_P(BadEntryTest, GivesOneNoticeAndLosesNothing) {
  fs::create_directories(folder);
  const fs::path entry = fs::path(folder) / edition.digest.Hex();
  GetParam().make(entry, root);
  const bool was_file = fs::is_regular_file(fs::symlink_status(entry));
  const std::string before = was_file ? Read(entry) : "";
  StateStore store(folder);
  LoadedState loaded = store.Load(image, edition, "/bin/viewer");
  EXPECT_FALSE(loaded.state);
  EXPECT_NE(loaded.problem.find(GetParam().problem), std::string::npos) << loaded.problem;
  EXPECT_EQ(SaveNew(store), "");
  if (GetParam().set_aside) {
    EXPECT_EQ(Read(entry.string() + ".damaged"), before);
    EXPECT_TRUE(fs::is_regular_file(entry)) << "a new state is written once the old one is set aside";
  } else {
    EXPECT_FALSE(store.Writable());
  }
  // What a link points at is never written.
  if (fs::exists(root / "elsewhere")) {
    EXPECT_EQ(Read(root / "elsewhere"), "someone else's");
  }
}

// The first three entries are plain files and can be renamed out of the way. AnotherDocuments has
// a digest of full length that differs from the name of its file. The folder, the link and the
// fifo stay where they are, and the store stops writing.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadEntryTest,
    ::testing::Values(
        BadEntryCase{"Garbage", [](const fs::path& e, const fs::path&) { Write(e, "\x01\x02garbage"); }, "damaged", true},
        BadEntryCase{"Truncated",
                     [](const fs::path& e, const fs::path&) { Write(e, std::string(kStateMagic) + "\ndigest 12"); },
                     "damaged", true},
        BadEntryCase{"AnotherDocuments",
                     [](const fs::path& e, const fs::path&) {
                       Write(e, std::string(kStateMagic) + "\ndigest " + std::string(64, 'c') + "\n");
                     },
                     "another document's", true},
        BadEntryCase{"Folder", [](const fs::path& e, const fs::path&) { fs::create_directory(e); }, "not a plain file",
                     false},
        BadEntryCase{"SymbolicLink",
                     [](const fs::path& e, const fs::path& root) {
                       Write(root / "elsewhere", "someone else's");
                       fs::create_symlink(root / "elsewhere", e);
                     },
                     "not a plain file", false},
        BadEntryCase{"Fifo", [](const fs::path& e, const fs::path&) { mkfifo(e.c_str(), 0600); }, "not a plain file",
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StateStoreTest, ASecondDamagedFileDoesNotReplaceTheFirst) {
  fs::create_directories(folder);
  const fs::path entry = fs::path(folder) / edition.digest.Hex();
  // The first name is taken, so the newly damaged file must go to ".damaged-2" and both texts must
  // be kept.
  Write(entry.string() + ".damaged", "first");
  Write(entry, "second");
  StateStore store(folder);
  EXPECT_NE(store.Load(image, edition, "/bin/viewer").problem.find(".damaged-2"), std::string::npos);
  EXPECT_EQ(Read(entry.string() + ".damaged"), "first");
  EXPECT_EQ(Read(entry.string() + ".damaged-2"), "second");
}

TEST_F(StateStoreTest, AFolderThatCannotBeMadeIsOneNoticeAndNothingWritten) {
  Write(root / "state", "a file where the folder should be");
  StateStore store(folder);
  LoadedState loaded = store.Load(image, edition, "/bin/viewer");
  EXPECT_NE(loaded.problem.find("Reading state not kept"), std::string::npos) << loaded.problem;
  EXPECT_FALSE(store.Writable());
  EXPECT_EQ(SaveNew(store), "");
  EXPECT_EQ(Read(root / "state"), "a file where the folder should be");
}

TEST_F(StateStoreTest, OffKeepsNothing) {
  StateStore store("");
  EXPECT_FALSE(store.Enabled());
  EXPECT_EQ(store.Load(image, edition, "/bin/viewer").problem, "");
  EXPECT_EQ(SaveNew(store), "");
}

TEST_F(StateStoreTest, AnEarlierEditionOfTheSameTitleIsFoundAgain) {
  StateStore writer(folder);
  writer.Load(image, edition, "/bin/viewer");
  ReadingState old = StateWithBookmark(edition);
  ASSERT_EQ(writer.Save(old), "");
  // Another document's state beside it is left alone.
  image::Document other(ImageBuilder().Title("Other").NumberedLines(5).Build());
  Edition other_edition = ReadEdition(other);
  ReadingState foreign = StateWithBookmark(other_edition);
  ASSERT_EQ(writer.Save(foreign), "");

  ImageBuilder builder;
  builder.Title("Book").Lines({"new", "new"});
  for (int i = 1; i <= 40; ++i) builder.Line("Line " + std::to_string(i));
  image::Document rebuilt(builder.Build());
  Edition rebuilt_edition = ReadEdition(rebuilt);
  StateStore store(folder);
  LoadedState loaded = store.Load(rebuilt, rebuilt_edition, "/bin/viewer");
  ASSERT_TRUE(loaded.state);
  EXPECT_TRUE(loaded.from_other_edition);
  EXPECT_EQ(loaded.state->digest, rebuilt_edition.digest.Hex());
  EXPECT_EQ(loaded.state->bookmarks[0]->line, 9) << "\"Line 7\" is now line 9";
  EXPECT_TRUE(fs::exists(store.PathFor(edition.digest.Hex()))) << "the old edition keeps its own state";
  EXPECT_EQ(store.Peek(edition.digest.Hex().substr(0, 12))->bookmarks[0]->line, 7);
}

// Two viewers of one document, each with its own store: every change of
// either is kept, whichever writes last.
TEST_F(StateStoreTest, TwoViewersKeepEachOthersChanges) {
  StateStore first(folder), second(folder);
  ReadingState mine = first.Load(image, edition, "/bin/viewer").state.value_or(ReadingState{});
  ReadingState yours = second.Load(image, edition, "/bin/viewer").state.value_or(ReadingState{});
  mine.digest = yours.digest = edition.digest.Hex();
  const Place seven{7, 0, 0, "", "Line 7", false}, nine{9, 0, 0, "", "Line 9", false};
  mine.bookmarks[0] = seven;
  ASSERT_EQ(first.Save(mine), "");
  const ReadingState written = mine;
  ASSERT_EQ(first.Save(mine, false), "");
  EXPECT_EQ(mine, written) << "its own write is no news";
  yours.bookmarks[0] = nine;
  ASSERT_EQ(second.Save(yours), "");
  EXPECT_EQ(yours.bookmarks[0], seven);
  EXPECT_EQ(yours.bookmarks[1], nine) << "the second viewer's bookmark takes the next free slot";
  ASSERT_EQ(first.Save(mine, false), "");
  EXPECT_EQ(mine.bookmarks[1], nine);
  mine.bookmarks[1].reset();
  mine.last = seven;
  ASSERT_EQ(first.Save(mine), "");
  yours.search_text = "found";
  ASSERT_EQ(second.Save(yours), "");
  StateStore third(folder);
  LoadedState loaded = third.Load(image, edition, "/bin/viewer");
  ASSERT_TRUE(loaded.state);
  EXPECT_EQ(loaded.state->bookmarks[0], seven);
  EXPECT_FALSE(loaded.state->bookmarks[1]) << "removed by the first viewer after the second had it";
  EXPECT_EQ(loaded.state->last, seven);
  EXPECT_EQ(loaded.state->search_text, "found");
}

// Temporary state files left by writers that kill -9 ended go at the next
// start; anything else stays.
struct LeftoverCase {
  const char* name;
  std::string suffix;  // after the digest
  int age_seconds;
  bool locked;  // a writer holds its state's lock
  bool removed;
};
void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.name; }

class LeftoverTest : public StateStoreTest, public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(LeftoverTest, OnlyStaleTemporariesGo) {
  const LeftoverCase& c = GetParam();
  fs::create_directories(folder);
  const std::string digest(64, 'b');
  const fs::path entry = fs::path(folder) / (digest + c.suffix);
  Write(entry, "part of a state");
  const timespec times[2] = {{time(nullptr) - c.age_seconds, 0}, {time(nullptr) - c.age_seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, entry.c_str(), times, 0), 0);
  Write(fs::path(folder) / digest, "");
  std::optional<platform::FileLock> writer;
  if (c.locked) writer.emplace((fs::path(folder) / digest).string(), false, 0);
  StateStore store(folder);
  store.Load(image, edition, "/bin/viewer");
  EXPECT_EQ(!fs::exists(entry), c.removed);
}

INSTANTIATE_TEST_SUITE_P(Cases, LeftoverTest,
                         ::testing::Values(LeftoverCase{"StaleTemporary", ".tmp123456", 61, false, true},
                                           LeftoverCase{"StaleShortNumber", ".tmp7", 3600, false, true},
                                           LeftoverCase{"StaleEnding", ".ending", 61, false, true},
                                           LeftoverCase{"Fresh", ".tmp123456", 5, false, false},
                                           LeftoverCase{"WriterAtWork", ".tmp123456", 3600, true, false},
                                           LeftoverCase{"SevenDigits", ".tmp1234567", 3600, false, false},
                                           LeftoverCase{"NotDigits", ".tmp12a", 3600, false, false},
                                           LeftoverCase{"SetAside", ".damaged", 3600, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StateFolder, FromTheEnvironment) {
  struct Case {
    const char* state;
    const char* xdg;
    const char* home;
    std::string folder;
  };
  // An absolute XDG_STATE_HOME comes first; when it is unset or relative, the folder under HOME is
  // used. "off" overrides both, and "on" gives the same folder as no setting.
  for (const Case& c : {Case{nullptr, "/x/state", "/home/u", "/x/state/docview"},
                        Case{nullptr, nullptr, "/home/u", "/home/u/.local/state/docview"},
                        Case{nullptr, "relative", "/home/u", "/home/u/.local/state/docview"},
                        Case{"off", "/x/state", "/home/u", ""}, Case{"on", "/x/state", "/home/u", "/x/state/docview"}}) {
    // A null value removes the variable, which is not the same as setting it to an empty text, and
    // clears what the case before left behind.
    auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    set("DOCVIEW_STATE", c.state);
    set("XDG_STATE_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(StateFolderFromEnvironment(), c.folder) << (c.xdg ? c.xdg : "-");
  }
}

}  // namespace
}  // namespace places

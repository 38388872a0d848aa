// The file an ending signal leaves behind, as the handler writes it: the
// content when the file is as expected, the file patched when another
// process changed it, nothing when it cannot be sure.
#include "platform/signal_cleanup.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

constexpr const char* kOurs = "format 1\nname ours\nlast 10\n";
constexpr const char* kPatch = "last 10\n";

struct EndCase {
  const char* name;
  const char* before;  // nullptr: no file when the content was worked out
  // What happens to the file after that, before the signal.
  std::function<void(const fs::path&)> meanwhile;
  std::string after;  // "" for no file
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndSignalFileTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndSignalFileTest, WritesOnlyWhatKeepsTheOthersChanges) {
  testsupport::TempFolder folder("signal-cleanup");
  const fs::path path = folder.path / "state";
  const EndCase& c = GetParam();
  if (c.before) Write(path, c.before);
  ASSERT_TRUE(WriteAtEndSignal(path.string(), kOurs, StampOf(path.c_str()), kPatch));
  if (c.meanwhile) c.meanwhile(path);
  WriteFileForEndSignal();
  ForgetEndSignalFile();
  EXPECT_EQ(fs::exists(path) ? Read(path) : "", c.after);
  EXPECT_FALSE(fs::exists(path.string() + std::string(kEndSignalSuffix))) << "no temporary left";
}

// Another writer replaces the file as the state store does: a new file
// renamed over it.
std::function<void(const fs::path&)> Replaced(const std::string& text) {
  return [text](const fs::path& path) {
    Write(path.string() + ".new", text);
    fs::rename(path.string() + ".new", path);
  };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndSignalFileTest,
    ::testing::Values(
        EndCase{"NoFileBefore", nullptr, {}, kOurs},
        EndCase{"UnchangedFile", "format 1\nname ours\nlast 3\n", {}, kOurs},
        EndCase{"ReplacedByAnotherIsPatched", "format 1\nname ours\nlast 3\n",
                Replaced("format 1\nname theirs\nlast 7\nmark 1 5\nsearch x\n"),
                "format 1\nname theirs\nmark 1 5\nsearch x\nlast 10\n"},
        EndCase{"MadeByAnotherIsPatched", nullptr, Replaced("format 1\nmark 1 5\n"), "format 1\nmark 1 5\nlast 10\n"},
        EndCase{"AnotherFormatIsLeftAlone", "format 1\nlast 3\n", Replaced("format 2\nlast 7\n"), "format 2\nlast 7\n"},
        EndCase{"ACutFileIsLeftAlone", "format 1\nlast 3\n", Replaced("format 1\nlast 7"), "format 1\nlast 7"},
        EndCase{"RemovedByAnotherStaysRemoved", "format 1\nlast 3\n", [](const fs::path& p) { fs::remove(p); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EndSignalFile, WaitsForTheLockOnlyAWhile) {
  testsupport::TempFolder folder("signal-cleanup");
  const fs::path path = folder.path / "state";
  Write(path, "format 1\nlast 3\n");
  ASSERT_TRUE(WriteAtEndSignal(path.string(), kOurs, StampOf(path.c_str()), kPatch));
  {
    // Held through another open file, as another process holds it.
    FileLock other(path.string(), false, 0);
    ASSERT_TRUE(other.Held());
    WriteFileForEndSignal();
  }
  ForgetEndSignalFile();
  EXPECT_EQ(Read(path), "format 1\nlast 3\n");
}

TEST(FileLock, IsTakenAgainOnTheFileThatReplacedTheLockedOne) {
  testsupport::TempFolder folder("signal-cleanup");
  const fs::path path = folder.path / "state";
  FileLock missing(path.string(), false, 0);
  EXPECT_EQ(missing.Error(), ENOENT);
  FileLock first(path.string(), true, 0);
  ASSERT_TRUE(first.Held());
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(FileLock(path.string(), true, 20).Error(), EWOULDBLOCK);
  Write(path.string() + ".new", "new");
  fs::rename(path.string() + ".new", path);
  FileLock second(path.string(), true, 0);
  ASSERT_TRUE(second.Held()) << "the old file's lock is no lock on the new one";
  EXPECT_EQ(StampOfOpen(second.Fd()), StampOf(path.c_str()));
}

TEST(FileLock, RefusesWhatIsNotAPlainFile) {
  testsupport::TempFolder folder("signal-cleanup");
  fs::create_directory(folder.path / "folder");
  fs::create_symlink(folder.path / "elsewhere", folder.path / "link");
  mkfifo((folder.path / "fifo").c_str(), 0600);
  for (auto [name, error] : {std::pair{"folder", EISDIR}, std::pair{"link", ELOOP}, std::pair{"fifo", EINVAL}}) {
    EXPECT_EQ(FileLock((folder.path / name).string(), true, 0).Error(), error) << name;
  }
  EXPECT_FALSE(fs::exists(folder.path / "elsewhere")) << "nothing made through the link";
}

}  // namespace
}  // namespace platform

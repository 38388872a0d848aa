/*
 * Checks the file helpers against real files, links, pipes and devices. ReplaceFile must put a
 * whole new file in place or leave the old one alone, and CreateNewFile must refuse a name that is
 * taken. The reading tests cover limits and entries that are not regular files, the writing tests
 * short and failed writes. The last two tests check how paths are joined and split.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/runner/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using runner_test::ReadAll;
using runner_test::TempFolder;

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Counting the entries of a folder is how the tests notice a temporary file left behind.
std::size_t Entries(const std::string& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// lstat describes a link itself and not its target, and the mask takes the file type off the mode.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(ReplaceFile, WritesTheWholeFileWithItsModeAndLeavesNothingElse) {
  TempFolder dir;
  std::string path = dir / "out\x7F" "name";
  Bytes large(3 * 65536 + 5);
  // i * 7 alone repeats every 256 bytes, so blocks of 65536 bytes would all be alike. The second
  // term shifts the pattern by 5 or 6 from one such block to the next, so a lost or swapped block
  // shows.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  // The order matters: the three bytes come after the large file, so a tail left over from it
  // would be seen.
  for (const Bytes& contents : {Bytes{}, large, B("abc")}) {
    ASSERT_EQ(ReplaceFile(path, contents, 0755), 0);
    // The buffer starts with a byte in it, so reading the empty file must clear what was there.
    Bytes back{'?'};
    std::string error;
    ASSERT_TRUE(ReadWholeFile(path, back, error)) << error;
    EXPECT_EQ(back, contents);
  }
  EXPECT_EQ(ModeOf(path), 0755u);
  EXPECT_EQ(ReplaceFile(dir / "missing/x", B("abc"), 0644), ENOENT);
  EXPECT_EQ(Entries(dir.path()), 1u);
}

// How many pages of the file at path are in the page cache.
std::size_t CachedPagesOf(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  fstat(fd, &st);
  const auto size = static_cast<std::size_t>(st.st_size);
  // Mapping a file does not read its pages in, so the count is not disturbed by being taken. An
  // empty file cannot be mapped and counts as 0 pages.
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return 0;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // mincore fills one byte for each page, a last partial page included, hence the rounding up.
  // Only the lowest bit of each byte tells whether the page is in memory.
  std::vector<unsigned char> resident((size + page - 1) / page);
  mincore(map, size, resident.data());
  munmap(map, size);
  return static_cast<std::size_t>(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; }));
}

TEST(ReplaceFile, LeavesTheFileCachedOrNotAsAsked) {
  TempFolder dir;
  struct statfs fs_info {};
  ASSERT_EQ(statfs(dir.path().c_str(), &fs_info), 0);
  if (fs_info.f_type == TMPFS_MAGIC || fs_info.f_type == RAMFS_MAGIC) GTEST_SKIP() << "a file in memory has no disk to be read back from";
  // 4 MiB is 1024 pages of 4 KiB. The limits below are loose, more than half kept and less than a
  // quarter of that after dropping, because the kernel has its own say in what stays cached.
  const Bytes contents(4 << 20, 0x5A);
  const std::string path = dir / "reader";
  ASSERT_EQ(ReplaceFile(path, contents, 0700), 0);
  const std::size_t kept = CachedPagesOf(path);
  ASSERT_EQ(ReplaceFile(path, contents, 0700, CachedPages::Drop), 0);
  const std::size_t dropped = CachedPagesOf(path);
  EXPECT_GT(kept, 512u);
  EXPECT_LT(dropped, kept / 4) << "kept " << kept << " pages, then " << dropped;
  Bytes back;
  std::string error;
  // The contents must still be right when they have to come back from the disk.
  ASSERT_TRUE(ReadWholeFile(path, back, error)) << error;
  EXPECT_EQ(back, contents);
}

TEST(ReplaceFile, ReplacesALinkAtTheTargetInsteadOfWritingThroughIt) {
  TempFolder dir;
  std::string victim = dir.File("victim", "precious");
  ASSERT_EQ(symlink(victim.c_str(), (dir / "out").c_str()), 0);
  ASSERT_EQ(ReplaceFile(dir / "out", B("new"), 0644), 0);
  EXPECT_EQ(ReadAll(victim), "precious");
  EXPECT_EQ(ReadAll(dir / "out"), "new");
  EXPECT_FALSE(fs::is_symlink(dir / "out"));
}

TEST(ReplaceFile, AFailedRenameKeepsWhatWasThereAndLeavesNoTemporary) {
  TempFolder dir;
  std::string kept = dir.Folder("out") + "/kept";
  dir.File("out/kept", "old");
  // A file cannot be renamed over a folder. The folder and its contents must stay, and the count
  // below shows that the new file's temporary was removed.
  EXPECT_EQ(ReplaceFile(dir / "out", B("new"), 0644), EISDIR);
  EXPECT_EQ(ReadAll(kept), "old");
  EXPECT_EQ(Entries(dir.path()), 1u);
}

// Every way a planted entry could be opened instead of a new file.
TEST(CreateNewFile, OpensNothingThatIsAlreadyThere) {
  TempFolder dir;
  std::string victim = dir.File("victim", "precious");
  ASSERT_EQ(symlink(victim.c_str(), (dir / "link").c_str()), 0);
  // This link points at a name that does not exist. Opening it for creation without insisting on a
  // new file would create the target, which the last check rules out.
  ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  dir.File("file", "kept");
  for (const char* name : {"link", "dangling", "file"}) {
    // Clearing errno first keeps a value left by an earlier call from passing for this one's.
    errno = 0;
    EXPECT_EQ(CreateNewFile(dir / name), -1) << name;
    EXPECT_EQ(errno, EEXIST) << name;
  }
  EXPECT_EQ(ReadAll(victim), "precious");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(CreateNewFile, IsPrivateWhateverTheUmask) {
  TempFolder dir;
  // With no umask bits set, the system takes nothing off the mode asked for, so 0600 must come
  // from CreateNewFile itself. The old mask is put back before the assertion, which could leave
  // the test early.
  mode_t old = umask(0);
  int fd = CreateNewFile(dir / "new");
  umask(old);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(ModeOf(dir / "new"), 0600u);
}

struct ReadCase {
  const char* name;
  std::function<std::string(const TempFolder&)> make;  // the path to read
  std::size_t limit;
  std::string error;  // after the path; empty when the read works
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadWholeFileTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadWholeFileTest, ReadsRegularFilesUpToTheLimit) {
  TempFolder dir;
  std::string path = GetParam().make(dir);
  Bytes bytes;
  std::string error;
  bool read = ReadWholeFile(path, bytes, error, GetParam().limit);
  if (GetParam().error.empty()) {
    EXPECT_TRUE(read) << error;
    EXPECT_EQ(bytes, B(ReadAll(path)));
  } else {
    EXPECT_FALSE(read);
    // The message must begin with the path exactly as it was passed in.
    EXPECT_EQ(error, path + GetParam().error);
  }
}

// Five bytes pass a limit of five and six do not, so the limit itself is allowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadWholeFileTest,
    testing::Values(
        ReadCase{"AtTheLimit", [](const TempFolder& d) { return d.File("f", "12345"); }, 5, ""},
        ReadCase{"Empty", [](const TempFolder& d) { return d.File("f", ""); }, 5, ""},
        ReadCase{"OverTheLimit", [](const TempFolder& d) { return d.File("f", "123456"); }, 5,
                 " is larger than the limit of 5 bytes"},
        ReadCase{"Folder", [](const TempFolder& d) { return d.Folder("f"); }, kWholeFileLimit,
                 " is not a regular file"},
        ReadCase{"FifoWithoutWriter",
                 [](const TempFolder& d) {
                   // A plain open for reading would wait here for a writer that never comes, so
                   // the refusal must come without blocking.
                   mkfifo((d / "f").c_str(), 0600);
                   return d / "f";
                 },
                 kWholeFileLimit, " is not a regular file"},
        ReadCase{"EndlessDevice", [](const TempFolder&) { return std::string("/dev/zero"); }, kWholeFileLimit,
                 " is not a regular file"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(ReadAll, StopsAnEndlessStreamAtTheLimit) {
  int fd = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  Bytes bytes;
  errno = 0;
  // The name is qualified because the using-declaration above brings in the test helper ReadAll,
  // which hides the function under test.
  EXPECT_FALSE(platform::ReadAll(fd, bytes, 100000));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_LE(bytes.size(), 100000u);
  close(fd);
}

TEST(WriteAll, GoesOnAfterShortWritesToAPipe) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // 1 MiB is more than a pipe holds by default, so the writer must wait for room. The reader
  // therefore needs its own thread, or neither side would go on.
  std::string sent(1 << 20, 'x');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('a' + i % 26);
  std::string received;
  std::thread reader([&] {
    char block[1000];  // smaller than a pipe's buffer: the writer sees short writes
    ssize_t n;
    while ((n = read(ends[0], block, sizeof block)) > 0) received.append(block, static_cast<std::size_t>(n));
  });
  EXPECT_TRUE(WriteAll(ends[1], sent));
  // Closing the writing end gives the reader its end of file; joining first would wait forever.
  close(ends[1]);
  reader.join();
  close(ends[0]);
  EXPECT_EQ(received, sent);
}

TEST(WriteAll, SaysWhyAndHowMuchAtAWriteError) {
  int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // 99 is no possible result for three bytes, so the 0 below must have been stored by WriteAll.
  std::size_t written = 99;
  errno = 0;
  EXPECT_FALSE(WriteAll(fd, "abc", 3, &written));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(written, 0u);
  close(fd);
}

TEST(Join, PutsOneSlashBetween) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  };
  // A slash already there is not doubled, and an empty folder adds none, which would turn a
  // relative name into an absolute one.
  for (const Case& c : {Case{"a", "b", "a/b"}, Case{"a/", "b", "a/b"}, Case{"/", "b", "/b"}, Case{"", "b", "b"}})
    EXPECT_EQ(Join(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

TEST(FolderOf, NamesTheFolderThatHoldsAPath) {
  struct Case {
    const char* path;
    const char* folder;
  };
  // A path directly under the root keeps the slash as its folder, and a bare name belongs to the
  // current folder.
  for (const Case& c : {Case{"a/b", "a"}, Case{"/b", "/"}, Case{"b", "."}, Case{"/x/y/z", "/x/y"}})
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
}

}  // namespace
}  // namespace platform

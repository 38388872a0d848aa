#include "viewer/runner/swap_executor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/scripted.h"
#include "tests/runner/temp_folder.h"
#include "viewer/runner/swapping_runner.h"
#include "viewer/runner/swap_hooks.h"

namespace runner {
namespace {

using runner_test::Environment;
using runner_test::ReadAll;
using runner_test::TempFolder;

// A file whose read-back or positioning can be made to fail.
class FaultyFile : public platform::File {
 public:
  // The fault is held by reference, so a test can create the file in working order and break it
  // later, even in the middle of a run. The referenced int must outlive the file.
  FaultyFile(std::unique_ptr<platform::File> real, const int& fault) : real_(std::move(real)), fault_(fault) {}
  enum Fault { kNone, kShortRead, kReadError, kSeekFails, kWriteShort };
  // A failing seek still moves the real file, so only its answer tells.
  bool SeekToStart() override {
    const bool moved = real_->SeekToStart();
    return fault_ != kSeekFails && moved;
  }
  std::int64_t Write(std::span<const std::uint8_t> bytes) override {
    // Half the bytes really reach the file and the short count is returned: for 4000 bytes, at
    // most 2000.
    if (fault_ == kWriteShort) return real_->Write(bytes.first(bytes.size() / 2));
    return real_->Write(bytes);
  }
  std::int64_t Read(std::span<std::uint8_t> bytes) override {
    if (fault_ == kReadError) return -1;
    // Asks for one byte less than wanted, so 4000 becomes 3999. The span must not be empty, or the
    // subtraction would wrap around.
    if (fault_ == kShortRead) return real_->Read(bytes.first(bytes.size() - 1));
    return real_->Read(bytes);
  }
  bool Commit() override { return real_->Commit(); }

 private:
  std::unique_ptr<platform::File> real_;
  const int& fault_;
};

class TestFiles : public platform::FileSystem {
 public:
  std::int64_t FreeBytes(const std::string& path) override {
    // Tests whether a value is present, not what it is, so a 0 or -1 set by a test is returned
    // unchanged.
    return free_bytes ? *free_bytes : platform::FileSystem::FreeBytes(path);
  }
  std::unique_ptr<platform::File> CreatePrivate(const std::string& path) override {
    std::unique_ptr<platform::File> real = platform::FileSystem::CreatePrivate(path);
    // A failed creation must stay null for the caller to see; a wrapper around null would look
    // like an open file.
    if (!real) return nullptr;
    return std::make_unique<FaultyFile>(std::move(real), fault);
  }
  std::optional<std::int64_t> free_bytes;
  int fault = FaultyFile::kNone;
};

class FakeChildren : public platform::ChildProcesses {
 public:
  int Run(const std::string& path, std::string_view params) override {
    runs.push_back(path + " " + std::string(params));
    // Runs after the call is recorded and before the status is read, so it acts at the time the
    // child would be running and may still change the status.
    if (during) during();
    return status;
  }
  std::function<void()> during;
  std::vector<std::string> runs;
  int status = 0;
};

// The screen's cells as the swapped state.
SwapImage ScreenImage(platform::Screen& screen) {
  // Both functions keep a reference to the screen, which therefore has to outlive the image and
  // any executor holding it.
  return SwapImage{
      [&screen] {
        std::vector<std::uint8_t> bytes;
        // Cell i goes to bytes 2i (character) and 2i+1 (attribute). The restore function relies on
        // the same layout.
        for (int i = 0; i < screen.CellCount(); ++i) {
          bytes.push_back(screen.Linear(i).ch);
          bytes.push_back(screen.Linear(i).attr);
        }
        return bytes;
      },
      [&screen](std::span<const std::uint8_t> bytes) {
        // Checked before any cell is written, so bytes of the wrong length leave the screen as it
        // was. An 80 by 25 screen needs exactly 4000.
        if (bytes.size() != static_cast<std::size_t>(screen.CellCount()) * 2) return false;
        for (int i = 0; i < screen.CellCount(); ++i)
          screen.Linear(i) = platform::Cell{bytes[2 * static_cast<std::size_t>(i)], bytes[2 * static_cast<std::size_t>(i) + 1]};
        return true;
      }};
}

class SwapExecutorTest : public ::testing::Test {
 protected:
  SwapExecutorTest() {
    // Two distinct cells, one of them in the far corner, keep the saved state from being uniform.
    platform.scripted_screen.At(5, 3) = platform::Cell{'Q', 0x1E};
    platform.scripted_screen.At(80, 25) = platform::Cell{'Z', 0x4F};
  }
  std::int32_t StateBytes() const { return 80 * 25 * 2; }

  TempFolder folder;
  std::string swap_file = folder / "qnswap1.$$$";
  platform::ScriptedPlatform platform;
  TestFiles files;
  FakeChildren children;
  // Declared after the objects it is built from: members are constructed in this order and
  // destroyed in reverse.
  SwapExecutor executor{platform, files, children, ScreenImage(platform.scripted_screen)};
};

TEST_F(SwapExecutorTest, FullCycleCreatesAPrivateFileAndRemovesIt) {
  ASSERT_TRUE(executor.PrepareSwapSpace(swap_file));
  EXPECT_EQ(executor.state.SwapByteCount, StateBytes());
  struct stat during {};
  children.during = [&] { ASSERT_EQ(stat(swap_file.c_str(), &during), 0); };
  EXPECT_EQ(executor.RunSwappedOut("PROG", "args"), 0);
  EXPECT_EQ(during.st_mode & 0777, 0600u);
  EXPECT_EQ(during.st_size, StateBytes());
  EXPECT_EQ(children.runs, std::vector<std::string>{"PROG args"});
  EXPECT_TRUE(files.Exists(swap_file));  // still reserved until released
  executor.ReleaseSwapSpace();
  EXPECT_FALSE(files.Exists(swap_file));
  EXPECT_FALSE(executor.state.SwapFileActive);
}

TEST_F(SwapExecutorTest, TheChildsStatusComesBack) {
  children.status = 11;
  ASSERT_TRUE(executor.PrepareSwapSpace(swap_file));
  EXPECT_EQ(executor.RunSwappedOut("PROG", ""), 11);
}

TEST_F(SwapExecutorTest, StateIsPutBackFromTheFile) {
  std::string before = platform::DescribeScreen(platform.scripted_screen);
  // The cell changes after the state was saved, so only a restore from the file can bring the 'Q'
  // back.
  children.during = [&] { platform.scripted_screen.At(5, 3) = platform::Cell{'x', 0x07}; };
  ASSERT_TRUE(executor.PrepareSwapSpace(swap_file));
  EXPECT_EQ(executor.RunSwappedOut("PROG", ""), 0);
  EXPECT_EQ(platform::DescribeScreen(platform.scripted_screen), before);
}

TEST_F(SwapExecutorTest, PreparedExecutorRefusesToPrepareAgain) {
  ASSERT_TRUE(executor.PrepareSwapSpace(swap_file));
  EXPECT_FALSE(executor.PrepareSwapSpace(folder / "other"));
  // The refused call must leave the first reservation intact and must not create the second file.
  EXPECT_EQ(executor.state.SwapFilePath, swap_file);
  EXPECT_FALSE(files.Exists(folder / "other"));
}

TEST_F(SwapExecutorTest, FreeSpaceMustBeStrictlyMoreThanTheState) {
  // With 4000 bytes of state, 4000 free is refused and 4001 is enough. A refusal leaves the
  // executor unprepared, which is why the same one can be tried again.
  files.free_bytes = StateBytes();
  EXPECT_FALSE(executor.PrepareSwapSpace(swap_file));
  EXPECT_FALSE(files.Exists(swap_file));
  files.free_bytes = -1;
  EXPECT_FALSE(executor.PrepareSwapSpace(swap_file));
  files.free_bytes = StateBytes() + 1;
  EXPECT_TRUE(executor.PrepareSwapSpace(swap_file));
}

TEST_F(SwapExecutorTest, NoFileNoNameOrNothingToSwapPreparesNothing) {
  EXPECT_FALSE(executor.PrepareSwapSpace(""));
  EXPECT_FALSE(executor.PrepareSwapSpace(folder / "no_such_folder/qnswap1.$$$"));
  folder.File("qnswap1.$$$", "someone else's");
  EXPECT_FALSE(executor.PrepareSwapSpace(swap_file));  // an existing file is never opened
  EXPECT_EQ(ReadAll(swap_file), "someone else's");
  // An empty save result means there is nothing to swap. The restore function can be null because
  // no child runs and nothing is read back.
  SwapExecutor empty{platform, files, children, SwapImage{[] { return std::vector<std::uint8_t>{}; }, nullptr}};
  EXPECT_FALSE(empty.PrepareSwapSpace(folder / "qnswap2.$$$"));
  EXPECT_EQ(empty.RunSwappedOut("PROG", ""), kSwapNotDone);
  EXPECT_TRUE(children.runs.empty());
}

TEST_F(SwapExecutorTest, FailingToWriteOutRunsNothingAndKeepsTheSpace) {
  for (int fault : {FaultyFile::kWriteShort, FaultyFile::kSeekFails}) {
    files.fault = FaultyFile::kNone;
    ASSERT_TRUE(executor.PrepareSwapSpace(swap_file));
    // Switched on only after the space is reserved, so the fault strikes the write-out and not the
    // preparation.
    files.fault = fault;
    EXPECT_EQ(executor.RunSwappedOut("PROG", ""), kSwapNotDone) << fault;
    EXPECT_TRUE(executor.state.SwapFileActive);
    // A failed write-out leaves the space reserved. Without this release the next round's
    // PrepareSwapSpace would be refused.
    executor.ReleaseSwapSpace();
    EXPECT_FALSE(files.Exists(swap_file));
  }
  EXPECT_TRUE(children.runs.empty());
}

TEST_F(SwapExecutorTest, StateThatCannotBeReadBackEndsTheProgram) {
  struct Case { int fault; std::function<void()> during; int code; };
  // The last case opens the file for reading and writing, which avoids truncating it. Its length
  // stays the same and only the first two bytes differ, so a length check alone would not notice.
  const std::vector<Case> cases = {
      {FaultyFile::kShortRead, nullptr, kExitSwapFileLost},
      {FaultyFile::kReadError, nullptr, kExitSwapFileLost},
      {FaultyFile::kSeekFails, nullptr, kExitSwapFileLost},
      // the file's content changed while the child ran
      {FaultyFile::kNone, [&] { std::ofstream(swap_file, std::ios::in | std::ios::out | std::ios::binary) << "XX"; }, kExitSwapFileLost},
  };
  for (const Case& c : cases) {
    // If an earlier round failed and left the file, PrepareSwapSpace would refuse the existing
    // name and hide the result of this round.
    std::filesystem::remove(swap_file);
    files.fault = FaultyFile::kNone;
    ASSERT_TRUE(executor.PrepareSwapSpace(swap_file));
    // The fault begins while the child runs, after the state was written successfully. Set
    // earlier, a failing seek would stop the write-out and no child would start.
    children.during = [&] {
      files.fault = c.fault;
      if (c.during) c.during();
    };
    try {
      executor.RunSwappedOut("PROG", "");
      // The scripted platform throws instead of ending the process, so getting here means
      // RunSwappedOut returned.
      ADD_FAILURE() << "the program went on";
    } catch (const platform::ScriptedExit& exit) {
      EXPECT_EQ(exit.code, c.code);
    }
    EXPECT_FALSE(executor.state.SwapFileActive);
    EXPECT_FALSE(files.Exists(swap_file)) << "a swap file that failed is left behind";
  }
}

TEST_F(SwapExecutorTest, StateThatCannotBeTakenBackEndsWith255) {
  // The ten saved bytes are written and read back without trouble, but the restore function
  // rejects them. That gives a different exit code from a lost swap file.
  SwapExecutor refusing{platform, files, children,
                        SwapImage{[] { return std::vector<std::uint8_t>(10, 1); }, [](std::span<const std::uint8_t>) { return false; }}};
  ASSERT_TRUE(refusing.PrepareSwapSpace(swap_file));
  try {
    refusing.RunSwappedOut("PROG", "");
    ADD_FAILURE() << "the program went on";
  } catch (const platform::ScriptedExit& exit) {
    EXPECT_EQ(exit.code, kExitMemoryLost);
  }
  EXPECT_FALSE(files.Exists(swap_file));
}

TEST_F(SwapExecutorTest, AnOrderlyEndReleasesTheSwapFile) {
  bool earlier_handler_ran = false;
  platform::ScriptedPlatform other;
  // Set before the executor is built, because the executor has to keep a handler that is already
  // there and still run it.
  other.before_exit = [&] { earlier_handler_ran = true; };
  SwapExecutor chained{other, files, children, ScreenImage(other.scripted_screen)};
  ASSERT_TRUE(chained.PrepareSwapSpace(swap_file));
  EXPECT_THROW(other.Exit(0), platform::ScriptedExit);
  EXPECT_FALSE(files.Exists(swap_file));
  EXPECT_TRUE(earlier_handler_ran);
}

// The executor behind the runner's hooks, with real programs.
class SwappedRunTest : public ::testing::Test {
 protected:
  SwappedRunTest() {
    env.Set("TMPDIR", swap_dir);
    // The test folder comes first so that its programs are found, and the rest of PATH stays
    // because the script needs stat.
    env.Set("PATH", folder.path() + ":" + std::getenv("PATH"));
    BindSwapHooks(runner, executor);
    // The program lists the swap folder with each file's permission bits.
    folder.File("lister", "#!/bin/sh\ncd '" + swap_dir + "' && for f in *; do [ -e \"$f\" ] && stat -c '%a %n' \"$f\"; done > '" +
                              out + "'\n", 0755);
  }

  TempFolder folder;
  std::string swap_dir = folder.Folder("swap");
  // Lies outside the swap folder, so the script does not list its own output. With no swap file
  // the listing is empty, because the -e test drops the unmatched pattern.
  std::string out = folder / "out.txt";
  Environment env;
  platform::ScriptedPlatform platform;
  TestFiles files;
  platform::PosixChildProcesses children{platform};
  SwapExecutor executor{platform, files, children, ScreenImage(platform.scripted_screen)};
  SwappingRunner runner{files, children};
};

TEST_F(SwappedRunTest, SwapFileExistsOnlyWhileTheProgramRuns) {
  runner.RunProgram("LISTER", "", false);
  EXPECT_EQ(runner.RunStatus(), 0);
  EXPECT_EQ(ReadAll(out), "600 qnswap1.$$$\n");
  EXPECT_TRUE(std::filesystem::is_empty(swap_dir));
  // Getting digit 1 again shows that the first run released its file and that the executor can be
  // prepared once more.
  runner.RunProgram("LISTER", "", false);
  EXPECT_EQ(ReadAll(out), "600 qnswap1.$$$\n");
  EXPECT_TRUE(std::filesystem::is_empty(swap_dir));
}

TEST_F(SwappedRunTest, FreeSpaceEqualToTheStateMeansAnOrdinaryRun) {
  files.free_bytes = 80 * 25 * 2;
  runner.RunProgram("LISTER", "", false);
  EXPECT_EQ(runner.RunStatus(), 0);
  // Status 0 with an empty listing shows that the program ran, but without a swap file beside it.
  EXPECT_EQ(ReadAll(out), "");
  EXPECT_FALSE(executor.state.SwapFileActive);
}

TEST_F(SwappedRunTest, AProgramThatCannotStartStillReleasesTheFile) {
  // A full name is found even without execute permission, so the failure comes at the start of the
  // program, once the swap file has been reserved.
  folder.File("noexec", "#!/bin/sh\n", 0644);
  runner.RunProgram(folder / "noexec", "", false);
  EXPECT_EQ(runner.RunStatus(), 5);
  EXPECT_TRUE(std::filesystem::is_empty(swap_dir));
}

TEST_F(SwappedRunTest, DigitsInUseAreSkipped) {
  for (char digit = '1'; digit <= '8'; ++digit) folder.File(std::string("swap/qnswap") + digit + ".$$$", "");
  runner.RunProgram("LISTER", "", false);
  std::string listing = ReadAll(out);
  // Looks for one line because the listing also holds the eight files made above.
  EXPECT_NE(listing.find("600 qnswap9.$$$\n"), std::string::npos) << listing;
  EXPECT_FALSE(files.Exists(swap_dir + "/qnswap9.$$$"));
}

}  // namespace
}  // namespace runner

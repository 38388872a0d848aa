/*
 * Tests how the runner finds the file for a program name, runs it and keeps its status, using real
 * scripts in temporary folders. The search takes the name as given, then the PATH folders, and
 * only then repeats with the endings ".com" and ".exe". Scripts write their own name and arguments
 * to one output file, which shows which candidate really ran. Other tests cover the choice of swap
 * file name and the prepare, run and release hooks, including the ordinary run used when no swap
 * space is available.
 */
#include "viewer/runner/swapping_runner.h"

#include <gtest/gtest.h>

#include "platform/scripted.h"
#include "tests/runner/temp_folder.h"

namespace runner {
namespace {

using runner_test::Environment;
using runner_test::ReadAll;
using runner_test::TempFolder;

// Changes only the letters a to z; digits, slashes and bytes outside ASCII pass through unchanged.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

class RunProgramTest : public ::testing::Test {
 protected:
  RunProgramTest() {
    // Only the two test folders are on PATH, so no installed program can match. The scripts still
    // start because their first line names /bin/sh in full.
    env.Set("PATH", bin_a + ":" + bin_b);
    env.Set("TMPDIR", swap_dir);
    env.ChangeFolder(work);
  }

  // Declared before env and so destroyed after it: the old current folder is back in place before
  // this tree is removed.
  TempFolder folder;
  std::string work = folder.Folder("work");
  std::string bin_a = folder.Folder("bin_a");
  std::string bin_b = folder.Folder("bin_b");
  std::string swap_dir = folder.Folder("swap");
  std::string out = folder / "out.txt";
  Environment env;
  platform::ScriptedPlatform platform;
  platform::FileSystem files;
  platform::PosixChildProcesses children{platform};
  SwappingRunner runner{files, children};

  // Runs a name as the document gives it: upper-cased.
  int Run(const std::string& name, const std::string& params = "") {
    // The last argument, true, asks for a run without swapping.
    runner.RunProgram(Upper(name), params, true);
    return runner.RunStatus();
  }
  std::string Ran() { return ReadAll(out); }
};

TEST_F(RunProgramTest, FindsTheProgramWhereverTheSearchLooks) {
  struct Case {
    std::string make;  // folder/name of the script made for this case
    std::string name;  // the name in the document
  };
  const std::vector<Case> cases = {
      {"work/hello", folder / "work/hello"},  // a full name as given
      {"work/given", "given"},                // as given, relative to the current folder
      {"work/sub/deep", "sub/deep"},
      {"bin_a/tool", "tool"},                 // along PATH
      {"bin_b/later", "later"},               // the second PATH folder
      {"bin_b/cmd.com", "cmd"},               // ".com" for a name without a dot
      {"bin_a/app.exe", "app"},               // ".exe" after ".com"
      {"work/here.com", "here"},
      {"bin_a/Mixed.Sh", "mixed.sh"},         // names compare without regard to case
  };
  for (const Case& c : cases) {
    // Writing a script does not create its parent folder, so the nested one is made first.
    if (c.make.find("/sub/") != std::string::npos) folder.Folder("work/sub");
    folder.Script(c.make, out);
    EXPECT_EQ(Run(c.name), 0) << c.name;
    EXPECT_EQ(Ran(), "ran " + c.make + "\n") << c.name;
    // Removes the output so that a case which runs nothing cannot pass on the text of the one
    // before.
    std::remove(out.c_str());
  }
}

TEST_F(RunProgramTest, SearchOrderPrefersEarlierPlacesAndEndings) {
  folder.Script("bin_b/first", out);
  folder.Script("bin_a/first.com", out);
  EXPECT_EQ(Run("first"), 0);
  EXPECT_EQ(Ran(), "ran bin_b/first\n");  // the bare name along the whole PATH before any ending

  // The ending counts for more than the folder: ".com" is tried along the whole PATH before
  // ".exe", so bin_b/second.com wins although bin_a comes first.
  folder.Script("bin_a/second.exe", out);
  folder.Script("bin_b/second.com", out);
  EXPECT_EQ(Run("second"), 0);
  EXPECT_EQ(Ran(), "ran bin_b/second.com\n");

  folder.Script("bin_b/third", out);
  folder.Script("work/third", out);  // the current folder comes before PATH
  EXPECT_EQ(Run("third"), 0);
  EXPECT_EQ(Ran(), "ran work/third\n");
  // A match in the current folder comes back as a relative name, in the spelling it has on disk.
  EXPECT_EQ(*runner.FindProgram("THIRD"), "third");
}

TEST_F(RunProgramTest, ExactSpellingWinsOverOtherCases) {
  folder.Script("bin_a/TOOL", out);
  folder.Script("bin_a/tool", out);
  folder.Script("bin_a/Tool", out);
  EXPECT_EQ(*runner.FindProgram("TOOL"), bin_a + "/TOOL");
  EXPECT_EQ(*runner.FindProgram("tool"), bin_a + "/tool");
  // No file is spelled "tOOL", so byte order decides: capitals sort before small letters, giving
  // TOOL, Tool, tool.
  EXPECT_EQ(*runner.FindProgram("tOOL"), bin_a + "/TOOL");  // then the lowest spelling
}

TEST_F(RunProgramTest, ANameWithADotGetsNoEnding) {
  folder.Script("bin_a/data.v1.com", out);
  // The dot in the name rules out the endings, so data.v1.com is not considered and the status is
  // 2.
  EXPECT_EQ(Run("data.v1"), 2);
  EXPECT_FALSE(runner.FindProgram("DATA.V1"));
}

TEST_F(RunProgramTest, AlongPathOnlyExecutableFilesCount) {
  // Without an execute bit the file in the first folder is passed over and the search goes on to
  // bin_b.
  folder.Script("bin_a/tool", out, 0644);
  folder.Script("bin_b/tool", out);
  EXPECT_EQ(*runner.FindProgram("TOOL"), bin_b + "/tool");
}

TEST_F(RunProgramTest, TheNameAsGivenIsFoundWhateverItsPermissions) {
  folder.Script("work/noexec", out, 0644);
  EXPECT_EQ(*runner.FindProgram("NOEXEC"), "noexec");
  // The file is found but cannot be started, which gives 5 instead of the 2 for a name not found.
  // Nothing is written to the output.
  EXPECT_EQ(Run("noexec"), 5);
  EXPECT_EQ(Ran(), "");
}

TEST_F(RunProgramTest, FailuresLeaveTheirStatus) {
  // The length is given because the content holds a zero byte, which would otherwise end the
  // string early. The file may be executed but has no format the system can run.
  folder.File("work/garbage", std::string("\x7f\x01garbage\x00\x01", 11), 0755);
  struct Case { std::string name; int status; };
  for (const Case& c : {Case{"", 2}, Case{"nosuch", 2}, Case{"nosuch.com", 2}, Case{"garbage", 11}})
    EXPECT_EQ(Run(c.name), c.status) << c.name;
  EXPECT_EQ(platform.scripted_screen.suspends, 1);  // only the garbage file was started
}

TEST_F(RunProgramTest, SwapFileNameTakesTheFirstFreeDigit) {
  for (char digit = '1'; digit <= '8'; ++digit)
    folder.File(std::string("swap/qnswap") + digit + ".$$$", "");
  EXPECT_EQ(runner.ChooseSwapFileName(), swap_dir + "/qnswap9.$$$");
  folder.File("swap/qnswap9.$$$", "");
  EXPECT_EQ(runner.ChooseSwapFileName(), swap_dir + "/qnswap9.$$$");  // 9 whether or not it exists
}

TEST_F(RunProgramTest, SwapDigitKeepsWhatItReached) {
  folder.File("swap/qnswap1.$$$", "");
  EXPECT_EQ(runner.ChooseSwapFileName(), swap_dir + "/qnswap2.$$$");
  // Freeing digit 1 does not bring it back: the runner goes on from the digit it reached, here 2.
  std::remove((swap_dir + "/qnswap1.$$$").c_str());
  EXPECT_EQ(runner.ChooseSwapFileName(), swap_dir + "/qnswap2.$$$");
}

TEST_F(RunProgramTest, SwapDirectoryIsTmpWithoutTmpdir) {
  // The fixture has already set TMPDIR through env, so the value from before the test is
  // remembered and still put back.
  unsetenv("TMPDIR");
  EXPECT_EQ(runner.ChooseSwapFileName().substr(0, 5), "/tmp/");
}

TEST_F(RunProgramTest, SwappedRunGoesThroughTheHooksInOrder) {
  folder.Script("bin_a/tool", out);
  std::vector<std::string> calls;
  runner.state.SwapPrepareHook = [&](const std::string& name) { calls.push_back("prepare " + name); return true; };
  runner.state.SwapRunHook = [&](const std::string& path, const std::string& params) {
    calls.push_back("run " + path + " " + params);
    // The script itself would end with 0, so a status of 42 can only come from the hook.
    return 42;
  };
  runner.state.SwapReleaseHook = [&] { calls.push_back("release"); };
  runner.RunProgram("TOOL", "a b", false);
  EXPECT_EQ(runner.RunStatus(), 42);
  // The run hook gets the path that the search found, not the name "TOOL", and the release comes
  // after the run.
  EXPECT_EQ(calls, (std::vector<std::string>{"prepare " + swap_dir + "/qnswap1.$$$", "run " + bin_a + "/tool a b", "release"}));

  calls.clear();
  runner.RunProgram("TOOL", "", true);  // no swapping wanted: the ordinary run
  EXPECT_EQ(runner.RunStatus(), 0);
  EXPECT_TRUE(calls.empty());
}

TEST_F(RunProgramTest, WithoutSwapSpaceTheProgramRunsOrdinarily) {
  folder.Script("bin_a/tool", out);
  int runs = 0;
  // A refusal to prepare must lead to the ordinary run: the run hook stays unused and the script
  // receives its argument "x".
  runner.state.SwapPrepareHook = [](const std::string&) { return false; };
  runner.state.SwapRunHook = [&](const std::string&, const std::string&) { ++runs; return 0; };
  runner.RunProgram("TOOL", "x", false);
  EXPECT_EQ(runner.RunStatus(), 0);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(Ran(), "ran bin_a/tool\nx\n");
}

}  // namespace
}  // namespace runner

/*
 * Starts real child programs from a temporary folder and checks what reaches them and what comes
 * back. Parameter splitting and the errno to status table are checked alone first; the fixture
 * then runs scripts that write what they received to out.txt, which is read once Run returns. The
 * terminal is scripted, so handing it over shows as suspend and resume counts.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/scripted.h"
#include "tests/runner/temp_folder.h"

namespace platform {
namespace {

using runner_test::ReadAll;
using runner_test::TempFolder;

// No args at all differs from one empty arg: blanks alone give {}, while a quoted empty string
// still counts as a parameter.
struct SplitCase {
  const char* text;
  std::vector<std::string> args;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.text; }

class SplitParametersTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitParametersTest, SplitsAtBlanksKeepingQuotedStretches) {
  EXPECT_EQ(SplitParameters(GetParam().text), GetParam().args);
}

// Quotes group text without ending a word, so pre"mid dle"post stays one parameter, and an
// unclosed quote runs to the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitParametersTest,
    ::testing::Values(SplitCase{"", {}}, SplitCase{"   ", {}}, SplitCase{"a", {"a"}},
                      SplitCase{" a  b\tc ", {"a", "b", "c"}},
                      SplitCase{"\"two words\" x", {"two words", "x"}},
                      SplitCase{"pre\"mid dle\"post", {"premid dlepost"}},
                      SplitCase{"\"\" x", {"", "x"}},
                      SplitCase{"\"open to the end", {"open to the end"}},
                      SplitCase{"$HOME;`id`|>x *", {"$HOME;`id`|>x", "*"}}));

TEST(DosStatusFromErrnoTest, MapsExecFailures) {
  struct Case { int error, status; };
  for (Case c : {Case{ENOENT, 2}, Case{ENOTDIR, 3}, Case{ENAMETOOLONG, 3}, Case{EACCES, 5}, Case{EPERM, 5},
                 Case{ENOMEM, 8}, Case{E2BIG, 8}, Case{EAGAIN, 8}, Case{ENOEXEC, 11}})
    EXPECT_EQ(DosStatusFromErrno(c.error), c.status) << "errno " << c.error;
}

class ChildRunTest : public ::testing::Test {
 protected:
  // Order matters: children binds to platform and out is built from folder, so both must be
  // declared earlier.
  TempFolder folder;
  ScriptedPlatform platform;
  PosixChildProcesses children{platform};
  std::string out = folder / "out.txt";
};

TEST_F(ChildRunTest, RunsTheProgramItselfWithLiteralArguments) {
  std::string script = folder.Script("args.sh", out);
  // "$HOME;rm" holds no blank and stays one argument; a shell would have expanded it and split the
  // command there.
  std::string params = "plain \"two words\" $HOME;rm `x` | > *";
  EXPECT_EQ(children.Run(script, params), 0);
  EXPECT_EQ(ReadAll(out), "ran args.sh\nplain\ntwo words\n$HOME;rm\n`x`\n|\n>\n*\n");
}

TEST_F(ChildRunTest, HandsTheTerminalOverForTheRunOnly) {
  std::string script = folder.Script("args.sh", out);
  EXPECT_EQ(children.Run(script, ""), 0);
  EXPECT_EQ(platform.scripted_screen.suspends, 1);
  EXPECT_EQ(platform.scripted_screen.resumes, 1);
  EXPECT_FALSE(platform.scripted_screen.suspended);
}

TEST_F(ChildRunTest, ACallerThatHandedTheTerminalBackTakesItBackItself) {
  std::string script = folder.Script("args.sh", out);
  // The caller's own Suspend is the one counted below; Run must add neither a second suspend nor a
  // resume.
  platform.Suspend();
  EXPECT_EQ(children.Run(script, ""), 0);
  EXPECT_EQ(ReadAll(out), "ran args.sh\n");
  EXPECT_TRUE(platform.HandedBack());
  EXPECT_EQ(platform.scripted_screen.suspends, 1);
  EXPECT_EQ(platform.scripted_screen.resumes, 0);
}

TEST_F(ChildRunTest, ParameterTextIsCutToTheCommandTail) {
  std::string script = folder.Script("args.sh", out);
  std::string long_word(200, 'w');
  EXPECT_EQ(children.Run(script, long_word), 0);
  EXPECT_EQ(ReadAll(out), "ran args.sh\n" + std::string(kCommandTailLimit, 'w') + "\n");
}

TEST_F(ChildRunTest, TheChildsOwnExitCodeCountsAsRun) {
  // Run reports whether the program could be started, so exit code 3 still gives 0.
  std::string script = folder.File("fails.sh", "#!/bin/sh\nexit 3\n", 0755);
  EXPECT_EQ(children.Run(script, ""), 0);
}

TEST_F(ChildRunTest, TheChildHasDefaultSignalHandlingAndTheParentItsOwnBack) {
  // The child kills itself with SIGINT; it only dies if SIGINT is not ignored.
  std::string script = folder.File("int.sh", "#!/bin/sh\nkill -INT $$\necho survived > '" + out + "'\n", 0755);
  struct sigaction before {};
  // A null new action reads the current handler without changing it.
  sigaction(SIGINT, nullptr, &before);
  EXPECT_EQ(children.Run(script, ""), 0);
  EXPECT_EQ(ReadAll(out), "");
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(ChildRunTest, FailuresGiveDosStatus) {
  std::string plain = folder.File("plain.sh", "#!/bin/sh\ntrue\n", 0644);
  std::string garbage = folder.File("garbage", std::string("\x01\x02\x03garbage\xff\xfe", 12), 0755);
  struct Case { std::string path; int status; };
  // A path below a regular file gives ENOTDIR, hence 3; a file without execute permission and a
  // folder both give EACCES, hence 5.
  for (const Case& c : {Case{folder / "missing", 2}, Case{plain + "/below", 3}, Case{plain, 5},
                        Case{folder.path(), 5}, Case{garbage, 11}}) {
    EXPECT_EQ(children.Run(c.path, ""), c.status) << c.path;
  }
  // A failed start must also give the terminal back.
  EXPECT_EQ(platform.scripted_screen.suspends, platform.scripted_screen.resumes);
}

}  // namespace
}  // namespace platform

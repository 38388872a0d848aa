/*
 * Checks that InterpreterRunner hands a viewer's name to the command interpreter as one whole
 * argument. The viewers and interpreters are small shell scripts that write files into a temporary
 * folder, and the tests read those files after Run. The folder is also the current directory,
 * which is how a bare name or a relative marker ends up there. Directory and COMSPEC belong to the
 * whole process, so RunnerFolder restores both.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "launcher/launcher.h"
#include "launcher/program_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace launcher;

// Runs a test body with the current directory set to a fresh folder and
// COMSPEC as given, putting both back afterwards.
struct RunnerFolder {
  explicit RunnerFolder(const char* comspec) {
    // mkdtemp writes the final name over the X characters, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "runner-XXXXXX").string();
    path = mkdtemp(pattern.data());
    old_cwd = fs::current_path();
    fs::current_path(path);
    if (const char* old = std::getenv("COMSPEC")) old_comspec = old;
    if (comspec) setenv("COMSPEC", comspec, 1);
    else unsetenv("COMSPEC");
  }
  ~RunnerFolder() {
    // The process leaves the folder before it is removed, and the error_code form keeps remove_all
    // from throwing out of the destructor.
    fs::current_path(old_cwd);
    if (old_comspec) setenv("COMSPEC", old_comspec->c_str(), 1);
    else unsetenv("COMSPEC");
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  void Script(const std::string& name, const std::string& body) {
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is made executable and run.
    std::ofstream(path + "/" + name) << "#!/bin/sh\n" << body;
    chmod((path + "/" + name).c_str(), 0755);
  }
  std::string Read(const std::string& name) {
    std::ifstream in(path + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string path;
  fs::path old_cwd;
  std::optional<std::string> old_comspec;
};

// With sh -c, the arguments after the script text become $0 and $1, so element 4 reaches the
// script as data and is not parsed as shell code.
TEST(Interpreter, CommandIsAnArgumentNeverPartOfTheScript) {
  std::vector<std::string> shell = InterpreterArguments(nullptr, "a b;c");
  ASSERT_EQ(shell.size(), 5u);
  EXPECT_EQ(shell[0], "/bin/sh");
  EXPECT_EQ(shell[1], "-c");
  EXPECT_EQ(shell[2].find("a b;c"), std::string::npos);
  EXPECT_EQ(shell[4], "a b;c");
  EXPECT_EQ(InterpreterArguments("", "x")[0], "/bin/sh");
  EXPECT_EQ(InterpreterArguments("/opt/dos/command.com", "FD\x7F" "LAW.EXE"),
            (std::vector<std::string>{"/opt/dos/command.com", "/C", "FD\x7F" "LAW.EXE"}));
}

TEST(Interpreter, RunsTheViewerByItsNameWithTheByte7F) {
  RunnerFolder folder(nullptr);
  folder.Script(kFoundlawViewer, "echo ran > marker\n");
  InterpreterRunner runner;
  EXPECT_TRUE(runner.Run(kFoundlawViewer));
  EXPECT_EQ(folder.Read("marker"), "ran\n");
}

TEST(Interpreter, NamesWithShellCharactersStayNames) {
  RunnerFolder folder(nullptr);
  InterpreterRunner runner;
  // Run gives true because the interpreter itself ran. A spliced echo would have left its marker
  // in the current directory.
  EXPECT_TRUE(runner.Run("x; echo spliced > marker"));
  EXPECT_TRUE(runner.Run("$(echo spliced > marker)"));
  EXPECT_FALSE(fs::exists(folder.path + "/marker"));
}

TEST(Interpreter, MissingViewerOrOneWithoutTheByte7FRunsNothing) {
  RunnerFolder folder(nullptr);
  folder.Script("FDLAW.EXE", "echo wrong > marker\n");  // the name without 7Fh
  InterpreterRunner runner;
  EXPECT_TRUE(runner.Run(kFoundlawViewer));  // the interpreter ran and reported it
  EXPECT_FALSE(fs::exists(folder.path + "/marker"));
}

TEST(Interpreter, ComspecGetsSlashCAndTheCommand) {
  RunnerFolder folder(nullptr);
  folder.Script("interpreter", "for a in \"$@\"; do echo \"[$a]\"; done > args\n");
  // The path is known only once the folder exists. The destructor still restores the earlier
  // COMSPEC, which was saved before this.
  setenv("COMSPEC", (folder.path + "/interpreter").c_str(), 1);
  InterpreterRunner runner;
  EXPECT_TRUE(runner.Run(kAmendiaViewer));
  EXPECT_EQ(folder.Read("args"), "[/C]\n[" + kAmendiaViewer + "]\n");
}

}  // namespace

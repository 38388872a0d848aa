// The package's launcher in a pseudo-terminal, with a terminal emulator
// reading what it sends: the menu, a viewer started from it and left with Q,
// the menu back on the same item; and a viewer file that is missing.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>
#include <string>

#include "launcher/launcher.h"
#include "tests/support/pty_session.h"

namespace {

namespace fs = std::filesystem;
constexpr auto kPatience = std::chrono::seconds(60);

// A launcher running on an 80 by 25 terminal, with the emulator's screen in vt. Tests send keys
// and then wait for a condition on vt; a wait is what feeds new output to the emulator, so a check
// made straight after Send would still see the old screen.
class LauncherInPty {
 public:
  explicit LauncherInPty(const std::string& folder, const std::string& program = "./launcher")
      : pty_({.argv = {program}, .columns = 80, .rows = 25, .env = {"COMSPEC", "LAUNCHER_SETTINGS"}, .folder = folder}),
        vt(pty_.vt) {
    // A constructor cannot use the ASSERT macros, which return from the function, so the failure
    // is recorded and the test goes on to fail at its first wait.
    if (!pty_.session.Started()) ADD_FAILURE() << pty_.session.failure();
    pty_.after_feed = [this] {
      if (!vt.alt_screen) left_alt_screen = true;
    };
  }

  // Feeds the emulator until the condition holds; false on timeout.
  bool WaitUntil(const std::function<bool()>& condition) { return pty_.PumpUntil(condition, kPatience); }

  // A failed ASSERT returns from Send only, not from the test that called it; the test is marked
  // as failed and carries on.
  void Send(std::string_view bytes) { ASSERT_TRUE(pty_.Send(bytes)); }

  // The exit code once the launcher has ended; -1 on timeout.
  int WaitForExit() {
    std::optional<int> status = pty_.WaitEnd(kPatience, 50, 0);
    if (!status) return -1;
    // Death by a signal is reported the way a shell does it, as 128 plus the signal number, so an
    // abort (signal 6) gives 134 and cannot be taken for a normal end with code 0.
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
  }

  // The menu is showing with this item highlighted (white on light grey).
  bool MenuWithHighlight(int row, const std::string& text) {
    if (!vt.alt_screen || vt.RowText(row).find(text) == std::string::npos) return false;
    // The label is centred in the 32 columns from column 23: "Foundlaw" has 8 characters and
    // starts at 23 + 24 / 2 = 35.
    int column = 23 + (32 - static_cast<int>(text.size())) / 2;
    // The background is read at the label's first cell, and its second letter must stand in the
    // next one, which ties the colour to the label's position. Finding the text somewhere in the
    // row would not be enough.
    return vt.At(column, row).bg == 7 && vt.At(column + 1, row).ch == static_cast<char32_t>(text[1]);
  }

  // Searches row by row, so text that runs over the end of a row is not found.
  bool ScreenHas(const std::string& text) {
    for (int row = 1; row <= 25; ++row)
      if (vt.RowText(row).find(text) != std::string::npos) return true;
    return false;
  }

  std::string Dump() {
    std::string out;
    for (int row = 1; row <= 25; ++row) out += vt.RowText(row) + "\n";
    return out;
  }

  testsupport::PtyTerminal pty_;
  platform::VtermModel& vt;
  bool left_alt_screen = false;
};

const std::string kPackage = LAUNCHER_PACKAGE_DIR;

// Binary mode keeps the bytes as they are, for exact comparison. A file that cannot be opened
// gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LauncherInATerminal, FoundlawOpensAndQBringsTheMenuBack) {
  ASSERT_TRUE(fs::exists(kPackage + "/" + launcher::kFoundlawViewer)) << "the package has no Foundlaw viewer";
  LauncherInPty launcher(kPackage);
  ASSERT_TRUE(launcher.WaitUntil([&] { return launcher.MenuWithHighlight(11, "Foundlaw"); })) << launcher.Dump();
  launcher.Send("\r");
  // The viewer's own text has to arrive before the next check, or the menu could still be on the
  // screen simply because the viewer had not drawn yet.
  ASSERT_TRUE(launcher.WaitUntil([&] { return launcher.ScreenHas("handbook of docview"); })) << launcher.Dump();
  EXPECT_FALSE(launcher.ScreenHas("F1 - Info")) << "the menu is gone while the viewer runs";
  launcher.Send("q");
  ASSERT_TRUE(launcher.WaitUntil([&] { return launcher.MenuWithHighlight(11, "Foundlaw"); })) << launcher.Dump();
  launcher.Send("\x1b");
  EXPECT_EQ(launcher.WaitForExit(), 0);
  EXPECT_FALSE(launcher.vt.alt_screen) << "the terminal's normal screen is back";
}

// From any folder, the launcher finds its data file, key file and readers
// beside its own executable.
TEST(LauncherInATerminal, StartedFromAnotherFolderFindsItsFilesAndReaders) {
  // mkdtemp replaces the X's in the buffer it is given, so it needs a writable string that
  // outlives the call.
  std::string pattern = (fs::temp_directory_path() / "elsewhere-XXXXXX").string();
  std::string elsewhere = mkdtemp(pattern.data());
  {
    // The launcher is named by its full path while the current folder is an empty one, so nothing
    // can be found by a relative path. The inner block destroys the terminal before the folder is
    // inspected and removed.
    LauncherInPty launcher(elsewhere, kPackage + "/launcher");
    ASSERT_TRUE(launcher.WaitUntil([&] { return launcher.MenuWithHighlight(11, "Foundlaw"); })) << launcher.Dump();
    launcher.Send("\r");
    ASSERT_TRUE(launcher.WaitUntil([&] { return launcher.ScreenHas("handbook of docview"); })) << launcher.Dump();
    launcher.Send("q");
    ASSERT_TRUE(launcher.WaitUntil([&] { return launcher.MenuWithHighlight(11, "Foundlaw"); })) << launcher.Dump();
    launcher.Send("\x1b");
    EXPECT_EQ(launcher.WaitForExit(), 0);
  }
  EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing is written to the current folder";
  fs::remove_all(elsewhere);
}

// What a shell command prints on standard output, and its exit status.
std::pair<std::string, int> RunCommand(const std::string& command) {
  // popen hands the command to a shell, which is why callers can use quotes and redirections.
  // Blocks are appended by length until a read returns nothing, and the status is -1 if the
  // command did not exit normally.
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char block[256];
  while (std::size_t n = fread(block, 1, sizeof block, pipe)) out.append(block, n);
  int status = pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(LauncherCommandLine, HelpVersionAndAnythingElse) {
  // The quotes keep a package path with blanks in it together as one shell word.
  const std::string launcher = "'" + kPackage + "/launcher'";
  auto [version, version_status] = RunCommand(launcher + " --version");
  EXPECT_EQ(version, std::string("launcher ") + DOCVIEW_VERSION + "\n");
  EXPECT_EQ(version_status, 0);
  auto [help, help_status] = RunCommand(launcher + " --help");
  // rfind with position 0 can only match at the start, so this tests that the help begins with the
  // usage line.
  EXPECT_EQ(help.rfind("usage: launcher [--help | --version]\n", 0), 0u) << help;
  EXPECT_NE(help.find("LAUNCHER_SETTINGS"), std::string::npos);
  EXPECT_EQ(help_status, 0);
  // The pipe carries standard output only, so standard error is joined to it to catch the usage
  // line wherever it is written.
  auto [other, other_status] = RunCommand(launcher + " --bogus 2>&1");
  EXPECT_EQ(other, "usage: launcher [--help | --version]\n");
  EXPECT_EQ(other_status, 2);
  // Every write to /dev/full fails for lack of space, so the launcher has to notice the failed
  // output and turn it into exit code 1.
  EXPECT_EQ(RunCommand(launcher + " --help > /dev/full").second, 1) << "a help text that could not be written";
}

// A settings file that would never end is refused at once, in one line.
TEST(LauncherInATerminal, AnEndlessSettingsFileIsRefused) {
  // A bare session without the emulator is used here because the test compares the raw bytes sent.
  testsupport::PtySession session({kPackage + "/launcher"}, 80, 25, {"COMSPEC", "LAUNCHER_SETTINGS=/dev/zero"});
  ASSERT_TRUE(session.Started()) << session.failure();
  std::string bytes;
  EXPECT_EQ(session.WaitExit(20000, &bytes), 255);
  // The terminal turns each newline written into a carriage return and a newline, hence the \r\n.
  EXPECT_EQ(bytes, "launcher: settings file: /dev/zero is not a regular file\r\n");
}

// The launcher holds the owner password: it makes no core dump, whatever
// limit it was started with.
TEST(LauncherInATerminal, MakesNoCoreDump) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &saved), 0);
  rlimit allowed = saved;
  // The soft limit is raised as far as the hard limit allows. A child process inherits the limits
  // in force when it is started, so they are raised before the launcher is constructed and put
  // back straight afterwards for the rest of the test run.
  allowed.rlim_cur = saved.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &allowed), 0);
  LauncherInPty launcher(kPackage);
  setrlimit(RLIMIT_CORE, &saved);
  // The menu on the screen shows that the launcher is past its start, so its limits are read only
  // after this.
  ASSERT_TRUE(launcher.WaitUntil([&] { return launcher.MenuWithHighlight(11, "Foundlaw"); })) << launcher.Dump();
  std::ifstream limits("/proc/" + std::to_string(launcher.pty_.session.pid()) + "/limits");
  std::string line, core;
  while (std::getline(limits, line))
    if (line.rfind("Max core file size", 0) == 0) core = line;
  // The 60 characters cover the name, the soft limit and the start of the hard limit. The blanks
  // after each 0 show that it is the whole number. If no line matched, core is empty and the
  // comparison fails.
  EXPECT_EQ(core.substr(0, 60), "Max core file size        0                    0            ");
  launcher.Send("\x1b");
  EXPECT_EQ(launcher.WaitForExit(), 0);
}

// A folder other users may enter, removed with everything in it.
struct OpenFolder {
  OpenFolder() {
    std::string pattern = (fs::temp_directory_path() / "installed-XXXXXX").string();
    path = mkdtemp(pattern.data());
    // mkdtemp creates a folder that only its owner may enter, so reading and entering are opened
    // to the others here.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  }
  ~OpenFolder() { fs::remove_all(path); }
  std::string Make(const std::string& folder) const {
    fs::create_directories(path + "/" + folder);
    fs::permissions(path + "/" + folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    return path + "/" + folder;
  }
  std::string path;
};

// Installed by root and started by an ordinary user, who may not write the
// installed data file: the launcher works on the user's own copy, made on
// the first start, and leaves the installed files as they were.
TEST(LauncherInATerminal, InstalledPackageWorksForAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to install for another user";
  OpenFolder prefix, home;
  const std::string bin = prefix.Make("bin"), data = prefix.Make("share/docview"), readers = prefix.Make("libexec/docview");
  fs::copy_file(kPackage + "/launcher", bin + "/launcher");
  for (const char* name : {"FD_LAW.DAT", "FD_LAW.K01", "launcher.settings"}) {
    fs::copy_file(kPackage + "/" + name, data + "/" + name);
    // The other user may read these files but not write them, which is what makes the launcher
    // need a copy of its own.
    fs::permissions(data + "/" + name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  }
  for (const std::string& name : {launcher::kFoundlawViewer, launcher::kAmendiaViewer}) fs::copy_file(kPackage + "/" + name, readers + "/" + name);
  // The home folder was created by root, so it is handed to the user, who must be able to create
  // .local inside it.
  ASSERT_EQ(chown(home.path.c_str(), 65534, 65534), 0);
  // Taken before the launcher runs, so that it can be compared afterwards with both the user's
  // copy and the installed file.
  const std::string installed = ReadFile(data + "/FD_LAW.DAT");
  {
    // setpriv drops the user, the group and all supplementary groups before it starts the
    // launcher, so no right of root's is left to it. HOME decides where the copy is expected
    // further down.
    testsupport::PtyTerminal pty({.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", bin + "/launcher"},
                                  .env = {"COMSPEC", "LAUNCHER_SETTINGS", "XDG_DATA_HOME", "HOME=" + home.path},
                                  .folder = "/"});
    ASSERT_TRUE(pty.session.Started()) << pty.session.failure();
    auto screen_has = [&](const std::string& text) {
      for (int row = 1; row <= 25; ++row)
        if (pty.vt.RowText(row).find(text) != std::string::npos) return true;
      return false;
    };
    ASSERT_TRUE(pty.PumpUntil([&] { return screen_has("The Foundlaw"); }, kPatience)) << pty.vt.RowText(13);
    pty.Send("\r");
    ASSERT_TRUE(pty.PumpUntil([&] { return screen_has("handbook of docview"); }, kPatience)) << pty.vt.RowText(13);
    pty.Send("q");
    ASSERT_TRUE(pty.PumpUntil([&] { return screen_has("The Foundlaw"); }, kPatience));
    pty.Send("\x1b");
    std::optional<int> status = pty.WaitEnd(kPatience, 50, 0);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  }
  const std::string copy = home.path + "/.local/share/docview/FD_LAW.DAT";
  struct stat info {};
  // The checks on owner and mode read info, which is filled only if this call succeeds.
  ASSERT_EQ(stat(copy.c_str(), &info), 0) << "the user's copy";
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(copy), installed);
  EXPECT_TRUE(fs::exists(home.path + "/.local/share/docview/FD_LAW.K01"));
  EXPECT_EQ(ReadFile(data + "/FD_LAW.DAT"), installed) << "the installed file is untouched";
}

TEST(LauncherInATerminal, MissingViewerSaysSoAndTheMenuComesBack) {
  std::string pattern = (fs::temp_directory_path() / "package-XXXXXX").string();
  std::string folder = mkdtemp(pattern.data());
  // The viewers are left out on purpose, so that opening an item fails while the menu itself still
  // has all it needs.
  for (const char* name : {"launcher", "launcher.settings", "FD_LAW.DAT", "FD_LAW.K01"}) fs::copy_file(kPackage + "/" + name, folder + "/" + name);
  {
    LauncherInPty launcher(folder);
    ASSERT_TRUE(launcher.WaitUntil([&] { return launcher.MenuWithHighlight(11, "Foundlaw"); })) << launcher.Dump();
    launcher.Send("\x1b[B");  // Down: The Amendia
    ASSERT_TRUE(launcher.WaitUntil([&] { return launcher.MenuWithHighlight(14, "The Amendia"); })) << launcher.Dump();
    launcher.Send("\r");
    ASSERT_TRUE(launcher.WaitUntil([&] { return launcher.ScreenHas(".EXE - FILE NOT FOUND"); }))
        << launcher.Dump();
    launcher.Send("\r");
    // Both conditions are needed: the highlighted item may stay visible beside the message, so the
    // highlight alone would not prove that the message has closed.
    ASSERT_TRUE(launcher.WaitUntil([&] { return !launcher.ScreenHas("Cannot Run") && launcher.MenuWithHighlight(14, "The Amendia"); }))
        << launcher.Dump();
    launcher.Send("\x1b");
    EXPECT_EQ(launcher.WaitForExit(), 0);
  }
  fs::remove_all(folder);
}

// The menu's picture is 25 rows high: at 80 x 24, where the viewers work,
// the launcher asks for one row more, and takes Q there to end.
TEST(LauncherInATerminal, TwentyFourRowsAskForTheTwentyFifth) {
  testsupport::PtyTerminal pty(
      {.argv = {"./launcher"}, .columns = 80, .rows = 24, .env = {"COMSPEC", "LAUNCHER_SETTINGS"}, .folder = kPackage});
  ASSERT_TRUE(pty.session.Started()) << pty.session.failure();
  std::string notice = "Please make the terminal at least 80 x 25 (it is 80 x 24).";
  notice.resize(80, ' ');
  ASSERT_TRUE(pty.PumpUntil([&] { return pty.vt.RowText(1) == notice; }, kPatience)) << pty.vt.RowText(1);
  pty.Send("q");
  std::optional<int> status = pty.WaitEnd(kPatience, 50, 0);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace

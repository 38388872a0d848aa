/*
 * Starts real viewer processes from a readers folder and checks the DOS-style status that comes
 * back, then checks how the settings, data and readers folders are chosen. Scripts leave marker
 * files that show what ran, where and with which arguments. ReaderFolder changes the current
 * folder and COMSPEC for the whole process and restores them in its destructor, so a test sets its
 * own COMSPEC only after creating one. The last test also forks a child under another user id, to
 * see what a user who does not own the installed files gets.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "launcher/launcher.h"
#include "launcher/package_layout.h"
#include "launcher/viewer_starter.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using namespace launcher;

// A fresh folder of readers, with COMSPEC as given; the current folder is
// somewhere else, as it is for a launcher started from anywhere. Both are
// put back afterwards.
struct ReaderFolder {
  explicit ReaderFolder(const char* comspec) {
    std::string pattern = (fs::temp_directory_path() / "readers-XXXXXX").string();
    // mkdtemp replaces the X characters in place and creates the folder with access for its owner
    // only.
    path = mkdtemp(pattern.data());
    old_cwd = fs::current_path();
    // With the current folder elsewhere, a starter that looked up the bare name there would not
    // find the viewer.
    fs::current_path("/");
    if (const char* old = std::getenv("COMSPEC")) old_comspec = old;
    if (comspec) setenv("COMSPEC", comspec, 1);
    else unsetenv("COMSPEC");
  }
  // Folders in one test are destroyed in reverse order. The second saved "/" and an unset COMSPEC
  // and puts those back first; the first then restores the values from before the test.
  ~ReaderFolder() {
    fs::current_path(old_cwd);
    if (old_comspec) setenv("COMSPEC", old_comspec->c_str(), 1);
    else unsetenv("COMSPEC");
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string File(const std::string& name) const { return path + "/" + name; }
  void Write(const std::string& name, const std::string& content, mode_t mode) const {
    // The stream is a temporary, so the file is written and closed before its mode is set. chmod
    // ignores the umask, so the mode is exactly the one given.
    std::ofstream(File(name)) << content;
    chmod(File(name).c_str(), mode);
  }
  void Script(const std::string& name, const std::string& body) const { Write(name, "#!/bin/sh\n" + body, 0755); }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string path;
  fs::path old_cwd;
  std::optional<std::string> old_comspec;
};

// Without COMSPEC, or with an empty one, the viewer's full path is the only argument. With COMSPEC
// the interpreter gets the bare name, without the readers folder.
TEST(ViewerStarter, TheViewerItselfOrComspecWithSlashC) {
  EXPECT_EQ(StartArguments(nullptr, "/opt/readers", "a b;c"), (std::vector<std::string>{"/opt/readers/a b;c"}));
  EXPECT_EQ(StartArguments("", "/opt/readers", "x"), (std::vector<std::string>{"/opt/readers/x"}));
  EXPECT_EQ(StartArguments("/opt/dos/command.com", "/opt/readers", "FD\x7F" "LAW.EXE"),
            (std::vector<std::string>{"/opt/dos/command.com", "/C", "FD\x7F" "LAW.EXE"}));
}

TEST(ViewerStarter, StartsTheViewerByItsNameWithTheByte7FFromItsFolder) {
  ReaderFolder folder(nullptr);
  // The marker path is absolute because the viewer keeps the launcher's current folder, as the
  // expected "ran in /" shows.
  folder.Script(kFoundlawViewer, "echo \"ran in $(pwd)\" > '" + folder.File("marker") + "'\n");
  ProcessViewerStarter starter(folder.path);
  EXPECT_EQ(starter.Start(kFoundlawViewer), platform::kDosOk);
  EXPECT_EQ(folder.Read("marker"), "ran in /\n");
}

// Each way a viewer cannot be started gives its status, and nothing runs.
TEST(ViewerStarter, AViewerThatCannotStartSaysWhy) {
  struct Case {
    const char* name;
    std::function<void(const ReaderFolder&)> make;
    const std::string& viewer;
    int status;
  };
  // Mode 0644 has no execute bit, so even root is refused, and a folder cannot be executed either.
  // The file that is not a program has mode 0755, so it gets past the permission check and fails
  // on its content. Its literal is split because E is a hex digit and would otherwise join the
  // \x7F escape.
  const Case cases[] = {
      {"missing", [](const ReaderFolder&) {}, kFoundlawViewer, platform::kDosFileNotFound},
      {"only without the byte 7Fh",
       [](const ReaderFolder& f) { f.Script("FDLAW.EXE", "echo wrong > '" + f.File("marker") + "'\n"); }, kFoundlawViewer,
       platform::kDosFileNotFound},
      {"not executable",
       [](const ReaderFolder& f) { f.Write(kAmendiaViewer, "#!/bin/sh\necho wrong > '" + f.File("marker") + "'\n", 0644); },
       kAmendiaViewer, platform::kDosAccessDenied},
      {"not a program", [](const ReaderFolder& f) { f.Write(kAmendiaViewer, std::string("\x7F" "ELF junk", 8), 0755); },
       kAmendiaViewer, platform::kDosBadFormat},
      {"a folder", [](const ReaderFolder& f) { fs::create_directory(f.File(kAmendiaViewer)); }, kAmendiaViewer,
       platform::kDosAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderFolder folder(nullptr);
    c.make(folder);
    ProcessViewerStarter starter(folder.path);
    EXPECT_EQ(starter.Start(c.viewer), c.status);
    EXPECT_FALSE(fs::exists(folder.File("marker")));
  }
}

TEST(ViewerStarter, NamesWithShellCharactersStayNames) {
  ReaderFolder folder(nullptr);
  ProcessViewerStarter starter(folder.path);
  // The whole string is taken as one file name, and no such file exists.
  EXPECT_EQ(starter.Start("x; echo spliced > marker"), platform::kDosFileNotFound);
  EXPECT_EQ(starter.Start("$(echo spliced > marker)"), platform::kDosFileNotFound);
  EXPECT_FALSE(fs::exists(folder.File("marker")));
  // The current folder is "/", so a spliced command run from there would leave its marker here.
  EXPECT_FALSE(fs::exists("/marker"));
}

TEST(ViewerStarter, ComspecGetsSlashCAndTheName) {
  ReaderFolder folder(nullptr);
  folder.Script("interpreter", "for a in \"$@\"; do echo \"[$a]\"; done > '" + folder.File("args") + "'\n");
  setenv("COMSPEC", folder.File("interpreter").c_str(), 1);
  ProcessViewerStarter starter(folder.path);
  // The readers folder holds no such viewer, yet the status is ok: with COMSPEC set, it tells
  // whether the interpreter started. That is also why a missing interpreter gives file not found
  // below.
  EXPECT_EQ(starter.Start(kAmendiaViewer), platform::kDosOk);
  EXPECT_EQ(folder.Read("args"), "[/C]\n[" + kAmendiaViewer + "]\n");
  setenv("COMSPEC", folder.File("no-interpreter").c_str(), 1);
  EXPECT_EQ(starter.Start(kAmendiaViewer), platform::kDosFileNotFound);
}

// The build's package folder keeps everything beside the launcher; an
// installed one has its own folders, named from the launcher's.
TEST(PackageLayout, BesideTheLauncherOrInTheInstalledFolders) {
  ReaderFolder here(nullptr);
  // No launcher.settings lies beside the launcher yet, so the relative folders are joined to the
  // launcher's own, with the ".." left in the path. Writing that file below is all it takes to
  // switch to the package layout.
  PackageLayout installed = FindLayout(here.path, "../share/docview", "../libexec/docview");
  EXPECT_EQ(installed.settings, here.path + "/../share/docview/launcher.settings");
  EXPECT_EQ(installed.data, here.path + "/../share/docview");
  EXPECT_EQ(installed.readers, here.path + "/../libexec/docview");
  here.Write("launcher.settings", "owner_password = x\n", 0644);
  PackageLayout package = FindLayout(here.path, "../share/docview", "../libexec/docview");
  EXPECT_EQ(package.settings, here.path + "/launcher.settings");
  EXPECT_EQ(package.data, here.path);
  EXPECT_EQ(package.readers, here.path);
}

TEST(PackageLayout, TheUsersDataFolder) {
  struct Case {
    const char* xdg;  // null: unset
    const char* home;
    const char* folder;
  };
  const char* old_xdg = std::getenv("XDG_DATA_HOME");
  const char* old_home = std::getenv("HOME");
  // The values are copied because setenv may invalidate what getenv returned. After this the old
  // pointers only tell whether the variable was set.
  std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
  // A relative XDG_DATA_HOME counts as unset, as the XDG base directory specification requires.
  for (const Case& c : {Case{"/x/data", "/home/u", "/x/data/docview"}, Case{nullptr, "/home/u", "/home/u/.local/share/docview"},
                        Case{"relative", "/home/u", "/home/u/.local/share/docview"}}) {
    if (c.xdg) setenv("XDG_DATA_HOME", c.xdg, 1);
    else unsetenv("XDG_DATA_HOME");
    setenv("HOME", c.home, 1);
    EXPECT_EQ(UserDataFolder(), c.folder) << (c.xdg ? c.xdg : "unset");
  }
  if (old_xdg) setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  if (old_home) setenv("HOME", saved_home.c_str(), 1);
  else unsetenv("HOME");
}

// A data file this user owns stays where it is, read-only or not: the
// data-file layer's rule about read-only files still holds for it.
TEST(PackageLayout, AnOwnDataFileIsUsedWhereItIs) {
  ReaderFolder data(nullptr), user(nullptr);
  data.Write("FD_LAW.DAT", "data", 0444);
  std::string error;
  // The file has no write permission, yet its own folder is chosen and no user folder is created,
  // so ownership decides here.
  EXPECT_EQ(DataFolderFor(data.path, user.path + "/docview", error), data.path);
  EXPECT_FALSE(fs::exists(user.path + "/docview"));
}

// Runs body in a child process as the unprivileged user nobody; the child's
// exit code.
int AsNobody(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    // Groups go first and the user id last, because after setuid the process may no longer change
    // its groups. Exit code 99 keeps a failure here apart from the body's own result.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    // _exit skips destructors and exit handlers, so the child does not delete the parent's folders
    // or flush its copied output.
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and gives -1, which no caller takes for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Installed by root: another user gets a private copy of the data file and
// key file, keeps it (with a key file rebuilt in it) while the installed
// file stays the same, and gets a new copy when the installed file changes.
TEST(PackageLayout, AnotherUsersCopyIsMadeKeptAndRenewed) {
  // Both chown and the child's change of user need root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to install for another user";
  ReaderFolder data(nullptr), home(nullptr);
  // mkdtemp folders are closed to others, so the other user needs read and search rights to reach
  // the installed files.
  fs::permissions(data.path, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(home.path, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  // The child creates .local/share/docview itself, which it can do only in a home it owns.
  ASSERT_EQ(chown(home.path.c_str(), 65534, 65534), 0);
  data.Write("FD_LAW.DAT", "data 1", 0644);
  data.Write("FD_LAW.K01", "keys 1", 0644);
  const std::string user = home.path + "/.local/share/docview";
  // Each call stands for one start of the launcher by the other user and gives 0 when the private
  // folder is chosen.
  auto start = [&] {
    return AsNobody([&] {
      std::string error;
      return DataFolderFor(data.path, user, error) == user ? 0 : 1;
    });
  };
  ASSERT_EQ(start(), 0);
  struct stat info {};
  ASSERT_EQ(stat((user + "/FD_LAW.DAT").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  // The copy is open to its owner alone, although the installed file is 0644.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(user + "/FD_LAW.K01"), "keys 1");
  // This stands for keys rebuilt in the private copy. The next start must leave them alone because
  // the installed data has not changed.
  std::ofstream(user + "/FD_LAW.K01") << "keys rebuilt";
  ASSERT_EQ(start(), 0);
  EXPECT_EQ(read(user + "/FD_LAW.K01"), "keys rebuilt");
  // The new content has the same length as the old, so the size alone could not reveal the change.
  data.Write("FD_LAW.DAT", "data 2", 0644);
  ASSERT_EQ(start(), 0);
  EXPECT_EQ(read(user + "/FD_LAW.DAT"), "data 2");
  // The rebuilt keys belonged to the old data, so the renewal replaces the key file together with
  // the data file.
  EXPECT_EQ(read(user + "/FD_LAW.K01"), "keys 1");
  EXPECT_EQ(data.Read("FD_LAW.DAT"), "data 2") << "the installed files are untouched";
}

}  // namespace

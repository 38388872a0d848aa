// The package's launcher in a pseudo-terminal, with a terminal emulator
// reading what it sends: the menu, a viewer started from it and left with Q,
// the menu back on the same item; and a viewer file that is missing.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "launcher/launcher.h"
#include "tests/platform/vterm_model.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(60);

class LauncherInPty {
 public:
  explicit LauncherInPty(const std::string& folder) : vt(80, 25) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) ADD_FAILURE() << "openpty: " << std::strerror(errno);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      if (slave_ > 2) close(slave_);
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      unsetenv("NO_COLOR");
      unsetenv("COMSPEC");
      unsetenv("LAUNCHER_SETTINGS");
      execl("./launcher", "./launcher", static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~LauncherInPty() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  // Feeds the emulator until the condition holds; false on timeout.
  bool WaitUntil(const std::function<bool()>& condition) {
    auto until = Clock::now() + kPatience;
    while (Clock::now() < until) {
      if (condition()) return true;
      Pump(50);
    }
    return condition();
  }

  void Pump(int timeout_ms) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return;
    char buffer[4096];
    ssize_t n;
    while ((n = read(master_, buffer, sizeof buffer)) > 0) {
      vt.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      if (!vt.alt_screen) left_alt_screen = true;
    }
  }

  void Send(std::string_view bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  // The exit code once the launcher has ended; -1 on timeout.
  int WaitForExit() {
    auto until = Clock::now() + kPatience;
    while (Clock::now() < until) {
      Pump(50);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }

  // The menu is showing with this item highlighted (white on light grey).
  bool MenuWithHighlight(int row, const std::string& text) {
    if (!vt.alt_screen || vt.RowText(row).find(text) == std::string::npos) return false;
    int column = 23 + (32 - static_cast<int>(text.size())) / 2;
    return vt.At(column, row).bg == 7 && vt.At(column + 1, row).ch == static_cast<char32_t>(text[1]);
  }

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

  platform::VtermModel vt;
  bool left_alt_screen = false;

 private:
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
};

const std::string kPackage = LAUNCHER_PACKAGE_DIR;

TEST(LauncherInATerminal, FoundlawOpensAndQBringsTheMenuBack) {
  if (!fs::exists(kPackage + "/" + launcher::kFoundlawViewer)) GTEST_SKIP() << "the package has no Foundlaw viewer";
  LauncherInPty launcher(kPackage);
  ASSERT_TRUE(launcher.WaitUntil([&] { return launcher.MenuWithHighlight(11, "Foundlaw"); })) << launcher.Dump();
  launcher.Send("\r");
  ASSERT_TRUE(launcher.WaitUntil([&] { return launcher.ScreenHas("handbook of docview"); })) << launcher.Dump();
  EXPECT_FALSE(launcher.ScreenHas("F1 - Info")) << "the menu is gone while the viewer runs";
  launcher.Send("q");
  ASSERT_TRUE(launcher.WaitUntil([&] { return launcher.MenuWithHighlight(11, "Foundlaw"); })) << launcher.Dump();
  launcher.Send("\x1b");
  EXPECT_EQ(launcher.WaitForExit(), 0);
  EXPECT_FALSE(launcher.vt.alt_screen) << "the terminal's normal screen is back";
}

TEST(LauncherInATerminal, MissingViewerReturnsToTheMenu) {
  std::string pattern = (fs::temp_directory_path() / "package-XXXXXX").string();
  std::string folder = mkdtemp(pattern.data());
  for (const char* name : {"launcher", "launcher.settings", "FD_LAW.DAT", "FD_LAW.K01"}) fs::copy_file(kPackage + "/" + name, folder + "/" + name);
  {
    LauncherInPty launcher(folder);
    ASSERT_TRUE(launcher.WaitUntil([&] { return launcher.MenuWithHighlight(11, "Foundlaw"); })) << launcher.Dump();
    launcher.Send("\x1b[B");  // Down: The Amendia
    ASSERT_TRUE(launcher.WaitUntil([&] { return launcher.MenuWithHighlight(14, "The Amendia"); })) << launcher.Dump();
    launcher.Send("\r");
    ASSERT_TRUE(launcher.WaitUntil([&] { return launcher.left_alt_screen && launcher.MenuWithHighlight(14, "The Amendia"); })) << launcher.Dump();
    launcher.Send("\x1b");
    EXPECT_EQ(launcher.WaitForExit(), 0);
  }
  fs::remove_all(folder);
}

}  // namespace

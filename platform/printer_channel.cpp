#include "platform/printer_channel.h"

#include "platform/files.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

extern char** environ;

namespace platform {
namespace {

// Writes all bytes unless the descriptor fails; a failure is dropped.
// SIGPIPE is held back while writing so that a print command that ended
// early costs the job its output, not the program its life.
void WriteAll(int fd, std::string_view bytes) {
  sigset_t pipe_only, old_mask;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
  if (!platform::WriteAll(fd, bytes) && errno == EPIPE) {
    timespec none{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &none) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A character device: the status ioctl decides, or the device answers no
// status and only has to open.
class DeviceChannel : public PrinterChannel {
 public:
  explicit DeviceChannel(std::string path) : path_(std::move(path)) {}
  ~DeviceChannel() override { CloseFd(fd_); }

  bool Ready() override {
    int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    int raw = 0;
    bool ready;
    if (::ioctl(fd, LPGETSTATUS, &raw) == 0)
      ready = PrinterStatusReady(BiosPrinterStatus(raw));
    else
      ready = (errno == ENOTTY || errno == EINVAL);
    ::close(fd);
    return ready;
  }
  bool Begin() override {
    CloseFd(fd_);
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    return fd_ >= 0;
  }
  void Send(std::string_view bytes) override {
    if (fd_ >= 0) WriteAll(fd_, bytes);
  }
  void End() override { CloseFd(fd_); }

 private:
  std::string path_;
  int fd_ = -1;
};

// A plain file that printed bytes are appended to.
class FileChannel : public PrinterChannel {
 public:
  explicit FileChannel(std::string path) : path_(std::move(path)) {}
  ~FileChannel() override { CloseFd(fd_); }

  bool Ready() override {
    // Non-blocking, so that a FIFO nobody reads counts as not ready
    // instead of hanging the program.
    int fd = OpenForAppending(O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }
  bool Begin() override {
    CloseFd(fd_);
    fd_ = OpenForAppending();
    return fd_ >= 0;
  }
  void Send(std::string_view bytes) override {
    if (fd_ >= 0) WriteAll(fd_, bytes);
  }
  void End() override { CloseFd(fd_); }

 private:
  int OpenForAppending(int extra_flags = 0) const {
    return ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | extra_flags, 0666);
  }

  std::string path_;
  int fd_ = -1;
};

// A name under /dev that does not exist: a printer that is not there.
class MissingChannel : public PrinterChannel {
 public:
  bool Ready() override { return false; }
  bool Begin() override { return false; }
  void Send(std::string_view) override {}
  void End() override {}
};

// A print command reading the job on its standard input.
class CommandChannel : public PrinterChannel {
 public:
  explicit CommandChannel(std::string_view command) : args_(SplitPrintCommand(command)) {}
  ~CommandChannel() override { End(); }

  bool Ready() override { return !Program().empty(); }

  bool Begin() override {
    End();
    std::string program = Program();
    if (program.empty()) return false;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (auto& a : args_) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The command starts with no signal blocked and the usual dispositions,
    // whatever the program has set up for itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGWINCH, SIGTSTP, SIGTTOU, SIGTTIN})
      sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    if (rc != 0) {
      ::close(ends[1]);
      return false;
    }
    pid_ = pid;
    fd_ = ends[1];
    return true;
  }
  void Send(std::string_view bytes) override {
    if (fd_ >= 0) WriteAll(fd_, bytes);
  }
  void End() override {
    CloseFd(fd_);
    if (pid_ > 0) {
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
  }

 private:
  std::string Program() const {
    if (args_.empty()) return {};
    const char* path = std::getenv("PATH");
    return FindOnPath(args_[0], path ? path : "/usr/local/bin:/usr/bin:/bin");
  }

  std::vector<std::string> args_;
  int fd_ = -1;
  pid_t pid_ = -1;
};

bool IsExecutableFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool UnderDev(std::string_view path) { return path.starts_with("/dev/"); }

// The channel for what the setting names now.
std::unique_ptr<PrinterChannel> ClassifyChannel(const std::string& setting) {
  if (setting.front() == '|') return std::make_unique<CommandChannel>(std::string_view(setting).substr(1));
  struct stat st{};
  if (::stat(setting.c_str(), &st) == 0) {
    if (S_ISCHR(st.st_mode)) return std::make_unique<DeviceChannel>(setting);
    return std::make_unique<FileChannel>(setting);
  }
  if (UnderDev(setting)) return std::make_unique<MissingChannel>();
  return std::make_unique<FileChannel>(setting);
}

// Looks at the setting afresh before every readiness test, so that a
// printer plugged in (or a file made) while the program runs is found.
class ConfiguredChannel : public PrinterChannel {
 public:
  explicit ConfiguredChannel(std::string setting) : setting_(std::move(setting)) {}
  bool Ready() override {
    current_ = ClassifyChannel(setting_);
    return current_->Ready();
  }
  bool Begin() override {
    if (!current_) current_ = ClassifyChannel(setting_);
    return current_->Begin();
  }
  void Send(std::string_view bytes) override {
    if (current_) current_->Send(bytes);
  }
  void End() override {
    if (current_) current_->End();
  }

 private:
  std::string setting_;
  std::unique_ptr<PrinterChannel> current_;
};

}  // namespace

std::vector<std::string> SplitPrintCommand(std::string_view command) {
  std::vector<std::string> args;
  std::string current;
  bool in_word = false, quoted = false;
  for (char c : command) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) args.push_back(current);
      current.clear();
      in_word = false;
    } else {
      current += c;
      in_word = true;
    }
  }
  if (in_word) args.push_back(current);
  return args;
}

std::string FindOnPath(std::string_view program, std::string_view path) {
  if (program.empty()) return {};
  if (program.find('/') != std::string_view::npos) {
    std::string name(program);
    return IsExecutableFile(name) ? name : std::string();
  }
  while (true) {
    std::size_t colon = path.find(':');
    std::string_view dir = path.substr(0, colon);
    std::string candidate = Join(std::string(dir), std::string(program));
    if (IsExecutableFile(candidate)) return dir.empty() ? "./" + candidate : candidate;
    if (colon == std::string_view::npos) return {};
    path.remove_prefix(colon + 1);
  }
}

std::unique_ptr<PrinterChannel> MakePrinterChannel(std::string_view setting) {
  if (setting.empty()) setting = kDefaultPrinter;
  return std::make_unique<ConfiguredChannel>(std::string(setting));
}

std::unique_ptr<PrinterChannel> PrinterChannelFromEnvironment() {
  const char* setting = std::getenv("DOCVIEW_PRINTER");
  return MakePrinterChannel(setting ? setting : "");
}

}  // namespace platform

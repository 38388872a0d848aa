/*
 * Carries a print job to a device, a file or the standard input of a spawned command. The factory
 * functions wrap the setting in a channel that picks the real one from the setting's first
 * character and a stat, then passes calls on to it. A job runs Begin, Send as often as needed,
 * then End; Ready belongs before Begin, because it replaces the inner channel. Job descriptors are
 * non-blocking, so a stalled printer leaves room to poll the stop check. When a command breaks its
 * pipe, the reason is known only at End.
 */
#include "platform/printer_channel.h"

#include "platform/files.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <ctime>

extern char** environ;

namespace platform {
namespace {

std::string Reason(const std::string& name, int error) { return name + ": " + std::strerror(error); }

// SIGPIPE held back for the life of the object, and one that a write
// raised taken away again, so that a print command that ended early costs
// the job its output, not the program its life.
class PipeSignalHeld {
 public:
  // A write to a pipe without a reader then fails with EPIPE while the signal stays pending. The
  // caller's own mask is kept for the destructor.
  PipeSignalHeld() {
    sigemptyset(&pipe_only_);
    sigaddset(&pipe_only_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only_, &old_mask_);
  }
  // A pending SIGPIPE has to be taken before the old mask returns, or it would be delivered at
  // that moment. The zero timeout makes the wait a mere poll. errno is put back last, since Send
  // reads it after this object is gone.
  ~PipeSignalHeld() {
    int saved = errno;
    timespec none{0, 0};
    while (sigtimedwait(&pipe_only_, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    errno = saved;
  }

 private:
  sigset_t pipe_only_, old_mask_;
};

// WriteAllWaiting with SIGPIPE held back.
bool WriteWaiting(int fd, std::string_view bytes, const std::function<bool()>& keep_waiting) {
  PipeSignalHeld held;
  return WriteAllWaiting(fd, bytes, keep_waiting);
}

// Leaves -1 behind, so a second call does nothing and a test for fd < 0 sees a closed channel.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A device or file written through a non-blocking descriptor.
class DescriptorChannel : public PrinterChannel {
 public:
  explicit DescriptorChannel(std::string path) : path_(std::move(path)) {}
  ~DescriptorChannel() override { CloseFd(fd_); }

  bool Send(std::string_view bytes) override {
    if (fd_ < 0) return false;
    if (WriteWaiting(fd_, bytes, [this] { return !StopRequested(); })) return true;
    // An errno of 0 is taken as the stop check's answer, anything else as the write error. The
    // text is made before the close, which may change errno.
    failure_ = errno == 0 ? path_ + ": stopped with Esc" : Reason(path_, errno);
    CloseFd(fd_);
    return false;
  }
  // After a failed Send fd_ is already -1, so this returns false and the earlier text stays. A
  // failing close fails the job too, since some file systems report a write error only then.
  bool End() override {
    if (fd_ < 0) return false;
    bool closed = ::close(fd_) == 0;
    if (!closed) failure_ = Reason(path_, errno);
    fd_ = -1;
    return closed;
  }
  std::string Failure() const override { return failure_; }
  bool IsCommand() const override { return false; }

 protected:
  // Has to follow the open directly, while errno is still that of the open.
  bool Opened(int fd) {
    if (fd < 0) failure_ = Reason(path_, errno);
    return fd >= 0;
  }

  std::string path_;
  std::string failure_;
  int fd_ = -1;
};

// A character device: the status ioctl decides, or the device answers no
// status and only has to open.
class DeviceChannel : public DescriptorChannel {
 public:
  using DescriptorChannel::DescriptorChannel;

  bool Ready() override {
    int fd = Open();
    if (!Opened(fd)) return false;
    int raw = 0;
    bool ready;
    if (::ioctl(fd, LPGETSTATUS, &raw) == 0) {
      // Raw D8h becomes 90h, which is ready; raw F8h becomes B0h, which is not, and StatusText
      // calls it out of paper.
      std::uint8_t status = BiosPrinterStatus(raw);
      ready = PrinterStatusReady(status);
      if (!ready) failure_ = path_ + ": " + StatusText(status);
    } else {
      // These two errors mean that the device does not know the request, so having opened it is
      // enough.
      ready = (errno == ENOTTY || errno == EINVAL);
      if (!ready) failure_ = Reason(path_, errno);
    }
    ::close(fd);
    return ready;
  }
  bool Begin() override {
    CloseFd(fd_);
    fd_ = Open();
    return Opened(fd_);
  }

 private:
  int Open() const { return ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }

  // Called for a status that failed the readiness rule. Once the error, paper and select bits are
  // ruled out, only a clear bit 7 can be the cause, as in 10h, hence busy.
  static std::string StatusText(std::uint8_t status) {
    if (status & 0x08) return "printer error";
    if (status & 0x20) return "out of paper";
    if (!(status & 0x10)) return "off line";
    return "busy";
  }
};

// A plain file (or a FIFO) that printed bytes are appended to. Opened
// non-blocking, so that a FIFO nobody reads counts as not ready instead of
// hanging the program.
class FileChannel : public DescriptorChannel {
 public:
  using DescriptorChannel::DescriptorChannel;

  // The probe writes nothing, but through O_CREAT it does create a missing file.
  bool Ready() override {
    int fd = OpenForAppending();
    if (!Opened(fd)) return false;
    ::close(fd);
    return true;
  }
  bool Begin() override {
    CloseFd(fd_);
    fd_ = OpenForAppending();
    return Opened(fd_);
  }

 private:
  int OpenForAppending() const {
    return ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  }
};

// A name under /dev that does not exist: a printer that is not there.
class MissingChannel : public PrinterChannel {
 public:
  explicit MissingChannel(std::string path) : failure_(std::move(path) + ": no such device") {}
  bool Ready() override { return false; }
  bool Begin() override { return false; }
  bool Send(std::string_view) override { return false; }
  bool End() override { return false; }
  std::string Failure() const override { return failure_; }
  bool IsCommand() const override { return false; }

 private:
  std::string failure_;
};

// The first line of a print command's error output, without control
// characters, cut to a screen's width.
class FirstErrorLine {
 public:
  void Add(std::string_view bytes) {
    for (char c : bytes) {
      if (done_) return;
      if (c == '\n') {
        // A newline ends the collection only once something was kept, so empty lines at the start
        // are passed over.
        done_ = !line_.empty();
      } else if (static_cast<unsigned char>(c) >= ' ' && line_.size() < 80) {
        line_ += c;
      }
    }
  }
  std::string Text() const {
    // A line of spaces alone gives an empty text, and End then falls back to the exit status or
    // signal.
    std::size_t end = line_.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : line_.substr(0, end + 1);
  }
  void Clear() {
    line_.clear();
    done_ = false;
  }

 private:
  std::string line_;
  bool done_ = false;
};

// A print command reading the job on its standard input.
class CommandChannel : public PrinterChannel {
 public:
  explicit CommandChannel(std::string_view command) : args_(SplitPrintCommand(command)) {}
  // A job dropped without End has its command killed and reaped here.
  ~CommandChannel() override {
    Stop();
    CloseFd(errors_);
  }

  bool Ready() override {
    if (!Program().empty()) return true;
    failure_ = Name() + ": not found on PATH";
    return false;
  }

  bool Begin() override {
    // Leftovers of an earlier job go first: a command still running is killed, and its error text
    // and broken flag must not colour this job's result.
    Stop();
    CloseFd(errors_);
    errors_seen_.Clear();
    broken_ = false;
    std::string program = Program();
    if (program.empty()) return Ready();
    int input[2], errors[2];
    // Both pipes are close-on-exec, so the command keeps only the copies made on 0 and 2. If it
    // inherited the write end of its own input, it would never see the end of the job.
    if (::pipe2(input, O_CLOEXEC) != 0) return Fail(errno);
    if (::pipe2(errors, O_CLOEXEC) != 0) {
      int error = errno;
      ::close(input[0]);
      ::close(input[1]);
      return Fail(error);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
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
    // An ignored signal stays ignored across exec unless it is listed here.
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGWINCH, SIGTSTP, SIGTTOU, SIGTTIN})
      sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // The error number comes back as the result, not in errno, so rc is what strerror gets.
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    // The program's copies of the command's pipe ends are closed next. While they stayed open, a
    // write after the command's death would not fail with EPIPE.
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(errors[1]);
    if (rc != 0) {
      ::close(input[1]);
      ::close(errors[0]);
      failure_ = Name() + ": cannot start: " + std::strerror(rc);
      return false;
    }
    // From here this object owns the process and both pipe ends. They are made non-blocking so
    // that writes can be waited for in ticks and ReadErrors stops at an empty pipe.
    pid_ = pid;
    fd_ = input[1];
    errors_ = errors[0];
    ::fcntl(fd_, F_SETFL, O_NONBLOCK);
    ::fcntl(errors_, F_SETFL, O_NONBLOCK);
    return true;
  }

  bool Send(std::string_view bytes) override {
    if (fd_ < 0) return false;
    bool stopped = false;
    // Error output is drained while the write waits: a command stuck on a full error pipe would
    // stop reading its input, and both sides would wait for each other.
    bool sent = WriteWaiting(fd_, bytes, [this, &stopped] {
      ReadErrors();
      stopped = StopRequested();
      return !stopped;
    });
    ReadErrors();
    if (sent) return true;
    // A broken pipe: the command ended; End tells how.
    CloseFd(fd_);
    broken_ = true;
    // Kill leaves pid_ at -1, so a following End returns false at once and the stopped text stays.
    // Without a stop, the command is left for End to reap.
    if (stopped) Kill();
    return false;
  }

  bool End() override {
    // This gives the command its end of file; one that reads its whole input finishes only after
    // that.
    CloseFd(fd_);
    if (pid_ <= 0) return false;
    int status = 0;
    for (;;) {
      // WNOHANG keeps the loop turning, so that error output is drained and the stop check asked
      // between looks at the process.
      pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (done < 0 && errno != EINTR) return Fail(errno);
      pollfd errors{errors_, POLLIN, 0};
      ::poll(&errors, errors_ >= 0 ? 1 : 0, kWriteWaitTickMs);
      ReadErrors();
      if (StopRequested()) return Kill();
    }
    // The process is reaped and its number may be used again; -1 keeps Stop from killing another
    // process.
    pid_ = -1;
    // Picks up what the command wrote just before it ended.
    ReadErrors();
    CloseFd(errors_);
    std::string said = errors_seen_.Text();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      // Status 0 alone is not enough: "head -c 10" may exit with 0 and leave the rest of a long
      // job unread, which broken_ remembers.
      if (!broken_) return true;
      failure_ = Name() + ": ended before it read the whole job";
    } else if (!said.empty())
      failure_ = said;
    else if (WIFEXITED(status))
      failure_ = Name() + ": exit status " + std::to_string(WEXITSTATUS(status));
    else
      failure_ = Name() + ": killed by signal " + std::to_string(WTERMSIG(status));
    return false;
  }

  std::string Failure() const override { return failure_; }
  bool IsCommand() const override { return true; }

 private:
  std::string Name() const { return args_.empty() ? std::string("|") : args_[0]; }

  std::string Program() const {
    if (args_.empty()) return {};
    const char* path = std::getenv("PATH");
    return FindOnPath(args_[0], path ? path : "/usr/local/bin:/usr/bin:/bin");
  }

  bool Fail(int error) {
    failure_ = Reason(Name(), error);
    return false;
  }

  // Reads until the pipe is empty or at its end. Bytes after the first line are read too and
  // dropped, so that they cannot fill the pipe.
  void ReadErrors() {
    char buffer[512];
    ssize_t n;
    while (errors_ >= 0 && ((n = ::read(errors_, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
      if (n > 0) errors_seen_.Add(std::string_view(buffer, static_cast<std::size_t>(n)));
  }

  // Kills a running command and waits for it; false, the job stopped.
  bool Kill() {
    Stop();
    failure_ = Name() + ": stopped with Esc (the command was killed)";
    return false;
  }

  void Stop() {
    CloseFd(fd_);
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  std::vector<std::string> args_;
  std::string failure_;
  FirstErrorLine errors_seen_;
  int fd_ = -1;
  int errors_ = -1;
  bool broken_ = false;
  pid_t pid_ = -1;
};

bool IsExecutableFile(const std::string& path) {
  struct stat st{};
  // A directory can pass the X_OK test, where it means search permission, so the regular-file test
  // is needed.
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
  // Without this test a mistyped name under /dev would go to FileChannel, whose open tries to
  // create it.
  if (UnderDev(setting)) return std::make_unique<MissingChannel>(setting);
  return std::make_unique<FileChannel>(setting);
}

// Looks at the setting afresh before every readiness test, so that a
// printer plugged in (or a file made) while the program runs is found.
class ConfiguredChannel : public PrinterChannel {
 public:
  explicit ConfiguredChannel(std::string setting) : setting_(std::move(setting)) {}
  bool Ready() override {
    // Replacing current_ destroys the channel in use, which kills a running command, so Ready must
    // not be called in the middle of a job.
    Classify();
    return current_->Ready();
  }
  bool Begin() override {
    // Keeps the channel that Ready has just tested.
    if (!current_) Classify();
    return current_->Begin();
  }
  bool Send(std::string_view bytes) override { return current_ && current_->Send(bytes); }
  bool End() override { return current_ && current_->End(); }
  std::string Failure() const override { return current_ ? current_->Failure() : std::string(); }
  bool IsCommand() const override { return setting_.front() == '|'; }

 private:
  void Classify() {
    current_ = ClassifyChannel(setting_);
    // The inner channel asks this object each time, so a stop check set later on the outer one
    // still counts.
    current_->SetStopCheck([this] { return StopRequested(); });
  }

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
      // A quote alone starts a word, so "" gives an empty argument, and lp -t "my job" gives
      // three.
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
    // An empty PATH entry means the current directory: "/bin::/opt" tries /bin, then ./, then
    // /opt.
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

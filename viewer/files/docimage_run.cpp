#include "viewer/files/docimage_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

extern char** environ;

namespace files {
namespace {

constexpr std::string_view kStdinName = "<stdin>";

struct Pipe {
  int read = -1, write = -1;
  bool Open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  ~Pipe() {
    Close(read);
    Close(write);
  }
};

// The child gets the default handling of the signals this program ignores
// (a reader gone away ends it as it would end cat).
bool SetUpAttributes(posix_spawnattr_t& attributes) {
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigemptyset(&none);
  return posix_spawnattr_init(&attributes) == 0 && posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
         posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
         posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
}

std::string Failure(const std::string& program, int error) {
  return "cannot run " + program + ": " + std::strerror(error) + " (" + kDocimageVariable + " names another docimage)";
}

// Everything the child says on fd until it closes it; past kKeptBytes it
// is read and dropped, so that the child never waits on a full pipe.
std::string Drain(int fd) {
  constexpr std::size_t kKeptBytes = std::size_t{1} << 20;
  std::string said;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return said;
    if (said.size() < kKeptBytes) said.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string DocimageProgram() {
  const char* named = std::getenv(kDocimageVariable);
  if (named && *named) return named;
  return platform::Join(platform::OwnFolder(), "docimage");
}

std::string NamedDiagnostics(std::string_view text, const std::string& name) {
  std::string out;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.starts_with(kStdinName)) {
      out += name;
      line.remove_prefix(kStdinName.size());
    }
    out.append(line);
    out += '\n';
  }
  return out;
}

DocimageRun RunDocimage(const std::string& program, const std::vector<std::string>& arguments,
                        std::span<const std::uint8_t> input, const std::string& name, int diagnostics_fd) {
  Pipe in, err;
  if (!in.Open() || !err.Open()) return {false, Failure(program, errno)};
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return {false, Failure(program, errno)};
  posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
  std::vector<std::string> all{program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  int spawned = SetUpAttributes(attributes)
                    ? posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ)
                    : errno;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return {false, Failure(program, spawned)};
  Pipe::Close(in.read);
  Pipe::Close(err.write);
  // docimage reads all its input before it writes a diagnostic, so the
  // input goes first; one that stops early closes its end (EPIPE).
  platform::WriteAll(in.write, reinterpret_cast<const char*>(input.data()), input.size());
  Pipe::Close(in.write);
  const std::string said = Drain(err.read);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (diagnostics_fd >= 0 && !said.empty()) platform::WriteAll(diagnostics_fd, NamedDiagnostics(said, name));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, {}};
  // Its own words went to standard error above; a signal counts past 128.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return {false, "docimage could not lay it out (exit " + std::to_string(code) + ")"};
}

}  // namespace files

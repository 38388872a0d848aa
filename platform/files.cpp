#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace platform {

namespace {

// Owns its descriptor and closes it when destroyed; copying is deleted because two owners would
// close the same descriptor twice.
class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  bool SeekToStart() override { return lseek(fd_, 0, SEEK_SET) == 0; }

  std::int64_t Write(std::span<const std::uint8_t> bytes) override {
    std::size_t done = 0;
    // An error after some bytes went out still returns their count; the caller sees the failure as
    // a short write.
    if (!WriteAll(fd_, bytes.data(), bytes.size(), &done) && done == 0) return -1;
    return static_cast<std::int64_t>(done);
  }

  std::int64_t Read(std::span<std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = read(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return done == 0 ? -1 : static_cast<std::int64_t>(done);
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
  }

  bool Commit() override { return fsync(fd_) == 0; }

 private:
  int fd_;
};

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsWantedFile(const std::string& path, bool executable_only) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return !executable_only || ((st.st_mode & 0111) != 0 && access(path.c_str(), X_OK) == 0);
}

// Keeps empty parts: "/usr/bin" gives "", "usr" and "bin". FindFile uses them to notice a trailing
// slash, SearchPath to find empty entries.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// The entry of folder whose name matches name without regard to case and
// that passes the test; the exact spelling first, then the lowest name.
template <typename Test>
std::optional<std::string> MatchEntry(const std::string& folder, const std::string& name, Test test) {
  std::string exact = Join(folder, name);
  if (test(exact)) return exact;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* entry = readdir(dir)) {
    std::string candidate = entry->d_name;
    if (strcasecmp(candidate.c_str(), name.c_str()) != 0) continue;
    // readdir promises no order, so the lowest name is kept to make the choice repeatable. A
    // candidate that cannot win is skipped before the test touches the disk.
    if (best && candidate >= *best) continue;
    if (test(Join(folder, candidate))) best = candidate;
  }
  closedir(dir);
  if (!best) return std::nullopt;
  return Join(folder, *best);
}

// A new file beside path, named path.tmpNNNNNN, open for writing; -1 with
// errno when none could be made.
int CreateTemporaryBeside(const std::string& path, std::string& temporary) {
  std::random_device random;
  std::uniform_int_distribution<unsigned> digits(0, 999999);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = path + ".tmp" + std::to_string(digits(random));
    int fd = CreateNewFile(temporary);
    // Only a name already taken is worth another try; any other error would come back the same
    // way.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// fsync of a folder; file systems that cannot sync a folder say EINVAL.
int SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // Saved before close, which may change errno.
  int error = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  close(fd);
  return error;
}

}  // namespace

bool WriteAll(int fd, const void* data, std::size_t size, std::size_t* written) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  bool ok = true;
  while (done < size) {
    ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, yet callers rely on it for the reason.
      if (n == 0) errno = EIO;
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (written != nullptr) *written = done;
  return ok;
}

bool WriteAllWaiting(int fd, std::string_view bytes, const std::function<bool()>& keep_waiting) {
  bool writable_in_vain = false;
  for (;;) {
    std::size_t written = 0;
    bool done = WriteAll(fd, bytes.data(), bytes.size(), &written);
    if (done) return true;
    if (errno != EAGAIN) return false;
    // Progress shows that the last "writable" was true, so the suspicion is dropped.
    if (written > 0) writable_in_vain = false;
    // What was written leaves the view, so the next round does not send it twice.
    bytes.remove_prefix(written);
    // A device without poll support says "writable" at once; when the
    // write after that fails again, a tick is slept instead.
    pollfd out{fd, POLLOUT, 0};
    bool said_writable = poll(&out, 1, kWriteWaitTickMs) > 0;
    // With no descriptors, poll is a plain sleep for the timeout.
    if (said_writable && writable_in_vain) poll(nullptr, 0, kWriteWaitTickMs);
    writable_in_vain = said_writable;
    if (!keep_waiting()) {
      // Lets the caller tell giving up from a real error.
      errno = 0;
      return false;
    }
  }
}

int CreateNewFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd >= 0) fchmod(fd, 0600);  // whatever the umask left
  return fd;
}

std::string LimitText(std::size_t limit) {
  // 67108864 is 64 times 2^20 and gives "64 MiB"; 1000 gives "1000 bytes".
  if (limit % (std::size_t{1} << 20) == 0) return std::to_string(limit >> 20) + " MiB";
  return std::to_string(limit) + " bytes";
}

bool ReadAll(int fd, std::vector<std::uint8_t>& bytes, std::size_t limit) {
  bytes.clear();
  std::uint8_t block[1 << 16];
  for (;;) {
    ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // Compares with the room left, which cannot wrap because bytes never grows past limit. With a
    // limit of 10 and 8 bytes held, 2 more fit and 3 are refused before being stored.
    if (static_cast<std::size_t>(n) > limit - bytes.size()) {
      errno = EFBIG;
      return false;
    }
    bytes.insert(bytes.end(), block, block + n);
  }
}

namespace {

// The regular file at path, no larger than limit, open for reading, and its
// size; -1 with the one-line reason in error.
int OpenWholeFile(const std::string& path, std::size_t limit, std::size_t& size, std::string& error) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) error = "cannot read " + path + ": " + std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) error = path + " is not a regular file";
  else if (static_cast<std::uint64_t>(st.st_size) > limit)
    error = path + " is larger than the limit of " + LimitText(limit);
  else {
    size = static_cast<std::size_t>(st.st_size);
    return fd;
  }
  close(fd);
  return -1;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error, std::size_t limit) {
  std::size_t size = 0;
  int fd = OpenWholeFile(path, limit, size, error);
  if (fd < 0) return false;
  const bool read = ReadAll(fd, bytes, limit);
  const int read_error = errno;
  close(fd);
  if (read) return true;
  error = read_error == EFBIG ? path + " is larger than the limit of " + LimitText(limit)
                              : "cannot read " + path + ": " + std::strerror(read_error);
  return false;
}

bool ReadWholeFileInto(const std::string& path, const std::function<std::uint8_t*(std::size_t)>& storage,
                       std::size_t& size, std::string& error, std::size_t limit) {
  std::size_t file_size = 0;
  int fd = OpenWholeFile(path, limit, file_size, error);
  if (fd < 0) return false;
  std::uint8_t* into = storage(file_size);
  size = 0;
  int read_error = 0;
  while (size < file_size) {
    const ssize_t n = read(fd, into + size, file_size - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read_error = errno;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  close(fd);
  if (read_error == 0) return true;
  error = "cannot read " + path + ": " + std::strerror(read_error);
  return false;
}

std::string Join(const std::string& folder, const std::string& name) {
  std::string joined = folder;
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined.append(name);
  return joined;
}

std::string FolderOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  // "name" gives ".", "/name" gives "/", and "a/b" gives "a".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string OwnFolder() {
  std::vector<char> buffer(4096);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink adds no terminator and cuts a long target silently, so a completely filled buffer is
  // taken as cut off.
  if (n <= 0 || static_cast<std::size_t>(n) == buffer.size()) return ".";
  return FolderOf(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

int ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes, unsigned mode, CachedPages cached) {
  std::string temporary;
  int fd = CreateTemporaryBeside(path, temporary);
  if (fd < 0) return errno;
  int error = 0;
  // The order matters: the content and mode are synced before the rename, so the new name does not
  // appear ahead of its data after a crash.
  if (!WriteAll(fd, bytes) || fchmod(fd, mode) != 0 || fsync(fd) != 0) error = errno;
  // Only advice: the pages are durable and clean by now, so nothing is lost.
  if (error == 0 && cached == CachedPages::Drop) posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  // The descriptor is closed on every path, and the first error is the one kept.
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporary.c_str());
    return error;
  }
  return SyncFolder(FolderOf(path));
}

bool IsTemporaryName(std::string_view name, std::string_view base) {
  constexpr std::string_view k_marker = ".tmp";
  constexpr std::size_t k_most_digits = 6;
  if (!name.starts_with(base) || name.substr(base.size()).substr(0, k_marker.size()) != k_marker) return false;
  const std::string_view digits = name.substr(base.size() + k_marker.size());
  return !digits.empty() && digits.size() <= k_most_digits &&
         digits.find_first_not_of("0123456789") == std::string_view::npos;
}

namespace {

FileStamp StampOfInfo(const struct stat& info) {
  FileStamp stamp;
  stamp.exists = true;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  stamp.seconds = info.st_mtim.tv_sec;
  stamp.nanoseconds = info.st_mtim.tv_nsec;
  return stamp;
}

constexpr int kLockPollMs = 5;

}  // namespace

FileStamp StampOf(const char* path) {
  struct stat info {};
  return lstat(path, &info) == 0 ? StampOfInfo(info) : FileStamp{};
}

FileStamp StampOfOpen(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 ? StampOfInfo(info) : FileStamp{};
}

int LockFile(const char* path, bool create, int patience_ms) {
  for (int waited = 0;;) {
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0);
    const int fd = open(path, flags, 0600);
    if (fd < 0) return -1;
    struct stat locked {};
    const bool stated = fstat(fd, &locked) == 0;
    if (!stated || !S_ISREG(locked.st_mode)) {
      const int error = stated ? EINVAL : errno;
      close(fd);
      errno = error;
      return -1;
    }
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      if ((error != EWOULDBLOCK && error != EINTR) || waited >= patience_ms) {
        close(fd);
        errno = error == EINTR ? EWOULDBLOCK : error;
        return -1;
      }
      poll(nullptr, 0, kLockPollMs);
      waited += kLockPollMs;
    }
    struct stat named {};
    if (lstat(path, &named) == 0 && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) return fd;
    close(fd);  // replaced while we waited: lock the new one
  }
}

FileLock::FileLock(const std::string& path, bool create, int patience_ms)
    : fd_(LockFile(path.c_str(), create, patience_ms)), error_(fd_ < 0 ? errno : 0) {}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

std::string FileSystem::SwapDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

bool FileSystem::Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link counts as an entry.
  return lstat(path.c_str(), &st) == 0;
}

std::int64_t FileSystem::FreeBytes(const std::string& path) {
  struct statvfs vfs {};
  if (statvfs(FolderOf(path).c_str(), &vfs) != 0) return -1;
  // f_bavail counts blocks open to unprivileged users, in units of f_frsize: 1000 blocks of 4096
  // bytes give 4096000.
  return static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
}

std::unique_ptr<File> FileSystem::CreatePrivate(const std::string& path) {
  int fd = CreateNewFile(path);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd);
}

bool FileSystem::Remove(const std::string& path) { return unlink(path.c_str()) == 0; }

std::optional<std::string> FileSystem::FindFile(const std::string& path, bool executable_only) {
  if (path.empty()) return std::nullopt;
  std::vector<std::string> parts = SplitAt(path, '/');
  // For "/BIN/TOOL" the parts are "", "BIN" and "TOOL"; found starts as "/", skips the empty part,
  // and may become "/bin" and then "/bin/tool".
  std::string found = path.front() == '/' ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    bool last = i + 1 == parts.size();
    if (part.empty() || part == "." || part == "..") {
      if (last) return std::nullopt;  // names a folder, not a file
      // "." and ".." are kept as written, without a search; doubled slashes vanish.
      if (!part.empty()) found = Join(found, part);
      continue;
    }
    std::optional<std::string> next =
        last ? MatchEntry(found, part, [&](const std::string& p) { return IsWantedFile(p, executable_only); })
             : MatchEntry(found, part, [](const std::string& p) { return IsDirectory(p); });
    if (!next) return std::nullopt;
    found = *next;
  }
  return found;
}

std::string FileSystem::CurrentDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    // ERANGE means only that the buffer was too small, so it is doubled and the call repeated.
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> FileSystem::SearchPath() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::vector<std::string> folders = SplitAt(path, ':');
  for (std::string& folder : folders)
    if (folder.empty()) folder.push_back('.');
  return folders;
}

}  // namespace platform

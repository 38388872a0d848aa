#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace platform {

namespace {

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  bool SeekToStart() override { return lseek(fd_, 0, SEEK_SET) == 0; }

  std::int64_t Write(std::span<const std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return done == 0 ? -1 : static_cast<std::int64_t>(done);
      done += static_cast<std::size_t>(n);
    }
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

std::string Join(const std::string& folder, const std::string& name) {
  std::string joined = folder;
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined.append(name);
  return joined;
}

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
    if (best && candidate >= *best) continue;
    if (test(Join(folder, candidate))) best = candidate;
  }
  closedir(dir);
  if (!best) return std::nullopt;
  return Join(folder, *best);
}

}  // namespace

std::string FileSystem::SwapDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

bool FileSystem::Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::int64_t FileSystem::FreeBytes(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  struct statvfs vfs {};
  if (statvfs(folder.c_str(), &vfs) != 0) return -1;
  return static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
}

std::unique_ptr<File> FileSystem::CreatePrivate(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  fchmod(fd, 0600);  // whatever the umask left
  return std::make_unique<PosixFile>(fd);
}

bool FileSystem::Remove(const std::string& path) { return unlink(path.c_str()) == 0; }

std::optional<std::string> FileSystem::FindFile(const std::string& path, bool executable_only) {
  if (path.empty()) return std::nullopt;
  std::vector<std::string> parts = SplitAt(path, '/');
  std::string found = path.front() == '/' ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    bool last = i + 1 == parts.size();
    if (part.empty() || part == "." || part == "..") {
      if (last) return std::nullopt;  // names a folder, not a file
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

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  // Block by block (character by character is slow), so that pipes work too.
  bytes.clear();
  std::vector<char> block(1 << 16);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
    bytes.insert(bytes.end(), block.data(), block.data() + in.gcount());
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, unsigned mode,
                         std::string& error) {
  namespace fs = std::filesystem;
  std::random_device random;
  fs::path target(path);
  fs::path temp = target;
  temp += ".tmp" + std::to_string(random() % 1000000u);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      error = "cannot write " + path;
      return false;
    }
  }
  std::error_code ec;
  fs::permissions(temp, static_cast<fs::perms>(mode), fs::perm_options::replace, ec);
  if (!ec) fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    error = "cannot write " + path + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace platform

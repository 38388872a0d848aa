#include "viewer/places/state_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/files.h"
#include "platform/signal_cleanup.h"
#include "viewer/core/digest.h"
#include "viewer/places/relocate.h"

namespace places {

namespace {

constexpr unsigned kStateFileMode = 0600;
constexpr mode_t kStateFolderMode = 0700;
constexpr int kSetAsideTries = 100;

std::string Because(int error) { return std::strerror(error); }

std::string NotSaved(const std::string& why) { return "Reading state not saved: " + why; }

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Every missing folder of path, owner-only; 0 or errno.
int MakeFolders(const std::string& path) {
  // The search starts at 1 to pass over the root's slash: "/a/b" makes "/a", then "/a/b".
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), kStateFolderMode) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) break;
  }
  // mkdir also gives EEXIST when a plain file has the name, so only this check shows that the path
  // is a folder.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

enum class ReadResult { Read, Missing, NotPlain, Failed };

// A plain file's bytes, never through a symbolic link, never waiting on a
// FIFO or a device.
ReadResult ReadStateFile(const std::string& path, std::string& text, int& error, platform::FileStamp* stamp = nullptr) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return error == ENOENT ? ReadResult::Missing : error == ELOOP ? ReadResult::NotPlain : ReadResult::Failed;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return ReadResult::NotPlain;
  }
  if (stamp) *stamp = platform::StampOfOpen(fd);
  std::vector<std::uint8_t> bytes;
  const bool read = platform::ReadAll(fd, bytes, kMaxStateFile + 1);
  error = errno;
  close(fd);
  if (!read && error != EFBIG) return ReadResult::Failed;
  text.assign(bytes.begin(), bytes.end());
  return ReadResult::Read;
}

}  // namespace

// A relative XDG_STATE_HOME is ignored and HOME is tried. The password entry is asked only when
// HOME is unset or empty; a relative HOME gives "", which turns reading state off.
std::string StateFolderFromEnvironment() {
  const char* off = std::getenv("DOCVIEW_STATE");
  if (off && std::string_view(off) == "off") return "";
  const char* state_home = std::getenv("XDG_STATE_HOME");
  if (state_home && state_home[0] == '/') return platform::Join(state_home, "docview");
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) {
    const passwd* entry = getpwuid(getuid());
    home = entry ? entry->pw_dir : nullptr;
  }
  if (!home || home[0] != '/') return "";
  return platform::Join(platform::Join(home, ".local/state"), "docview");
}

std::string StateStore::PathFor(const std::string& digest) const { return platform::Join(folder_, digest); }

// Tries "<digest>.damaged", then "-2" up to "-100" behind it, and renames to the first free name.
// If none is free or the rename fails, writable_ is cleared, so that a later Save does not replace
// the file that could not be kept.
std::string StateStore::SetAside(const std::string& path, const std::string& why) {
  for (int i = 1; i <= kSetAsideTries; ++i) {
    std::string aside = path + ".damaged";
    if (i > 1) {
      aside += '-';
      aside += std::to_string(i);
    }
    struct stat info {};
    // lstat sees the entry itself, so even a dangling symbolic link counts as taken.
    if (lstat(aside.c_str(), &info) == 0) continue;
    if (rename(path.c_str(), aside.c_str()) != 0) break;
    return "Reading state was " + why + "; kept as " + BaseName(aside);
  }
  writable_ = false;
  return "Reading state is " + why + " and cannot be set aside; not kept";
}

LoadedState StateStore::Load(const image::Document& image, const Edition& edition, const std::string& program) {
  LoadedState loaded;
  writable_ = false;
  if (!Enabled()) return loaded;
  if (int error = MakeFolders(folder_); error != 0) {
    loaded.problem = "Reading state not kept: " + folder_ + ": " + Because(error);
    return loaded;
  }
  writable_ = access(folder_.c_str(), W_OK | X_OK) == 0;
  if (!writable_) loaded.problem = "Reading state not kept: " + folder_ + ": " + Because(errno);
  if (writable_) RemoveLeftovers();

  const std::string path = PathFor(edition.digest.Hex());
  std::string text;
  int error = 0;
  Forget(edition.digest.Hex());
  switch (ReadStateFile(path, text, error, &stamp_)) {
    case ReadResult::Missing: break;
    case ReadResult::NotPlain:
      writable_ = false;
      loaded.problem = "Reading state not kept: " + BaseName(path) + " is not a plain file";
      return loaded;
    case ReadResult::Failed:
      writable_ = false;
      loaded.problem = "Reading state not kept: " + Because(error);
      return loaded;
    case ReadResult::Read: {
      // Only the lock of a writer that got no further.
      if (text.empty()) break;
      ReadingState state;
      std::string why;
      if (!ParseState(text, state, why)) {
        why = "damaged (" + why + ")";
      } else if (state.digest != edition.digest.Hex()) {
        why = "another document's";
      } else {
        known_ = state;
        state.program = program;
        loaded.state = std::move(state);
        return loaded;
      }
      Forget(edition.digest.Hex());
      if (writable_) loaded.problem = SetAside(path, why);
      else writable_ = false;
      return loaded;
    }
  }

  // No state for this edition: the latest one of an earlier edition.
  DIR* folder = opendir(folder_.c_str());
  if (!folder) return loaded;
  std::optional<ReadingState> best;
  bool best_same_program = false;
  timespec best_time{};
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (!viewer::IsDigestText(name) || name == edition.digest.Hex()) continue;
    const std::string other = PathFor(name);
    struct stat info {};
    std::string other_text;
    ReadingState state;
    std::string why;
    if (lstat(other.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (ReadStateFile(other, other_text, error) != ReadResult::Read || !ParseState(other_text, state, why)) continue;
    if (state.title != edition.title || state.digest != name) continue;
    const bool same_program = state.program == program;
    const bool later = info.st_mtim.tv_sec > best_time.tv_sec ||
                       (info.st_mtim.tv_sec == best_time.tv_sec && info.st_mtim.tv_nsec > best_time.tv_nsec);
    if (!best || (same_program && !best_same_program) || (same_program == best_same_program && later)) {
      best = std::move(state);
      best_same_program = same_program;
      best_time = info.st_mtim;
    }
  }
  closedir(folder);
  if (!best) return loaded;
  loaded.moved = RelocateState(*best, image, edition);
  best->program = program;
  loaded.from_other_edition = true;
  loaded.state = std::move(best);
  return loaded;
}

std::optional<ReadingState> StateStore::Peek(const std::string& short_digest) const {
  if (!Enabled() || !viewer::IsDigestText(short_digest, true)) return std::nullopt;
  DIR* folder = opendir(folder_.c_str());
  if (!folder) return std::nullopt;
  std::optional<ReadingState> found;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    // When several digests begin alike, the first sound file in folder order is returned; an
    // unsound one does not end the search.
    if (!viewer::IsDigestText(name) || !name.starts_with(short_digest)) continue;
    std::string text;
    int error = 0;
    ReadingState state;
    std::string why;
    if (ReadStateFile(PathFor(name), text, error) == ReadResult::Read && ParseState(text, state, why) &&
        state.digest == name) {
      found = std::move(state);
      break;
    }
  }
  closedir(folder);
  return found;
}

StateStore::Current StateStore::ReadCurrent(const std::string& path, const std::string& digest, ReadingState& current,
                                            std::string& why) const {
  current = ReadingState{};
  std::string text;
  int error = 0;
  switch (ReadStateFile(path, text, error)) {
    case ReadResult::Missing: return Current::Sound;
    case ReadResult::NotPlain: why = BaseName(path) + " is not a plain file"; return Current::Unreadable;
    case ReadResult::Failed: why = Because(error); return Current::Unreadable;
    case ReadResult::Read: break;
  }
  if (text.empty()) return Current::Sound;
  if (!ParseState(text, current, why)) why = "damaged (" + why + ")";
  else if (current.digest != digest) why = "another document's";
  else return Current::Sound;
  current = ReadingState{};
  return Current::Unsound;
}

std::string StateStore::Save(ReadingState& state, bool write) {
  if (!writable_ || state.digest.empty()) return "";
  if (known_.digest != state.digest) Forget(state.digest);
  const std::string path = PathFor(state.digest);
  if (!write && platform::StampOf(path.c_str()) == stamp_) return "";
  // The handler of an ending signal would wait for this lock.
  const platform::EndSignalsHeld held;
  const platform::FileLock lock(path, true, kLockPatienceMs);
  if (!lock.Held())
    return NotSaved(lock.Error() == EWOULDBLOCK ? "another viewer keeps its file locked" : Because(lock.Error()));
  std::string why, problem;
  int lost = 0;
  // What another viewer wrote since is taken in first; then the file is
  // known, and this viewer's state is what it is to hold.
  if (platform::StampOfOpen(lock.Fd()) != stamp_) {
    ReadingState current;
    const Current read = ReadCurrent(path, state.digest, current, why);
    if (read == Current::Unreadable) return NotSaved(why);
    if (read == Current::Unsound) problem = SetAside(path, why);
    if (!writable_) return problem;
    state = MergeState(known_, state, current, lost);
    known_ = std::move(current);
    known_.digest = state.digest;
    stamp_ = platform::StampOf(path.c_str());
  }
  if (!write) return problem;
  const std::string text = SerializeState(state);
  const int error =
      platform::ReplaceFile(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, kStateFileMode);
  if (error != 0) return NotSaved(Because(error));
  stamp_ = platform::StampOf(path.c_str());
  known_ = state;
  return lost > 0 ? "Every bookmark is in use by now: one made here is not kept" : problem;
}

std::string StateStore::ChangesForSignal(std::string_view text, const ReadingState& state) const {
  std::string changes;
  for (std::size_t at = text.find('\n') + 1; at < text.size();) {
    const std::size_t end = text.find('\n', at) + 1;
    const std::string_view line = text.substr(at, end - at);
    if (line.starts_with("last ") || (line.starts_with("search ") && state.search_text != known_.search_text))
      changes += line;
    at = end;
  }
  return changes;
}

void StateStore::Forget(const std::string& digest) {
  known_ = ReadingState{};
  known_.digest = digest;
  stamp_ = platform::FileStamp{};
}

void StateStore::RemoveLeftovers() const {
  DIR* folder = opendir(folder_.c_str());
  if (!folder) return;
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    const std::string digest = name.substr(0, viewer::kDigestHexDigits);
    if (!viewer::IsDigestText(digest) ||
        !(platform::IsTemporaryName(name, digest) || name == digest + std::string(platform::kEndSignalSuffix)))
      continue;
    const std::string path = PathFor(name);
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        now - info.st_mtime < kLeftoverSeconds)
      continue;
    // A writer at work holds the lock of the state it writes.
    const platform::FileLock lock(PathFor(digest), false, 0);
    if (lock.Held() || lock.Error() == ENOENT) unlink(path.c_str());
  }
  closedir(folder);
}

}  // namespace places

/*
 * Keeps reading state in one file per edition, named by its digest. Load makes the folder, decides
 * whether it can be written, and reads this edition's file; if there is none, it picks the best
 * file with the same title and has RelocateState fit its places to this edition. Load sets
 * writable_, and SetAside may clear it; Save writes nothing while it is false, so Load must run
 * before Save. Peek only reads and does not depend on Load. Problems come back as text and do not
 * stop the caller.
 */
#include "viewer/places/state_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "viewer/core/digest.h"
#include "viewer/places/relocate.h"

namespace places {

namespace {

constexpr unsigned kStateFileMode = 0600;
constexpr mode_t kStateFolderMode = 0700;
constexpr int kSetAsideTries = 100;

std::string Because(int error) { return std::strerror(error); }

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
ReadResult ReadStateFile(const std::string& path, std::string& text, int& error) {
  // With O_NOFOLLOW a symbolic link at the end of the path fails with ELOOP, reported as NotPlain.
  // O_NONBLOCK keeps the open from waiting for a FIFO's writer. A folder does open for reading and
  // is turned away by the S_ISREG check.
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
  std::vector<std::uint8_t> bytes;
  const bool read = platform::ReadAll(fd, bytes, kMaxStateFile + 1);
  // Taken before close, which may change errno. It has a meaning only when ReadAll failed.
  error = errno;
  close(fd);
  // EFBIG does not count as a failed read: the bytes go on to ParseState, which has its own size
  // limit.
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

LoadedState StateStore::Load(const docimage::Document& image, const Edition& edition, const std::string& program) {
  LoadedState loaded;
  writable_ = false;
  if (!Enabled()) return loaded;
  if (int error = MakeFolders(folder_); error != 0) {
    loaded.problem = "Reading state not kept: " + folder_ + ": " + Because(error);
    return loaded;
  }
  // A folder that can be read but not written still gives its state below; only saving is off.
  writable_ = access(folder_.c_str(), W_OK | X_OK) == 0;
  if (!writable_) loaded.problem = "Reading state not kept: " + folder_ + ": " + Because(errno);

  const std::string path = PathFor(edition.digest.Hex());
  std::string text;
  int error = 0;
  switch (ReadStateFile(path, text, error)) {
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
      ReadingState state;
      std::string why;
      if (!ParseState(text, state, why)) {
        why = "damaged (" + why + ")";
      } else if (state.digest != edition.digest.Hex()) {
        why = "another document's";
      } else {
        // Set to the running program, so the next Save records it as the last to show the
        // document.
        state.program = program;
        loaded.state = std::move(state);
        return loaded;
      }
      if (writable_) loaded.problem = SetAside(path, why);
      else writable_ = false;
      // A file set aside ends the search: earlier editions are consulted only when this edition
      // has no file at all.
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
    // Files of other editions that cannot be read or parsed are passed over silently and left
    // where they are.
    if (ReadStateFile(other, other_text, error) != ReadResult::Read || !ParseState(other_text, state, why)) continue;
    if (state.title != edition.title || state.digest != name) continue;
    const bool same_program = state.program == program;
    const bool later = info.st_mtim.tv_sec > best_time.tv_sec ||
                       (info.st_mtim.tv_sec == best_time.tv_sec && info.st_mtim.tv_nsec > best_time.tv_nsec);
    // The same program outranks a later time: a file of this program from time 100 beats another
    // program's from time 200. Between equals the later one wins, and at equal times the one met
    // first stays.
    if (!best || (same_program && !best_same_program) || (same_program == best_same_program && later)) {
      best = std::move(state);
      best_same_program = same_program;
      best_time = info.st_mtim;
    }
  }
  closedir(folder);
  if (!best) return loaded;
  loaded.moved = RelocateState(*best, image, edition);
  // Set only after the choice, which compares the program names stored in the files.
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

std::string StateStore::Save(const ReadingState& state) {
  // An empty result therefore also means that nothing was written because saving is off.
  if (!writable_) return "";
  const std::string text = SerializeState(state);
  // The file is chosen by the state's own digest, not by the edition last loaded.
  const int error = platform::ReplaceFile(PathFor(state.digest),
                                          {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                          kStateFileMode);
  return error == 0 ? "" : "Reading state not saved: " + Because(error);
}

}  // namespace places

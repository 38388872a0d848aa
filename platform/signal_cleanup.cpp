#include "platform/signal_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace platform {
namespace {

struct CleanupSlot {
  volatile sig_atomic_t in_use = 0;
  char path[kSignalCleanupPathMax] = {};
};
CleanupSlot g_slots[kSignalCleanupSlots];

// Two copies, so that a signal arriving while one is being filled finds
// the other one whole.
struct EndSignalFile {
  char path[kSignalCleanupPathMax] = {};
  char temporary[kSignalCleanupPathMax] = {};
  char content[kEndSignalFileMax] = {};
  std::size_t length = 0;
  FileStamp expected;
  char patch[kEndSignalPatchMax] = {};
  std::size_t patch_length = 0;
};
EndSignalFile g_end_files[2];
volatile sig_atomic_t g_end_file = -1;  // the whole copy, -1 for none
void (*volatile g_end_writer)() = nullptr;

volatile pid_t g_child = 0;

// The file as another process left it, and that file patched.
char g_found[kEndSignalFileMax + 1];
char g_patched[kEndSignalFileMax + kEndSignalPatchMax];

struct Text {
  const char* data;
  std::size_t length;
};

// The first word of a line (up to a blank or its end).
Text FirstWord(Text line) {
  std::size_t n = 0;
  while (n < line.length && line.data[n] != ' ' && line.data[n] != '\n') ++n;
  return {line.data, n};
}

bool Same(Text a, Text b) { return a.length == b.length && std::memcmp(a.data, b.data, a.length) == 0; }

// The line of text starting at `at`, its line end included.
Text LineAt(Text text, std::size_t at) {
  std::size_t end = at;
  while (end < text.length && text.data[end] != '\n') ++end;
  return {text.data + at, (end < text.length ? end + 1 : end) - at};
}

bool PatchNames(Text patch, Text name) {
  for (std::size_t at = 0; at < patch.length;) {
    const Text line = LineAt(patch, at);
    if (Same(FirstWord(line), name)) return true;
    at += line.length;
  }
  return false;
}

// found with patch's records in place of its own; its length, or 0 when
// found is not of content's format.
std::size_t Patch(Text found, Text content, Text patch, char* out) {
  if (found.data[found.length - 1] != '\n') return 0;  // cut short: not a whole file
  const Text format = LineAt(found, 0);
  if (format.length == 0 || !Same(format, LineAt(content, 0)) || format.data[format.length - 1] != '\n') return 0;
  std::size_t length = 0;
  for (std::size_t at = 0; at < found.length;) {
    const Text line = LineAt(found, at);
    if (at == 0 || !PatchNames(patch, FirstWord(line))) {
      std::memcpy(out + length, line.data, line.length);
      length += line.length;
    }
    at += line.length;
  }
  std::memcpy(out + length, patch.data, patch.length);
  return length + patch.length;
}

// The file under the lock, patched; its length or 0.
std::size_t PatchedFile(int lock, const EndSignalFile& file) {
  std::size_t length = 0;
  for (ssize_t n;
       length <= kEndSignalFileMax && (n = read(lock, g_found + length, kEndSignalFileMax + 1 - length)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;
    length += static_cast<std::size_t>(n);
  }
  if (length == 0 || length > kEndSignalFileMax) return 0;
  return Patch({g_found, length}, {file.content, file.length}, {file.patch, file.patch_length}, g_patched);
}

// Writes bytes to the temporary file and renames it over the file.
void Replace(const EndSignalFile& file, const char* bytes, std::size_t length) {
  // A temporary file left by an earlier end is only a name in our way.
  unlink(file.temporary);
  const int fd = open(file.temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool written = WriteAll(fd, bytes, length) && fsync(fd) == 0;
  close(fd);
  if (!written || rename(file.temporary, file.path) != 0) unlink(file.temporary);
}

// Named only by WriteAtEndSignal: a program that leaves no file behind
// carries none of this.
void WriteEndFile() {
  const int which = g_end_file;
  if (which < 0) return;
  const EndSignalFile& file = g_end_files[which];
  const int lock = LockFile(file.path, false, kEndSignalLockPatienceMs);
  if (lock < 0) {
    if (errno == ENOENT && !file.expected.exists) Replace(file, file.content, file.length);
    return;
  }
  if (StampOfOpen(lock) == file.expected) {
    Replace(file, file.content, file.length);
  } else if (file.patch_length > 0) {
    const std::size_t length = PatchedFile(lock, file);
    if (length > 0) Replace(file, g_patched, length);
  }
  close(lock);
}

}  // namespace

int RemoveAtFatalSignal(std::string_view path) {
  // The terminating null needs a byte, so the longest path accepted is 4095 bytes.
  if (path.empty() || path.size() >= static_cast<std::size_t>(kSignalCleanupPathMax)) return -1;
  for (int slot = 0; slot < kSignalCleanupSlots; ++slot) {
    CleanupSlot& s = g_slots[slot];
    if (s.in_use) continue;
    std::memcpy(s.path, path.data(), path.size());
    s.path[path.size()] = '\0';
    // The path is complete before a handler can see the slot in use.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    s.in_use = 1;
    return slot;
  }
  return -1;
}

void ForgetAtFatalSignal(int slot) {
  if (slot < 0 || slot >= kSignalCleanupSlots) return;
  // Only the flag is cleared: the file stays on disk and the slot can be reused.
  g_slots[slot].in_use = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void RemoveFilesForFatalSignal() {
  for (CleanupSlot& s : g_slots)
    if (s.in_use) unlink(s.path);
}

bool WriteAtEndSignal(std::string_view path, std::string_view content, const FileStamp& expected,
                      std::string_view patch) {
  constexpr std::string_view k_suffix = kEndSignalSuffix;
  if (path.empty() || path.size() + k_suffix.size() >= static_cast<std::size_t>(kSignalCleanupPathMax) ||
      content.size() > kEndSignalFileMax || patch.size() > kEndSignalPatchMax)
    return false;
  const int spare = g_end_file == 0 ? 1 : 0;
  EndSignalFile& file = g_end_files[spare];
  std::memcpy(file.path, path.data(), path.size());
  file.path[path.size()] = '\0';
  std::memcpy(file.temporary, path.data(), path.size());
  std::memcpy(file.temporary + path.size(), k_suffix.data(), k_suffix.size());
  file.temporary[path.size() + k_suffix.size()] = '\0';
  std::memcpy(file.content, content.data(), content.size());
  file.length = content.size();
  file.expected = expected;
  std::memcpy(file.patch, patch.data(), patch.size());
  file.patch_length = patch.size();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_end_file = spare;
  g_end_writer = WriteEndFile;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return true;
}

void ForgetEndSignalFile() {
  g_end_file = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void WriteFileForEndSignal() {
  if (g_end_writer != nullptr) g_end_writer();
}

void EndWithProcess(pid_t child) {
  g_child = child;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void PassSignalToChild(int sig) {
  const pid_t child = g_child;
  if (child <= 0 || (kill(-child, sig) != 0 && kill(child, sig) != 0)) return;
  // Reaped here, the child cannot be mistaken for a live one; the steps are
  // short, so that a child that ends at once costs no more than a step.
  constexpr int kStepMs = 10;
  const timespec step{0, kStepMs * 1000000L};
  for (int waited = 0; waited < kChildEndWaitMs; waited += kStepMs) {
    const pid_t done = waitpid(child, nullptr, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) return;
    nanosleep(&step, nullptr);
  }
}

EndSignalsHeld::EndSignalsHeld() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, sig);
  sigprocmask(SIG_BLOCK, &ending, &saved_);
}

EndSignalsHeld::~EndSignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace platform

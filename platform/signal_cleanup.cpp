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
};
EndSignalFile g_end_files[2];
volatile sig_atomic_t g_end_file = -1;  // the whole copy, -1 for none

volatile pid_t g_child = 0;

}  // namespace

int RemoveAtFatalSignal(std::string_view path) {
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
  g_slots[slot].in_use = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void RemoveFilesForFatalSignal() {
  for (CleanupSlot& s : g_slots)
    if (s.in_use) unlink(s.path);
}

bool WriteAtEndSignal(std::string_view path, std::string_view content) {
  constexpr std::string_view k_suffix = ".ending";
  if (path.empty() || path.size() + k_suffix.size() >= static_cast<std::size_t>(kSignalCleanupPathMax) ||
      content.size() > kEndSignalFileMax)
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
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_end_file = spare;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return true;
}

void ForgetEndSignalFile() {
  g_end_file = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void WriteFileForEndSignal() {
  const int which = g_end_file;
  if (which < 0) return;
  const EndSignalFile& file = g_end_files[which];
  // A temporary file left by an earlier end is only a name in our way.
  unlink(file.temporary);
  const int fd = open(file.temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool written = WriteAll(fd, file.content, file.length) && fsync(fd) == 0;
  close(fd);
  if (!written || rename(file.temporary, file.path) != 0) unlink(file.temporary);
}

void EndWithProcess(pid_t child) {
  g_child = child;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void PassSignalToChild(int sig) {
  const pid_t child = g_child;
  if (child <= 0 || kill(child, sig) != 0) return;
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

}  // namespace platform

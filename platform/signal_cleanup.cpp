#include "platform/signal_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace platform {
namespace {

struct CleanupSlot {
  volatile sig_atomic_t in_use = 0;
  char path[kSignalCleanupPathMax] = {};
};
CleanupSlot g_slots[kSignalCleanupSlots];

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

}  // namespace platform

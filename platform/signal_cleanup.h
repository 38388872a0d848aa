// Files that must not outlive the process when a signal ends it, such as
// the private swap file of a program run. The terminal back end's handlers
// for ending and crash signals remove them before the process dies. The
// paths are copied in when registered, so the handler only calls unlink.
#pragma once

#include <string_view>

namespace platform {

constexpr int kSignalCleanupSlots = 8;
constexpr int kSignalCleanupPathMax = 4096;

// Registers a file to remove at such an end. The slot to hand to
// ForgetAtFatalSignal, or -1 when the list is full or the path too long.
int RemoveAtFatalSignal(std::string_view path);
// The file is no longer to be removed (slot -1 is ignored).
void ForgetAtFatalSignal(int slot);
// Removes every registered file. Async-signal-safe.
void RemoveFilesForFatalSignal();

}  // namespace platform

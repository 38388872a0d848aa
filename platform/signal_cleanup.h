// Files that must not outlive the process when a signal ends it, such as
// the private swap file of a program run, and one file that an ending
// signal leaves behind. The terminal back end's handlers
// for ending and crash signals remove them before the process dies. The
// paths are copied in when registered, so the handler only calls unlink.
#pragma once

#include <sys/types.h>

#include <cstddef>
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

// A small file to leave behind when an ending signal (not a crash) ends the
// process, such as the reader's last place: the handler writes the content
// to a new temporary file beside path (owner-only, never through a link),
// makes it durable and renames it over path. Each call replaces the
// content; a content or path above the limits is refused (false).
constexpr std::size_t kEndSignalFileMax = 128 * 1024;
bool WriteAtEndSignal(std::string_view path, std::string_view content);
// Nothing is to be written any more.
void ForgetEndSignalFile();
// Writes the file, if there is one. Async-signal-safe.
void WriteFileForEndSignal();

// A program this process is waiting for, which an ending signal is passed
// on to, so that it does not outlive the process (0: none any more).
void EndWithProcess(pid_t child);
// Sends the signal to that program and waits up to kChildEndWaitMs for it
// to end. Async-signal-safe.
constexpr int kChildEndWaitMs = 500;
void PassSignalToChild(int sig);

}  // namespace platform

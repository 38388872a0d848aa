// Files that must not outlive the process when a signal ends it, such as
// the private swap file of a program run, and one file that an ending
// signal leaves behind. The terminal back end's handlers
// for ending and crash signals remove them before the process dies. The
// paths are copied in when registered, so the handler only calls unlink.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <string_view>

#include "platform/files.h"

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
// process, such as the reader's last place. The file is a first line
// naming its format, then records of one line each, named by their first
// word. The handler takes the file's lock (LockFile) and writes, to a new
// temporary file beside path (path + kEndSignalSuffix, owner-only, never
// through a link) that is made durable and renamed over path: content
// when the file is still as expected; when another process changed it
// since, the file as it is now with the records of patch in place of its
// own records of the same names (only when its first line is content's).
// Each call replaces the content; a content, patch or path above the
// limits is refused (false).
constexpr std::size_t kEndSignalFileMax = 128 * 1024;
constexpr std::size_t kEndSignalPatchMax = 8 * 1024;
constexpr std::string_view kEndSignalSuffix = ".ending";
// How long the handler waits for another process to let go of the lock.
constexpr int kEndSignalLockPatienceMs = 200;
bool WriteAtEndSignal(std::string_view path, std::string_view content, const FileStamp& expected,
                      std::string_view patch = {});
// Nothing is to be written any more.
void ForgetEndSignalFile();
// Writes the file, if there is one. Async-signal-safe.
void WriteFileForEndSignal();

// A program this process is waiting for, which an ending signal is passed
// on to, so that it does not outlive the process (0: none any more).
void EndWithProcess(pid_t child);
// Sends the signal to that program's process group (to the program alone
// while it has none yet) and waits up to kChildEndWaitMs for the program
// to end. Async-signal-safe.
constexpr int kChildEndWaitMs = 500;
void PassSignalToChild(int sig);

// While alive, the ending signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) wait:
// for work that holds a file's lock, which the handler would wait for.
class EndSignalsHeld {
 public:
  EndSignalsHeld();
  ~EndSignalsHeld();
  EndSignalsHeld(const EndSignalsHeld&) = delete;
  EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace platform

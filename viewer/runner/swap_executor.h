// The swap-out executor: while a child program runs, what the viewer would
// give back (its screen, its window stack and its own state) is written to
// a private swap file; afterwards it is read back, checked against what was
// written and put back in place. A child process never shares the viewer's
// memory here, so this keeps the executor's cycle, states and status values
// with nothing to swap but that state. There is no expanded memory: the swap
// file is the only place, and nothing of the expanded-memory path is kept.
//
// Cycle: idle -> prepared on file (PrepareSwapSpace) -> swapped out ->
// child running -> swapped in -> prepared (RunSwappedOut returns) -> idle
// (ReleaseSwapSpace). When the state cannot be brought back the swap file
// is removed before the program ends. An exit handler chained in front of Platform's
// before_exit releases whatever is still reserved when the program ends,
// and while the swap file exists a signal that ends the program removes it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace runner {

// What a swapped run saves and puts back.
struct SwapImage {
  std::function<std::vector<std::uint8_t>()> save;
  // False when the bytes cannot be taken back.
  std::function<bool(std::span<const std::uint8_t>)> restore;
};

// Status of RunSwappedOut besides the DOS status of the child's run.
constexpr int kSwapNotDone = 1;  // no swap space, or the state could not be written out
// Exit codes when the state cannot be brought back.
constexpr int kExitMemoryLost = 255;  // the state could not be taken back into memory
constexpr int kExitSwapFileLost = 254;  // the swap file could not be positioned or read back whole

// Bytes moved per write or read of the swap file.
constexpr std::size_t kSwapChunk = 32768;

struct SwapState {
  std::int32_t SwapByteCount = 0;  // bytes in the swapped state
  bool SwapFileActive = false;    // the swap file is created and open
  std::string SwapFilePath;       // the name given to PrepareSwapSpace
  std::unique_ptr<platform::File> SwapFile;
  // The swap file's place in the list of files a fatal signal removes (-1: none).
  int SignalCleanupSlot = -1;
};

class SwapExecutor {
 public:
  SwapExecutor(platform::Platform& platform, platform::FileSystem& files, platform::ChildProcesses& children, SwapImage image);
  ~SwapExecutor();
  SwapExecutor(const SwapExecutor&) = delete;
  SwapExecutor& operator=(const SwapExecutor&) = delete;

  // Reserves the swap file of that name when the free space on its file
  // system is strictly more than SwapByteCount. False when the executor is
  // already prepared, when there is nothing to swap, or when no file can be had.
  bool PrepareSwapSpace(const std::string& name);
  // Writes the state out, runs the child, reads the state back and puts it
  // in place. 0 when the child ran, kSwapNotDone when nothing ran, or the
  // DOS status of the failed run. Ends the program with kExitSwapFileLost or
  // kExitMemoryLost when the state cannot be brought back.
  int RunSwappedOut(const std::string& path, const std::string& command_line);
  // Closes and deletes the swap file; nothing when none is reserved.
  void ReleaseSwapSpace();

  SwapState state;

 private:
  bool WriteOut(std::span<const std::uint8_t> bytes);
  void ReadBackOrEnd(std::size_t size, std::uint64_t checksum);
  [[noreturn]] void EndLosingState(int code);
  void ForgetSignalCleanup();

  platform::Platform& platform_;
  platform::FileSystem& files_;
  platform::ChildProcesses& children_;
  SwapImage image_;
  std::shared_ptr<SwapExecutor*> self_;  // cleared on destruction, read by the exit handler
};

}  // namespace runner

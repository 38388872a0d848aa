#include "viewer/runner/swap_executor.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/signal_cleanup.h"

namespace runner {

namespace {

std::uint64_t Checksum(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

SwapExecutor::SwapExecutor(platform::Platform& platform, platform::FileSystem& files, platform::ChildProcesses& children,
                           SwapImage image)
    : platform_(platform), files_(files), children_(children), image_(std::move(image)),
      self_(std::make_shared<SwapExecutor*>(this)) {
  // The handler holds its own share of the pointer cell, so it may outlive the executor: once the
  // destructor has nulled the cell, it only calls the previous handler.
  platform_.before_exit = [alive = self_, previous = platform_.before_exit] {
    if (*alive != nullptr) (*alive)->ReleaseSwapSpace();
    if (previous) previous();
  };
}

SwapExecutor::~SwapExecutor() {
  ReleaseSwapSpace();
  *self_ = nullptr;
}

bool SwapExecutor::PrepareSwapSpace(const std::string& name) {
  if (state.SwapFileActive) return false;
  std::size_t size = image_.save ? image_.save().size() : 0;
  state.SwapByteCount = static_cast<std::int32_t>(std::min<std::size_t>(size, INT32_MAX));
  if (state.SwapByteCount <= 0) return false;
  if (name.empty()) return false;
  if (files_.FreeBytes(name) <= state.SwapByteCount) return false;
  std::unique_ptr<platform::File> file = files_.CreatePrivate(name);
  if (!file) return false;
  state.SwapFile = std::move(file);
  state.SwapFilePath = name;
  state.SwapFileActive = true;
  state.SignalCleanupSlot = platform::RemoveAtFatalSignal(name);
  return true;
}

bool SwapExecutor::WriteOut(std::span<const std::uint8_t> bytes) {
  // Each run writes from the start of the same file. A shorter image may leave old bytes behind
  // it, which do no harm because only the new size is read back.
  if (!state.SwapFile->SeekToStart()) return false;
  // For example, 70000 bytes go out as 32768, 32768 and 4464.
  for (std::size_t done = 0; done < bytes.size(); done += kSwapChunk) {
    std::span<const std::uint8_t> chunk = bytes.subspan(done, std::min(kSwapChunk, bytes.size() - done));
    if (state.SwapFile->Write(chunk) != static_cast<std::int64_t>(chunk.size())) return false;
  }
  state.SwapFile->Commit();
  return true;
}

int SwapExecutor::RunSwappedOut(const std::string& path, const std::string& command_line) {
  if (!state.SwapFileActive) return kSwapNotDone;
  std::size_t size;
  std::uint64_t checksum;
  {
    // The image is taken afresh, since the state may have changed after PrepareSwapSpace measured
    // it.
    std::vector<std::uint8_t> bytes = image_.save();
    if (bytes.empty() || bytes.size() > INT32_MAX) return kSwapNotDone;
    if (!WriteOut(bytes)) return kSwapNotDone;
    state.SwapByteCount = static_cast<std::int32_t>(bytes.size());
    size = bytes.size();
    checksum = Checksum(bytes);
  }  // the saved copy is given back while the child runs
  int status = children_.Run(path, command_line);
  // This runs even when the child failed to start; its status is passed on afterwards.
  ReadBackOrEnd(size, checksum);
  return status;
}

// Restore is called only after the length and checksum have matched, so damaged bytes never reach
// the live state.
void SwapExecutor::ReadBackOrEnd(std::size_t size, std::uint64_t checksum) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(size);
  } catch (const std::bad_alloc&) {
    EndLosingState(kExitMemoryLost);
  }
  if (!state.SwapFile->SeekToStart()) EndLosingState(kExitSwapFileLost);
  for (std::size_t done = 0; done < size; done += kSwapChunk) {
    std::span<std::uint8_t> chunk = std::span(bytes).subspan(done, std::min(kSwapChunk, size - done));
    if (state.SwapFile->Read(chunk) != static_cast<std::int64_t>(chunk.size())) EndLosingState(kExitSwapFileLost);
  }
  if (Checksum(bytes) != checksum) EndLosingState(kExitSwapFileLost);
  if (!image_.restore(bytes)) EndLosingState(kExitMemoryLost);
}

// The state is lost: the program ends at once. The swap file, of no use to
// anyone now, is removed first.
void SwapExecutor::EndLosingState(int code) {
  ReleaseSwapSpace();
  platform_.Exit(code);
  std::abort();  // Exit never returns
}

void SwapExecutor::ReleaseSwapSpace() {
  if (!state.SwapFileActive) return;
  state.SwapFile.reset();
  files_.Remove(state.SwapFilePath);
  ForgetSignalCleanup();
  state.SwapFileActive = false;
}

void SwapExecutor::ForgetSignalCleanup() {
  platform::ForgetAtFatalSignal(state.SignalCleanupSlot);
  state.SignalCleanupSlot = -1;
}

}  // namespace runner

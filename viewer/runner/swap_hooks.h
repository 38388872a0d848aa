// The start-up binding of the runner entry to the swap-out executor.
#pragma once

#include "viewer/runner/swapping_runner.h"
#include "viewer/runner/swap_executor.h"

namespace runner {

// SwapRunHook := RunSwappedOut, SwapPrepareHook := PrepareSwapSpace,
// SwapReleaseHook := ReleaseSwapSpace.
inline void BindSwapHooks(SwappingRunner& runner, SwapExecutor& executor) {
  runner.state.SwapRunHook = [&executor](const std::string& path, const std::string& params) {
    return executor.RunSwappedOut(path, params);
  };
  runner.state.SwapPrepareHook = [&executor](const std::string& name) { return executor.PrepareSwapSpace(name); };
  runner.state.SwapReleaseHook = [&executor] { executor.ReleaseSwapSpace(); };
}

}  // namespace runner

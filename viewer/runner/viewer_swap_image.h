// What the viewer gives back while a program runs: its screen (cells, cursor,
// blink mode, the console's window and attribute), its window stack and its
// own state. Saved as bytes for the swap file and put back from them.
#pragma once

#include "viewer/core/viewer.h"
#include "viewer/runner/swap_executor.h"

namespace runner {

SwapImage ViewerSwapImage(viewer::Viewer& viewer);

}  // namespace runner

// The help screen: every key of the command loop, grouped, made from the
// key binding table so that it lists exactly what the keys do.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "viewer/core/key_bindings.h"
#include "viewer/core/viewer.h"

namespace viewer {

// The screen's lines: each group's name, then its keys and what they do.
std::vector<std::string> HelpLines(std::span<const Binding> table);

// F1 and H: the list in a window until Esc or F1.
void ShowHelp(Viewer& viewer);

}  // namespace viewer

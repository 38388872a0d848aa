// The help screen: every key of the command loop, grouped, made from the
// key binding table so that it lists exactly what the keys do.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "viewer/core/key_bindings.h"
#include "viewer/core/viewer.h"

namespace viewer {

// Columns inside the help window's frame.
inline constexpr std::size_t kHelpWidth = platform::kColumns - 2;

// The screen's lines: each group's name, then its keys and what they do; a
// description longer than the width goes on, word by word, on the lines
// below, under its first word.
std::vector<std::string> HelpLines(std::span<const Binding> table, std::size_t width = kHelpWidth);

// The keys the help screen lists for this viewer: those of the file list
// only where files were named on the command line (a reader that carries
// its document has none).
std::vector<Binding> HelpBindings(const Viewer& viewer);

// F1 and H: the list in a window until Esc or F1.
void ShowHelp(Viewer& viewer);

}  // namespace viewer

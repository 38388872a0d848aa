// Errors and warnings about an input, and how they are written out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/docimage/transliteration.h"

namespace docimage {

// One finding about the source. Line and column count from 1; 0 when the
// finding is about the whole file.
struct Diagnostic {
  std::size_t line = 0;
  std::size_t column = 0;
  bool error = true;
  std::string message;
};

bool HasError(const std::vector<Diagnostic>& diagnostics);
// One warning for each kind of stand-in the tally counted, at its first place;
// one for curly quotes, dashes and ellipses together.
void AddStandInWarnings(const StandInTally& tally, std::vector<Diagnostic>& out);
// Line order, findings about the whole file last.
void SortDiagnostics(std::vector<Diagnostic>& diagnostics);
// "FILE:LINE:COLUMN: error: what is wrong" (or "warning:").
std::string FormatDiagnostic(const std::string& file_name, const Diagnostic& d);
// Each diagnostic on its own line, at most kMaxShownDiagnostics of them:
// the errors first, then the warnings in the room left, each in the order
// given; then a line that counts each kind, when some are not shown.
inline constexpr std::size_t kMaxShownDiagnostics = 50;
std::string FormatDiagnostics(const std::string& file_name, const std::vector<Diagnostic>& diagnostics);

}  // namespace docimage

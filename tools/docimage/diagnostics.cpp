#include "tools/docimage/diagnostics.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace docimage {

bool HasError(const std::vector<Diagnostic>& diagnostics) {
  return std::any_of(diagnostics.begin(), diagnostics.end(), [](const Diagnostic& d) { return d.error; });
}

std::string FormatDiagnostic(const std::string& file_name, const Diagnostic& d) {
  std::string where = file_name + ":";
  if (d.line != 0) where += std::to_string(d.line) + ":" + std::to_string(std::max<std::size_t>(d.column, 1)) + ":";
  return where + (d.error ? " error: " : " warning: ") + d.message;
}

void SortDiagnostics(std::vector<Diagnostic>& diagnostics) {
  // In line order; findings about the whole file come last.
  auto key = [](const Diagnostic& d) { return d.line == 0 ? SIZE_MAX : d.line; };
  std::stable_sort(diagnostics.begin(), diagnostics.end(),
                   [&](const Diagnostic& a, const Diagnostic& b) { return key(a) < key(b); });
}

namespace {

std::string Count(std::size_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

}  // namespace

std::string FormatDiagnostics(const std::string& file_name, const std::vector<Diagnostic>& diagnostics) {
  // Errors first, so that no warning hides the fault that stops the build;
  // warnings in the room they leave.
  std::size_t errors = 0;
  for (const Diagnostic& d : diagnostics) errors += d.error ? 1 : 0;
  const std::size_t warnings = diagnostics.size() - errors;
  const std::size_t shown_errors = std::min(errors, kMaxShownDiagnostics);
  const std::size_t shown_warnings = std::min(warnings, kMaxShownDiagnostics - shown_errors);
  std::string out;
  for (bool error : {true, false}) {
    std::size_t room = error ? shown_errors : shown_warnings;
    for (std::size_t i = 0; i < diagnostics.size() && room > 0; ++i) {
      if (diagnostics[i].error != error) continue;
      out += FormatDiagnostic(file_name, diagnostics[i]) + "\n";
      --room;
    }
  }
  if (shown_errors + shown_warnings < diagnostics.size())
    out += file_name + ": " + Count(errors, "error") + " and " + Count(warnings, "warning") + " in all; " +
           Count(errors - shown_errors, "error") + " and " + Count(warnings - shown_warnings, "warning") +
           " not shown\n";
  return out;
}

void AddStandInWarnings(const StandInTally& tally, std::vector<Diagnostic>& out) {
  // Curly quotes, dashes and ellipses are ordinary typography: one line,
  // at the first of them, says what became of them all.
  std::string typography;
  const StandInCount* first = nullptr;
  for (std::size_t k = 0; k < kStandInKinds; ++k) {
    const StandInCount& c = tally.kinds[k];
    const auto kind = static_cast<StandInKind>(k);
    if (c.count == 0) continue;
    if (kind != StandInKind::Quote && kind != StandInKind::Dash && kind != StandInKind::Ellipsis) {
      out.push_back({c.line, c.column, false, StandInMessage(kind, c)});
      continue;
    }
    typography += (typography.empty() ? "typography: " : ", ") + StandInMessage(kind, c);
    if (!first || std::pair(c.line, c.column) < std::pair(first->line, first->column)) first = &c;
  }
  if (first) out.push_back({first->line, first->column, false, typography});
}

}  // namespace docimage

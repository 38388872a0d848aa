#include "tools/docimage/diagnostics.h"

#include <algorithm>
#include <cstdint>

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

std::string FormatDiagnostics(const std::string& file_name, const std::vector<Diagnostic>& diagnostics) {
  std::string out;
  for (std::size_t i = 0; i < diagnostics.size() && i < kMaxShownDiagnostics; ++i)
    out += FormatDiagnostic(file_name, diagnostics[i]) + "\n";
  if (diagnostics.size() > kMaxShownDiagnostics) {
    std::size_t errors = 0, warnings = 0;
    for (std::size_t i = kMaxShownDiagnostics; i < diagnostics.size(); ++i)
      (diagnostics[i].error ? errors : warnings)++;
    out += file_name + ": " + std::to_string(errors) + " more errors and " + std::to_string(warnings) +
           " more warnings not shown\n";
  }
  return out;
}

void AddStandInWarnings(const StandInTally& tally, std::vector<Diagnostic>& out) {
  for (std::size_t k = 0; k < kStandInKinds; ++k) {
    const StandInCount& c = tally.kinds[k];
    if (c.count != 0) out.push_back({c.line, c.column, false, StandInMessage(static_cast<StandInKind>(k), c)});
  }
}

}  // namespace docimage

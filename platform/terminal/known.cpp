#include "platform/terminal/known.h"

#include <algorithm>

namespace platform {
namespace {

struct Span {
  std::size_t first, count;
};
Span CellsOf(const Known& known, int row) {
  if (row == 0) return {0, known.shown.size()};
  return {static_cast<std::size_t>((row - 1) * known.screen_columns), static_cast<std::size_t>(known.screen_columns)};
}

}  // namespace

Snapshot Save(const Known& known, int row) {
  Snapshot snapshot;
  SaveInto(known, snapshot, row);
  return snapshot;
}

void SaveInto(const Known& known, Snapshot& snapshot, int row) {
  const auto [first, count] = CellsOf(known, row);
  const auto begin = known.shown.begin() + static_cast<std::ptrdiff_t>(first);
  snapshot.modes = known.modes;
  snapshot.first_cell = first;
  snapshot.shown.assign(begin, begin + static_cast<std::ptrdiff_t>(count));
  if (row == 0) snapshot.origin = known.origin;
  else snapshot.origin.clear();
}

void Restore(Known& known, const Snapshot& snapshot) {
  std::copy(snapshot.shown.begin(), snapshot.shown.end(),
            known.shown.begin() + static_cast<std::ptrdiff_t>(snapshot.first_cell));
  known.modes = snapshot.modes;
  if (!snapshot.origin.empty()) known.origin = snapshot.origin;
}

bool Matches(const Known& known, const Snapshot& snapshot) {
  return known.modes == snapshot.modes &&
         std::equal(snapshot.shown.begin(), snapshot.shown.end(),
                    known.shown.begin() + static_cast<std::ptrdiff_t>(snapshot.first_cell));
}

}  // namespace platform

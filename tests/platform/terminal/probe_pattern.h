// Cell patterns the terminal tests draw: every character and every
// attribute, in pairs that change with the seed.
#pragma once

#include <cstdint>

#include "platform/screen.h"

namespace platform {

inline Cell PatternCell(int index, int seed) {
  return Cell{static_cast<std::uint8_t>(index + seed),
              static_cast<std::uint8_t>((index * 7 + index / 256 + seed) & 0xFF)};
}

inline void FillPattern(Screen& screen, int seed) {
  for (int i = 0; i < screen.CellCount(); ++i) screen.Linear(i) = PatternCell(i, seed);
}

// Rows top..bottom move up by one as a scrolling window does; the new
// bottom row gets its own pattern.
inline void ScrollUpOne(Screen& screen, int top, int bottom, int seed) {
  for (int row = top; row < bottom; ++row) {
    for (int column = 1; column <= kColumns; ++column) screen.At(column, row) = screen.At(column, row + 1);
  }
  for (int column = 1; column <= kColumns; ++column) screen.At(column, bottom) = PatternCell(column * 3, seed + 77);
}

}  // namespace platform

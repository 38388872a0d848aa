// What the writer knows of the terminal: the cells it last presented, where
// the cursor is and the modes it last set. A snapshot keeps that (for the
// whole screen or one row) so that a trial drawing can be taken back, or
// a row drawn from the same knowledge be sent again as it was.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/screen.h"
#include "platform/terminal/cell_key.h"

namespace platform {

// Where the cursor is and what was last set, 0-based; kUnknown where not known.
struct Modes {
  int column = kUnknown, row = kUnknown;
  // A glyph went into the last column: the column is unknown, the row known.
  bool wrap_pending = false;
  int pen = kUnknown;  // the class of the pen last sent
  // The text style bits set after it (a complete pen SGR sets none).
  std::uint8_t style = 0;
  bool line_drawing = false;
  int cursor_visible = kUnknown, cursor_style = kUnknown;
  int region_top = kUnknown, region_bottom = kUnknown;  // the scrolling region
  friend bool operator==(const Modes&, const Modes&) = default;
};

struct Known {
  int columns = 0, rows = 0;  // the terminal's size
  int screen_rows = 0;  // the rows of cells shown on it
  int screen_columns = kColumns;  // the columns of cells shown on it
  std::vector<CellKey> shown;  // screen_columns a row
  Modes modes;
  // The cells of the last frame presented, and for each row (by row - 1)
  // the row of that frame whose cells it still shows as presented, after
  // the scrolls since (kUnknown where it shows others): a row whose cells
  // are those needs nothing sent, and is passed over without a look at
  // its cells one by one.
  std::vector<Cell> presented;
  std::vector<int> origin;

  bool Unchanged(const Screen& screen, int row) const {
    // Cells equal as bytes are equal cells.
    static_assert(std::has_unique_object_representations_v<Cell>);
    const int from = origin[static_cast<std::size_t>(row - 1)];
    return from != kUnknown &&
           std::memcmp(&screen.At(1, row), &presented[static_cast<std::size_t>((from - 1) * screen_columns)],
                       static_cast<std::size_t>(screen_columns) * sizeof(Cell)) == 0;
  }

  CellKey* Row(int row) { return &shown[static_cast<std::size_t>((row - 1) * screen_columns)]; }
  const CellKey* Row(int row) const { return &shown[static_cast<std::size_t>((row - 1) * screen_columns)]; }
};

// The modes and the shown cells of the whole screen (with the rows'
// origins), or of one row.
struct Snapshot {
  Modes modes;
  std::size_t first_cell = 0;  // where `shown` starts in Known::shown
  std::vector<CellKey> shown;
  std::vector<int> origin;  // empty for a row
};

// Row 0: the whole screen.
Snapshot Save(const Known& known, int row = 0);
// The same into a snapshot kept, whose room is used again.
void SaveInto(const Known& known, Snapshot& snapshot, int row = 0);
void Restore(Known& known, const Snapshot& snapshot);
// The known terminal is as the snapshot has it.
bool Matches(const Known& known, const Snapshot& snapshot);

}  // namespace platform

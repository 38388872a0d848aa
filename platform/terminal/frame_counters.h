// What one presentation sent, and its limit: the least that any of the
// plans the writer tried (drawing over what the terminal shows, or after
// scrolling or blanking a block of rows, each in either row order) could
// have sent for it. A plan's limit is its scrolling as sent, then for each
// run of changed cells the cheapest way in (a move from where the last run
// left the cursor, or rewriting the unchanged cells before it from there
// or from the row's start), its glyphs, each run of like blanks as the
// cheaper of its blanks and its erase, and a colour change wherever the
// colour changes. The cursor's own placement is not counted.
#pragma once

#include <cstddef>

namespace platform {

struct FrameCounters {
  int cells_sent = 0;  // cells written as glyphs
  int cells_erased = 0;  // cells cleared by an erase
  int cells_skipped = 0;  // cells that already showed what they should
  int moves = 0;
  int colour_changes = 0;
  int scrolls = 0;
  std::size_t bytes = 0;
  std::size_t limit = 0;
  FrameCounters& operator+=(const FrameCounters& more) {
    cells_sent += more.cells_sent;
    cells_erased += more.cells_erased;
    cells_skipped += more.cells_skipped;
    moves += more.moves;
    colour_changes += more.colour_changes;
    scrolls += more.scrolls;
    bytes += more.bytes;
    limit += more.limit;
    return *this;
  }
  // What was counted since `before`.
  friend FrameCounters operator-(const FrameCounters& now, const FrameCounters& before) {
    return FrameCounters{now.cells_sent - before.cells_sent,
                         now.cells_erased - before.cells_erased,
                         now.cells_skipped - before.cells_skipped,
                         now.moves - before.moves,
                         now.colour_changes - before.colour_changes,
                         now.scrolls - before.scrolls,
                         now.bytes - before.bytes,
                         now.limit - before.limit};
  }
};

}  // namespace platform

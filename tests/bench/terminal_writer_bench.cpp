// Bytes the terminal back end sends (counter "bytes", per presentation) for
// a change of every cell, a one-row scroll of rows 2..24, and one cell.
// bench-libs: platform
#include <benchmark/benchmark.h>

#include <string>

#include "platform/scripted.h"
#include "platform/terminal/writer.h"

namespace {

using platform::Cell;

// Letter and attribute both depend on the seed, so going from one seed to the next changes every
// cell: cell 0 is 'A' in 0x17 for seed 0 and 'B' in 0x18 for seed 1.
void Fill(platform::Screen& screen, int seed) {
  for (int i = 0; i < screen.CellCount(); ++i) screen.Linear(i) = Cell{static_cast<std::uint8_t>('A' + (i + seed) % 26), static_cast<std::uint8_t>(0x17 + (i / 80 + seed) % 3)};
}

struct Bench {
  platform::ScriptedScreen screen{25};
  platform::TerminalWriter writer{platform::TerminalCaps::Ansi()};
  std::string out;
  std::size_t bytes = 0;
  Bench() {
    Fill(screen, 0);
    Present();
    // The first presentation only brings the writer level with the screen, so its bytes are left
    // out of the count.
    bytes = 0;
  }
  void Present() {
    out.clear();
    writer.Present(screen, platform::DisplayMode{false, platform::Bit7::BrightBackground}, 80, 25, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  void Report(benchmark::State& state) { state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations); }
};

void BmFullScreenChange(benchmark::State& state) {
  Bench b;
  int seed = 0;
  for (auto _ : state) {
    Fill(b.screen, ++seed);
    b.Present();
  }
  b.Report(state);
}
BENCHMARK(BmFullScreenChange);

void BmScrollRows2To24ByOne(benchmark::State& state) {
  Bench b;
  int seed = 0;
  for (auto _ : state) {
    // Rows are copied from the top down, so row + 1 still holds its old content when it is read.
    for (int row = 2; row < 24; ++row) {
      for (int column = 1; column <= 80; ++column) b.screen.At(column, row) = b.screen.At(column, row + 1);
    }
    ++seed;
    for (int column = 1; column <= 80; ++column) b.screen.At(column, 24) = Cell{static_cast<std::uint8_t>('a' + (column + seed) % 26), 0x1F};
    // The writer is told of the scroll before it presents the moved rows; -1 goes with text moving
    // up one row.
    b.writer.NoteScroll(2, 24, -1);
    b.Present();
  }
  b.Report(state);
}
BENCHMARK(BmScrollRows2To24ByOne);

void BmSingleChangedCell(benchmark::State& state) {
  Bench b;
  int seed = 0;
  for (auto _ : state) {
    // The seed rises before it is used, so successive iterations write different letters.
    b.screen.At(40, 12) = Cell{static_cast<std::uint8_t>('a' + ++seed % 26), 0x4E};
    b.Present();
  }
  b.Report(state);
}
BENCHMARK(BmSingleChangedCell);

}  // namespace

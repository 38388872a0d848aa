// The section outline of a long image with 100,000 sections beside one with
// 1,000, through the scripted platform: opening the section menu and
// closing it; opening it, 50 steps Down and closing it; and opening a
// chapter in it. Each is printed at the end as a ratio to its peer of 1,000
// sections beside the goal (as fast: at most 1.5 times). The outline stays
// as fast because the list of the sections shown is made once, when the
// outline is first drawn (at start-up here, untimed), and then changed
// only where a chapter opens or closes; a step finds its place in it by a
// binary search, and drawing reads only the rows shown.
// bench-libs: viewer_fixture viewer_core image_format platform
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "image/long_image.h"
#include "platform/sha256.h"
#include "tests/bench/ratios.h"
#include "tests/support/viewer_fixture.h"

namespace {

using viewer_test::ViewerFixture;
namespace scan = viewer_test::scan;
namespace key = viewer_test::key;

constexpr int kPerChapter = 9;  // each chapter and its nine sections: ten entries

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// A long image of chapters, each with sections below it: sections in all.
Bytes Book(int sections) {
  image::longimage::Document d;
  d.settings.bannerLines = {"Big book"};
  d.settings.menuStyle = 1;
  for (int c = 1; static_cast<int>(d.sections.size()) < sections; ++c) {
    d.sections.push_back({static_cast<std::uint32_t>(d.lines.size() + 1), 1, "Chapter " + std::to_string(c)});
    d.lines.push_back("Start of chapter " + std::to_string(c));
    for (int s = 1; s <= kPerChapter; ++s) {
      d.sections.push_back(
          {static_cast<std::uint32_t>(d.lines.size() + 1), 2, "Topic " + std::to_string(c) + "." + std::to_string(s)});
      d.lines.push_back("Text of " + std::to_string(c) + "." + std::to_string(s));
    }
  }
  return std::make_shared<const std::vector<std::uint8_t>>(image::longimage::BuildLongImage(d, platform::Sha256).bytes);
}

// The book of so many sections, opened as a reader opens it.
image::Document BookOf(int sections) {
  static const Bytes small = Book(1'000);
  static const Bytes large = Book(100'000);
  const Bytes& bytes = sections == 1'000 ? small : large;
  image::longimage::LongImage image;
  image.Open(*bytes);
  return image::Document(std::move(image), bytes);
}

// Runs the section menu over keys (d Down, r Right), from the text: the
// viewer started and left its opening outline. Only the menu is timed.
void BmMenu(benchmark::State& state, const std::string& keys, int sections) {
  for (auto _ : state) {
    ViewerFixture f(BookOf(sections));
    f.Key(key::kEsc);
    f.Start();
    for (char k : keys) {
      if (k == 'd') f.Ext(scan::kDown);
      if (k == 'r') f.Ext(scan::kRight);
    }
    f.Key(key::kEsc);
    const auto start = std::chrono::steady_clock::now();
    f.Call([&] { f.viewer->SectionMenu(); });
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

const std::string kFiftyDown(50, 'd');

BENCHMARK_CAPTURE(BmMenu, OpenAndCloseAt1000, "", 1'000)->Apply([](auto* b) { bench::Measured(b); });
BENCHMARK_CAPTURE(BmMenu, OpenAndCloseAt100000, "", 100'000)->Apply([](auto* b) { bench::Measured(b); });
BENCHMARK_CAPTURE(BmMenu, FiftyStepsDownAt1000, kFiftyDown, 1'000)->Apply([](auto* b) { bench::Measured(b); });
BENCHMARK_CAPTURE(BmMenu, FiftyStepsDownAt100000, kFiftyDown, 100'000)->Apply([](auto* b) { bench::Measured(b); });
BENCHMARK_CAPTURE(BmMenu, OpenAChapterAt1000, "r", 1'000)->Apply([](auto* b) { bench::Measured(b); });
BENCHMARK_CAPTURE(BmMenu, OpenAChapterAt100000, "r", 100'000)->Apply([](auto* b) { bench::Measured(b); });

}  // namespace

int main(int argc, char** argv) {
  return bench::RunInterleavedAndPrintRatios(
      argc, argv,
      [](const bench::RatioReporter& r) {
        bench::PrintHeading("the outline at 100,000 sections beside 1,000 (us per run of the menu)");
        for (const char* name : {"OpenAndClose", "FiftyStepsDown", "OpenAChapter"}) {
          const std::string large = "BmMenu/" + std::string(name) + "At100000";
          const std::string small = "BmMenu/" + std::string(name) + "At1000";
          if (!r.Has(large) || !r.Has(small)) continue;
          bench::PrintRatio(name, r.Seconds(large) * 1e6, r.Seconds(small) * 1e6, 1.5, "1,000");
        }
      },
      [] {});
}

// bench-libs: viewer_search viewer_output viewer_fixture
// A search that finds nothing over a maximal image (16,800 compressed lines
// filling the text area), through the viewer's own scan, against one memmem
// over the image's whole decoded text; the ratio is printed beside its goal.
// The viewer's time includes the prompt for the text and the failure notice.
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>

#include "image/image.h"
#include "tests/bench/maximal_image.h"
#include "tests/bench/ratios.h"
#include "tests/search/search_fixture.h"
#include "toolkit/toolkit.h"

namespace {

const std::string kMissing = "NOWHERE IN IT";

search_test::SearchFixture& Viewer() {
  static search_test::SearchFixture* fixture = [] {
    auto* f = new search_test::SearchFixture(bench::MaximalImage());
    f->Start();
    return f;
  }();
  return *fixture;
}

void BmViewerMissSearch(benchmark::State& state) {
  search_test::SearchFixture& out = Viewer();
  search::Search& search = out.search;
  for (auto _ : state) {
    // The text typed at the prompt, the whole document as the scope.
    search.state.SearchText.clear();
    out.fx.Text(kMissing).Key(platform::key::kEnter).Key('G');
    if (!out.Call([&search] { search.FindText(false); })) state.SkipWithError("the search asked for more keys");
    if (search.state.NextSearchLine != 0) state.SkipWithError("the search found something");
  }
}

void BmMemmemOverDecodedText(benchmark::State& state) {
  search_test::SearchFixture& out = Viewer();
  std::string all, line;
  for (image::LineNumber n = 1; n <= out.viewer().LineCount(); ++n) {
    out.viewer().document().GetLineTextInto(line, n, out.viewer().decoder, false);
    all += toolkit::UpperCase(line);
    all += '\n';
  }
  for (auto _ : state) {
    const void* hit = memmem(all.data(), all.size(), kMissing.data(), kMissing.size());
    if (hit != nullptr) state.SkipWithError("the text holds the pattern");
    benchmark::DoNotOptimize(hit);
  }
  state.counters["decoded_bytes"] = static_cast<double>(all.size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("MissSearch/viewer", BmViewerMissSearch)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("MissSearch/memmem", BmMemmemOverDecodedText)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintHeading("A miss search over a maximal image against one memmem over its decoded text");
  if (reporter.Has("MissSearch/viewer") && reporter.Has("MissSearch/memmem"))
    bench::PrintRatio("miss search (us)", reporter.Seconds("MissSearch/viewer") * 1e6, reporter.Seconds("MissSearch/memmem") * 1e6, 5.0,
                      "memmem");
  benchmark::Shutdown();
  return 0;
}

// Following links in a 50 MB long image (a million lines) with 100,000
// links to 1,000 places, in the viewer on the scripted platform: Tab to the
// next link (on the screen, and on to the next link's screen) and Enter on a
// link to a place in the document. And the bytes the link table adds to the
// image for each link. Printed at the end beside the goals: each key under
// 1 ms, at most 8 bytes a link.
// bench-libs: viewer_links viewer_fixture viewer_core image_format platform
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "image/long_image.h"
#include "platform/sha256.h"
#include "tests/bench/ratios.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/core/prompts.h"
#include "viewer/links/link_commands.h"

namespace {

using image::longimage::Link;
using image::longimage::Target;
using image::longimage::TargetKind;

constexpr std::uint32_t kLines = 1'000'000, kLinks = 100'000, kTargets = 1'000;

image::longimage::Document Lines() {
  image::longimage::Document d;
  d.lines.reserve(kLines);
  for (std::uint32_t i = 1; i <= kLines; ++i)
    d.lines.push_back("Article " + std::to_string(i) + ": the statute of limits shall apply, see below.");
  for (std::uint32_t i = 1; i <= kLines; i += 200) d.sections.push_back({i, 1, "Part " + std::to_string(i)});
  return d;
}

// A link on every tenth line, to one of the places.
image::longimage::Document Linked() {
  image::longimage::Document d = Lines();
  for (std::uint32_t t = 0; t < kTargets; ++t) d.targets.push_back({TargetKind::kHere, t * 1000 + 1, 0, 0, {}});
  for (std::uint32_t i = 0; i < kLinks; ++i) d.links.push_back({i * 10 + 1, 50, 55, (i * 7919) % kTargets, false});
  return d;
}

struct Reader {
  Reader() : fixture(viewer_test::LongDocument(Linked())), prompts(*fixture.viewer), links(*fixture.viewer, prompts) {
    links.Install(fixture.viewer->commands, fixture.viewer->hooks);
    fixture.Start();
  }
  viewer_test::ViewerFixture fixture;
  viewer::Prompts prompts;
  links::LinkCommands links;
};

Reader& TheReader() {
  static Reader reader;
  return reader;
}

double Seconds(const std::function<void()>& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TabToTheNextLink(benchmark::State& state) {
  Reader& r = TheReader();
  for (auto _ : state) state.SetIterationTime(Seconds([&] { r.fixture.viewer->RunCommand("NextLink"); }));
}
BENCHMARK(BM_TabToTheNextLink)->UseManualTime()->Iterations(2000);

void BM_EnterOnAnInternalLink(benchmark::State& state) {
  Reader& r = TheReader();
  std::uint32_t link = 0;
  for (auto _ : state) {
    link = (link + 4999) % kLinks;
    r.fixture.viewer->JumpTo({link * 10 + 1, 0});
    r.links.state.Selected = link;
    state.SetIterationTime(Seconds([&] { r.fixture.viewer->RunCommand("FollowLink"); }));
  }
}
BENCHMARK(BM_EnterOnAnInternalLink)->UseManualTime()->Iterations(2000);

double BytesPerLink() {
  const auto size = [](const image::longimage::Document& d) {
    return static_cast<double>(image::longimage::BuildLongImage(d, platform::Sha256).bytes.size());
  };
  return (size(Linked()) - size(Lines())) / kLinks;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAndPrintRatios(
      argc, argv,
      [](const bench::RatioReporter& r) {
        bench::PrintHeading("links in a 50 MB document with 100,000 links (microseconds; bytes)");
        bench::PrintRatio("Tab to the next link", r.Seconds("BM_TabToTheNextLink") * 1e6, 1000, 1.0, "1 ms");
        bench::PrintRatio("Enter on an internal link", r.Seconds("BM_EnterOnAnInternalLink") * 1e6, 1000, 1.0, "1 ms");
        bench::PrintRatio("link table bytes per link (1,000 targets)", BytesPerLink(), 8, 1.0, "8 bytes");
      },
      [] {});
}

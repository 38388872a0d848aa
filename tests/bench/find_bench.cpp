// The search of / and n over a maximal image (16,800 lines filling the text
// area) and over the shipped handbook: counting every hit and drawing the
// first screen with every hit marked, going on to the next hit, and a miss
// over the whole document, each against a plain memmem over the document's
// decoded text measured in the same run. The times are printed beside their
// goals, with the ratio to memmem.
#include <benchmark/benchmark.h>

#include <string.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/image_store.h"
#include "tests/bench/maximal_image.h"
#include "tests/bench/ratios.h"
#include "tests/output/output_fixture.h"
#include "viewer/search/find_commands.h"

namespace {

// A viewer with the find commands over one document, its index made.
struct Reader {
  explicit Reader(image::Document document) : out(std::move(document)), find(out.viewer(), out.prompts()) {
    out.Start("\r");  // past a section menu at start
    find.Index();
  }
  output_test::OutputFixture out;
  search::FindCommands find;
};

struct Subject {
  const char* name;
  std::string hit_text;  // frequent in the document
  std::unique_ptr<Reader> reader;
  std::string decoded;  // every line's plain text, a line end after each
};

const std::string kMissing = "nowhere in it";

std::string DecodedText(viewer::Viewer& v) {
  std::string all, line;
  image::LineDecoderState state;
  for (image::LineNumber n = 1; n <= v.LineCount(); ++n) {
    all += v.document().GetLineText(n, state, false);
    all += '\n';
  }
  return all;
}

Subject& Maximal() {
  static Subject s{"maximal image", "your", std::make_unique<Reader>(bench::MaximalImage().BuildDocument()), {}};
  if (s.decoded.empty()) s.decoded = DecodedText(s.reader->out.viewer());
  return s;
}

Subject* Handbook() {
  static Subject* s = []() -> Subject* {
    image::LoadedImage loaded = image::LoadImageFromExecutable(DOCVIEW_PACKAGE_DIR
                                                               "/FD\x7F"
                                                               "LAW.EXE");
    if (!loaded.image) return nullptr;
    auto* subject =
        new Subject{"handbook", "the", std::make_unique<Reader>(image::Document(std::move(loaded.image))), {}};
    subject->decoded = DecodedText(subject->reader->out.viewer());
    return subject;
  }();
  return s;
}

Subject* Of(const benchmark::State& state) { return state.range(0) == 0 ? &Maximal() : Handbook(); }

// Every hit counted, the window moved to the first one, every hit on it marked.
void BmCountAndMark(benchmark::State& state) {
  Subject* s = Of(state);
  if (!s) return state.SkipWithError("no handbook in the package folder");
  for (auto _ : state) {
    s->reader->out.viewer().OpenAt({1, 0});
    if (!s->reader->find.FindFromWindow(s->hit_text, false)) state.SkipWithError("no hit");
  }
  state.counters["hits"] = static_cast<double>(s->reader->find.state.Hits.size());
}

// The first search of a run also makes the index over the document.
void BmFirstSearch(benchmark::State& state) {
  Subject* s = Of(state);
  if (!s) return state.SkipWithError("no handbook in the package folder");
  for (auto _ : state) {
    search::TextIndex index(s->reader->out.viewer().document());
    std::vector<search::Hit> hits = index.FindAll(search::TextIndex::Normalise(s->hit_text, true), true);
    benchmark::DoNotOptimize(hits.data());
  }
}

void BmNext(benchmark::State& state) {
  Subject* s = Of(state);
  if (!s) return state.SkipWithError("no handbook in the package folder");
  s->reader->find.FindFromWindow(s->hit_text, false);
  for (auto _ : state) s->reader->find.NextHit(true);
}

void BmMiss(benchmark::State& state) {
  Subject* s = Of(state);
  if (!s) return state.SkipWithError("no handbook in the package folder");
  for (auto _ : state) {
    if (s->reader->find.FindFromWindow(kMissing, false)) state.SkipWithError("a hit");
  }
}

// The peers: memmem counting every hit, and memmem finding nothing (a
// whole scan, also the peer of n).
void BmMemmemCount(benchmark::State& state) {
  Subject* s = Of(state);
  if (!s) return state.SkipWithError("no handbook in the package folder");
  const std::string& text = s->decoded;
  for (auto _ : state) {
    std::size_t count = 0;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (const void* hit = memmem(at, static_cast<std::size_t>(end - at), s->hit_text.data(), s->hit_text.size())) {
      ++count;
      at = static_cast<const char*>(hit) + 1;
    }
    benchmark::DoNotOptimize(count);
  }
}

void BmMemmemMiss(benchmark::State& state) {
  Subject* s = Of(state);
  if (!s) return state.SkipWithError("no handbook in the package folder");
  for (auto _ : state) {
    const void* hit = memmem(s->decoded.data(), s->decoded.size(), kMissing.data(), kMissing.size());
    if (hit) state.SkipWithError("the text holds the pattern");
    benchmark::DoNotOptimize(hit);
  }
}

// One line: the time against its goal in milliseconds and against memmem.
bool Report(const bench::RatioReporter& r, const std::string& what, const std::string& run, const std::string& peer, double goal_ms) {
  if (!r.Has(run) || !r.Has(peer)) {
    std::printf("%-40s not measured\n", what.c_str());
    return false;
  }
  const double ms = r.Seconds(run) * 1e3, peer_ms = r.Seconds(peer) * 1e3;
  const bool met = ms < goal_ms;
  std::printf("%-40s %8.3f ms  goal < %.0f ms  %-7s  memmem %8.3f ms  ratio %6.2f\n", what.c_str(), ms, goal_ms,
              met ? "met" : "NOT MET", peer_ms, peer_ms > 0 ? ms / peer_ms : 0);
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  for (int subject : {0, 1}) {
    const std::string tag = subject == 0 ? "/maximal" : "/handbook";
    benchmark::RegisterBenchmark(("CountAndMark" + tag).c_str(), BmCountAndMark)->Arg(subject)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("MemmemCount" + tag).c_str(), BmMemmemCount)->Arg(subject)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("FirstSearch" + tag).c_str(), BmFirstSearch)->Arg(subject)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Next" + tag).c_str(), BmNext)->Arg(subject)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Miss" + tag).c_str(), BmMiss)->Arg(subject)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("MemmemMiss" + tag).c_str(), BmMemmemMiss)->Arg(subject)->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bool met = true;
  for (const std::string tag : {"/maximal", "/handbook"}) {
    bench::PrintHeading(std::string("Finding over the ") + (tag == "/maximal" ? "maximal image" : "shipped handbook"));
    met &= Report(reporter, "every hit counted, first screen marked", "CountAndMark" + tag, "MemmemCount" + tag, 5);
    met &= Report(reporter, "the first search, the index made", "FirstSearch" + tag, "MemmemCount" + tag, 5);
    met &= Report(reporter, "n: on to the next hit", "Next" + tag, "MemmemMiss" + tag, 1);
    met &= Report(reporter, "a miss over the whole document", "Miss" + tag, "MemmemMiss" + tag, 2);
  }
  benchmark::Shutdown();
  return met ? 0 : 1;
}

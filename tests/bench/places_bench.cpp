// Places that last, measured:
//  - start-up of the main document in a pseudo-terminal with a reading
//    state (nine bookmarks and a last place) beside start-up without one
//    (manual time: until the first screen is complete; and CPU time);
//  - --text of a maximal image (16,800 compressed lines), in the process
//    beside decoding every line alone, and as a whole run of the program
//    against the 10 ms it may take.
// At the end each measure is printed as a ratio to its peer beside the goal.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "image/document.h"
#include "image/image_store.h"
#include "platform/files.h"
#include "tests/bench/ratios.h"
#include "tests/e2e/document_text.h"
#include "tests/support/pty_session.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/places/edition.h"
#include "viewer/places/reading_state.h"
#include "viewer/places/text_output.h"

namespace {

namespace fs = std::filesystem;
using testsupport::PtySession;

constexpr int kIdleMs = 60;
constexpr int kMaxBurstMs = 5000;

const fs::path& Folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "docview-places-bench-XXXXXX").string();
    return fs::path(mkdtemp(pattern.data()) ? pattern : fs::temp_directory_path().string());
  }();
  return folder;
}

// A state folder holding the main document's state: a last place and nine
// bookmarks, as a reader leaves it.
fs::path StateFolder() {
  static const fs::path folder = [] {
    const fs::path root = Folder() / "state";
    fs::create_directories(root / "docview");
    image::Document document(image::LoadImageFromExecutable(e2e::kMainDocument).image);
    const places::Edition edition = places::ReadEdition(document);
    image::LineDecoderState decoder;
    places::ReadingState state;
    state.digest = edition.digest.Hex();
    state.title = edition.title;
    state.section_starts = edition.section_starts;
    state.last = places::MakePlace(document, decoder, edition, 500);
    for (int i = 0; i < places::kBookmarks; ++i)
      state.bookmarks[static_cast<std::size_t>(i)] = places::MakePlace(document, decoder, edition, 100 + 100 * i);
    state.search_text = "printer";
    std::ofstream(root / "docview" / edition.digest.Hex()) << places::SerializeState(state);
    return root;
  }();
  return folder;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

void BmStartUp(benchmark::State& state, bool with_state) {
  const std::vector<std::string> env =
      with_state ? std::vector<std::string>{"DOCVIEW_STATE", "XDG_STATE_HOME=" + StateFolder().string()}
                 : std::vector<std::string>{"DOCVIEW_STATE=off"};
  double cpu = 0;
  for (auto _ : state) {
    const auto started = PtySession::Clock::now();
    PtySession session({e2e::kMainDocument}, 80, 25, env);
    PtySession::Burst burst = session.ReadUntilIdle(kIdleMs, kMaxBurstMs, started);
    state.SetIterationTime(burst.seconds);
    session.Send("q");
    if (session.WaitExit(kMaxBurstMs) != 0) state.SkipWithError("the viewer did not end");
    cpu += Seconds(session.Usage().ru_utime) + Seconds(session.Usage().ru_stime);
  }
  state.counters["cpu_us"] = benchmark::Counter(cpu * 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BmStartUp, NoState, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BmStartUp, WithState, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// 16,800 compressed lines: " the other" on each, every hundredth line 240
// characters long.
const image::Document& Maximal() {
  static const image::Document document = [] {
    viewer_test::ImageBuilder builder;
    builder.Compressed();
    for (int i = 0; i < 16800; ++i) builder.Line(i % 100 == 0 ? std::string(40, '\x7F') : std::string("\x84\x95"));
    return image::Document(builder.Build());
  }();
  return document;
}

void BmDecodeEveryLine(benchmark::State& state) {
  const image::Document& document = Maximal();
  for (auto _ : state) {
    image::LineDecoderState decoder;
    std::size_t size = 0;
    for (image::LineNumber line = 1; line <= document.LineCount(); ++line)
      size += document.GetLineText(line, decoder, false).size();
    benchmark::DoNotOptimize(size);
  }
}
BENCHMARK(BmDecodeEveryLine)->Unit(benchmark::kMillisecond);

void BmTextOfAMaximalImage(benchmark::State& state) {
  const image::Document& document = Maximal();
  const places::Edition edition = places::ReadEdition(document);
  const int sink = open("/dev/null", O_WRONLY);
  for (auto _ : state) {
    if (places::WriteDocumentText(sink, document, edition, {}) != 0) state.SkipWithError("write failed");
  }
  close(sink);
}
BENCHMARK(BmTextOfAMaximalImage)->Unit(benchmark::kMillisecond);

// The maximal image bound to docview; "" when it cannot be made.
std::string MaximalReader() {
  static const std::string reader = [] {
    const fs::path image = Folder() / "maximal.img", program = Folder() / "maximal";
    const std::uint8_t* bytes = image::ImageBytes(*Maximal().Classic());
    if (platform::ReplaceFile(image.string(), {bytes, image::kImageSize}, 0600) != 0) return std::string();
    const std::string command = std::string("'") + DOCIMAGE_PATH + "' bind '" + image.string() + "' -o '" + program.string() +
                                "' --viewer '" + DOCVIEW_PATH + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? program.string() : std::string();
  }();
  return reader;
}

// The whole program: start, read its image, write the text, end.
void BmTextRunOfAMaximalImage(benchmark::State& state) {
  const std::string reader = MaximalReader();
  if (reader.empty()) {
    state.SkipWithError("no maximal reader");
    return;
  }
  const std::string command = "'" + reader + "' --text >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("--text failed");
  }
}
BENCHMARK(BmTextRunOfAMaximalImage)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RatioReporter& r) {
  bench::PrintHeading("places: start-up with a reading state against start-up without");
  const std::string without = "BM_StartUp/NoState", with = "BM_StartUp/WithState";
  if (r.Has(without) && r.Has(with)) {
    bench::PrintRatio("start-up to the first screen (us)", r.Seconds(with) * 1e6, r.Seconds(without) * 1e6, 1.1, "no state");
    bench::PrintRatio("start-up CPU (us)", r.Counter(with, "cpu_us"), r.Counter(without, "cpu_us"), 1.1, "no state");
  }
  bench::PrintHeading("places: --text of a maximal image");
  if (r.Has("BM_TextOfAMaximalImage") && r.Has("BM_DecodeEveryLine"))
    bench::PrintRatio("text in the process (us)", r.Seconds("BM_TextOfAMaximalImage") * 1e6,
                      r.Seconds("BM_DecodeEveryLine") * 1e6, 4.0, "decoding");
  if (r.Has("BM_TextRunOfAMaximalImage"))
    bench::PrintRatio("a whole --text run (us)", r.Seconds("BM_TextRunOfAMaximalImage") * 1e6, 10000, 1.0, "10 ms");
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAndPrintRatios(argc, argv, PrintRatios, [] {
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
  });
}

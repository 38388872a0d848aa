// docview reading a pipe beside less reading the same pipe, in
// pseudo-terminals read by a terminal emulator:
//  - `seq 1 10000000 | docview`: the time until the first screen shows
//    (its last text row holds the line it should);
//  - End once the pipe has ended (docview has read it meanwhile; less reads
//    it on G), until the last line shows;
//  - the peak memory of each, the pipe read whole;
//  - a 50 MB text file on standard input: the first screen.
// At the end every measure is printed as a ratio to its peer beside its goal.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/bench/ratios.h"
#include "tests/support/pty_session.h"
#include "tests/support/vterm_model.h"

namespace {

namespace fs = std::filesystem;
using testsupport::PtySession;
using Clock = PtySession::Clock;

constexpr int kRows = 25;

const fs::path& Folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "docview-pipe-bench-XXXXXX").string();
    return fs::path(mkdtemp(pattern.data()) ? pattern : fs::temp_directory_path().string());
  }();
  return folder;
}

// About 50 MB of text: numbered lines of words.
const fs::path& BigText() {
  static const fs::path path = [] {
    const fs::path file = Folder() / "big.txt";
    std::ofstream out(file);
    std::string line;
    for (int n = 1; out.tellp() < 50 * 1024 * 1024; ++n) {
      line = std::to_string(n) + " the reader moves along the text of a long file, line after line";
      out << line << '\n';
    }
    return file;
  }();
  return path;
}

// A program in a pty and an emulator fed with what it sends.
struct Run {
  explicit Run(const std::string& command)
      : session({"/bin/sh", "-c", command}, 80, kRows,
                {"LESS", "LESSHISTFILE=-", "LESSOPEN", "LESSCLOSE", "DOCVIEW_STATE=off"}),
        vt(80, kRows) {}
  // Reads until done holds; the seconds from since, or -1 after 20 s.
  double Until(const std::function<bool()>& done, Clock::time_point since) {
    std::string bytes;
    while (!done()) {
      if (Clock::now() - since > std::chrono::seconds(20)) return -1;
      bytes.clear();
      if (session.ReadSome(bytes, 2)) vt.Feed(bytes);
    }
    return std::chrono::duration<double>(Clock::now() - since).count();
  }
  bool RowStarts(int row, const std::string& text) const { return vt.RowText(row).rfind(text, 0) == 0; }
  long PeakKilobytes() {
    session.Send("q");
    session.WaitExit(20000);
    return session.Usage().ru_maxrss;
  }
  PtySession session;
  platform::VtermModel vt;
};

struct Peer {
  std::string command;
  int first_row;  // the row that shows line 1
};
Peer Docview(const std::string& input) { return {input + " | '" + DOCVIEW_PATH + "'", 2}; }
Peer Less(const std::string& input) { return {input + " | less", 1}; }

// The first screen: the last text row holds the line it should.
void BmFirstScreen(benchmark::State& state, Peer peer, std::string last_text) {
  for (auto _ : state) {
    const auto started = Clock::now();
    Run run(peer.command);
    const double seconds = run.Until([&] { return run.RowStarts(kRows - 1, last_text); }, started);
    if (seconds < 0) state.SkipWithError("the first screen never showed");
    state.SetIterationTime(seconds);
    run.PeakKilobytes();
  }
}

// End (G for less) once the pipe has ended, until the last line shows; and
// the peak memory with the whole pipe read.
void BmEnd(benchmark::State& state, Peer peer, std::string end_key) {
  double peak = 0;
  for (auto _ : state) {
    Run run(peer.command);
    run.Until([&] { return run.RowStarts(kRows - 1, peer.first_row == 2 ? "23" : "24"); }, Clock::now());
    std::this_thread::sleep_for(std::chrono::seconds(2));  // seq has long ended
    std::string drain;
    run.session.ReadSome(drain, 0);
    run.vt.Feed(drain);
    const auto sent = Clock::now();
    run.session.Send(end_key);
    const double seconds = run.Until([&] { return run.RowStarts(kRows - 1, "10000000"); }, sent);
    if (seconds < 0) state.SkipWithError("the last line never showed");
    state.SetIterationTime(seconds);
    peak += static_cast<double>(run.PeakKilobytes()) / 1024;
  }
  state.counters["peak_mb"] = benchmark::Counter(peak, benchmark::Counter::kAvgIterations);
}

const std::string kSeq = "seq 1 10000000";

void Register() {
  bench::Measured(benchmark::RegisterBenchmark("Seq/FirstScreen/docview", BmFirstScreen, Docview(kSeq), "23"));
  bench::Measured(benchmark::RegisterBenchmark("Seq/FirstScreen/less", BmFirstScreen, Less(kSeq), "24"));
  for (const auto& [name, peer, key] : {std::tuple{"Seq/End/docview", Docview(kSeq), std::string("\x1b[F")},
                                        std::tuple{"Seq/End/less", Less(kSeq), std::string("G")}})
    benchmark::RegisterBenchmark(name, BmEnd, peer, key)->UseManualTime()->Iterations(1)->Repetitions(3);
  const std::string big = "cat '" + BigText().string() + "'";
  bench::Measured(benchmark::RegisterBenchmark("Big/FirstScreen/docview", BmFirstScreen, Docview(big), "23 "));
  bench::Measured(benchmark::RegisterBenchmark("Big/FirstScreen/less", BmFirstScreen, Less(big), "24 "));
}

void PrintRatios(const bench::RatioReporter& r) {
  bench::PrintHeading("seq 1 10000000 | docview, beside less on the same pipe");
  if (r.Has("Seq/FirstScreen/docview") && r.Has("Seq/FirstScreen/less"))
    bench::PrintRatio("first screen (ms) vs less", r.Seconds("Seq/FirstScreen/docview") * 1e3,
                      r.Seconds("Seq/FirstScreen/less") * 1e3, 1.2, "less");
  if (r.Has("Seq/End/docview") && r.Has("Seq/End/less")) {
    bench::PrintRatio("End once the pipe ended (ms), vs 1000 ms", r.Seconds("Seq/End/docview") * 1e3, 1000, 1.0,
                      "goal");
    std::printf("%-44s %12.1f (less reads the pipe on G)\n", "less G once the pipe ended (ms)",
                r.Seconds("Seq/End/less") * 1e3);
    bench::PrintRatio("peak memory (MB) vs less", r.Counter("Seq/End/docview", "peak_mb"),
                      r.Counter("Seq/End/less", "peak_mb"), 1.5, "less");
  }
  bench::PrintHeading("a 50 MB text file on standard input");
  if (r.Has("Big/FirstScreen/docview") && r.Has("Big/FirstScreen/less")) {
    bench::PrintRatio("first screen (ms) vs 100 ms", r.Seconds("Big/FirstScreen/docview") * 1e3, 100, 1.0, "goal");
    bench::PrintRatio("first screen (ms) vs less", r.Seconds("Big/FirstScreen/docview") * 1e3,
                      r.Seconds("Big/FirstScreen/less") * 1e3, 2.0, "less");
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  return bench::RunInterleavedAndPrintRatios(argc, argv, PrintRatios, [] {
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
  });
}

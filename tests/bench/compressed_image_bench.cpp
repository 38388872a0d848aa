// A long image stored compressed beside the same text stored plain, for
// 50 MB and 200 MB of prose (the system's common licences, repeated), in
// 80x25 pseudo-terminals:
//  - the reader (stripped docview and its image) against gzip -9 of the text;
//  - start-up to the first screen, End, Home after End and going to a line
//    near the end, compressed against plain;
//  - / for a word of common letters that is not there, compressed against
//    plain, and the peak memory after it against less's after the same
//    search (goal: 1.1 times less's, plus 16 MB).
// Every measure follows an unmeasured run, and is the median of five
// repetitions run in a random order among the others'. At the end every
// measure is printed as a ratio to its peer beside its goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "image/long_image.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "tests/bench/ratios.h"
#include "tests/support/pty_session.h"
#include "tools/docimage/image_writers.h"

namespace {

namespace fs = std::filesystem;
using testsupport::PtySession;

constexpr int kIdle = 60, kMost = 60000;
constexpr const char* kMiss = "stoneharbor";

const fs::path& Folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "docview-compressed-bench-XXXXXX").string();
    return fs::path(mkdtemp(pattern.data()) ? pattern : fs::temp_directory_path().string());
  }();
  return folder;
}

// The licences' lines, without control characters, none over 200 bytes.
std::vector<std::string> ProseLines() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/share/common-licenses", ec))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> lines;
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
      lines.push_back(line.substr(0, 200));
    }
  }
  return lines;
}

struct Built {
  fs::path plain, packed, text;
  std::uint32_t lines = 0;
  double text_bytes = 0, packed_bytes = 0, gzip_bytes = 0;
};

// The program the readers carry, stripped as the package's are.
const std::vector<std::uint8_t>& Program() {
  static const std::vector<std::uint8_t> program = [] {
    const fs::path stripped = Folder() / "docview";
    std::vector<std::uint8_t> bytes;
    std::string error;
    const std::string strip = "strip -o '" + stripped.string() + "' '" + DOCVIEW_PATH + "'";
    if (std::system(strip.c_str()) != 0 || !platform::ReadWholeFile(stripped.string(), bytes, error, 1 << 30))
      std::abort();
    return bytes;
  }();
  return program;
}

fs::path Reader(const std::string& name, const image::longimage::BuildResult& built) {
  if (!built.error.empty()) std::abort();
  const fs::path path = Folder() / name;
  // Written as docimage writes a reader, leaving none of it cached.
  if (platform::ReplaceFile(path.string(), image::longimage::AppendLongImage(Program(), built.bytes), 0700,
                            platform::CachedPages::Drop) != 0)
    std::abort();
  return path;
}

// A text of at least `megabytes` MB, with a section every 1,000 lines, as a
// plain and a compressed reader, and the text alone.
Built Make(int megabytes) {
  static const std::vector<std::string> prose = ProseLines();
  if (prose.empty()) std::abort();
  image::longimage::Document d;
  d.settings.title = "Licences";
  Built b;
  b.text = Folder() / ("text" + std::to_string(megabytes) + ".txt");
  std::ofstream text(b.text, std::ios::binary);
  for (std::size_t i = 0; b.text_bytes < megabytes * 1e6; ++i) {
    if (i % 1000 == 0)
      d.sections.push_back({static_cast<std::uint32_t>(i + 1), 1, "Part " + std::to_string(i / 1000 % 50)});
    d.lines.push_back(prose[i % prose.size()]);
    text << d.lines.back() << '\n';
    b.text_bytes += static_cast<double>(d.lines.back().size() + 1);
  }
  text.close();
  b.lines = static_cast<std::uint32_t>(d.lines.size());
  b.plain = Reader("plain" + std::to_string(megabytes), image::longimage::BuildLongImage(d, platform::Sha256));
  b.packed = Reader("packed" + std::to_string(megabytes),
                    image::longimage::BuildLongImage(d, platform::Sha256, docimage::CompressBlocks));
  b.packed_bytes = static_cast<double>(fs::file_size(b.packed));
  const std::string gzip = "gzip -9 -c '" + b.text.string() + "' | wc -c";
  if (FILE* p = popen(gzip.c_str(), "r")) {
    if (std::fscanf(p, "%lf", &b.gzip_bytes) != 1) b.gzip_bytes = 0;
    pclose(p);
  }
  return b;
}

const Built& Of(int megabytes) {
  static const Built fifty = Make(50);
  static const Built two_hundred = Make(200);
  return megabytes == 50 ? fifty : two_hundred;
}

double PeakKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6);
  return 0;
}

struct Run {
  double seconds = 0, peak_kb = 0;
  bool seen = true;
};

// The program started, then Esc past a reader's opening menu and the keys
// of `before` (each awaited), then `key`: timed to the end of its output,
// or to `until` on the screen. An empty key times the start-up.
Run RunOnce(const std::vector<std::string>& argv, bool reader, const std::string& before, const std::string& key,
            const std::string& until) {
  Run run;
  const auto started = PtySession::Clock::now();
  PtySession session(argv, 80, 25, {"LESS", "LESSHISTFILE=-", "LESSOPEN", "LESSCLOSE", "DOCVIEW_STATE=off"});
  const PtySession::Burst first = session.ReadUntilIdle(kIdle, kMost, started);
  run.seconds = first.seconds;
  if (!key.empty()) {
    for (const std::string& keys : {std::string(reader ? "\x1b" : ""), before}) {
      if (keys.empty()) continue;
      session.Send(keys);
      session.ReadUntilIdle(kIdle, kMost, PtySession::Clock::now());
    }
    const auto sent = PtySession::Clock::now();
    session.Send(key);
    if (until.empty()) {
      run.seconds = session.ReadUntilIdle(kIdle, kMost, sent).seconds;
    } else {
      std::string seen;
      run.seen =
          session.ReadUntil([&until](const std::string& s) { return s.find(until) != std::string::npos; }, kMost, seen);
      run.seconds = std::chrono::duration<double>(PtySession::Clock::now() - sent).count();
    }
  }
  run.peak_kb = PeakKb(session.pid());
  if (reader && key.empty()) {  // Esc leaves the opening menu; with the q it would read as Alt-Q
    session.Send("\x1b");
    session.ReadUntilIdle(kIdle, kMost, PtySession::Clock::now());
  }
  session.Send("q");
  session.WaitExit(kMost);
  return run;
}

void BmRun(benchmark::State& state, int megabytes, int kind, std::string before, std::string key, std::string until) {
  const Built& b = Of(megabytes);
  const bool reader = kind != 2;
  const std::vector<std::string> argv = kind == 0   ? std::vector<std::string>{b.plain.string()}
                                        : kind == 1 ? std::vector<std::string>{b.packed.string()}
                                                    : std::vector<std::string>{"less", "-S", b.text.string()};
  RunOnce(argv, reader, before, key, until);  // unmeasured: reads the program and the pages from the disk
  double peak = 0;
  for (auto _ : state) {
    const Run run = RunOnce(argv, reader, before, key, until);
    if (!run.seen) state.SkipWithError("the screen never showed what was awaited");
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peak_kb);
  }
  state.counters["peak_rss_kb"] = peak;
}

const char* const kKinds[] = {"plain", "packed", "less"};

struct Measure {
  const char* name;
  std::string before, key, until;
  double goal;
};

std::vector<Measure> Measures(std::uint32_t lines) {
  const std::string line = std::to_string(lines - lines / 20);  // 95 % of the way
  return {{"StartUp", "", "", "", 1.05},
          {"End", "", "\x1b[F", "", 1.05},
          {"Home", "\x1b[F", "\x1b[H", "", 1.05},
          {"GoTo", "G" + line, "\r", "", 1.05},
          {"MissSearch", "/" + std::string(kMiss), "\r", "Not found", 1.5}};
}

std::string Name(const char* measure, int megabytes, int kind) {
  return std::string(measure) + "/" + std::to_string(megabytes) + "MB/" + kKinds[kind];
}

void Register() {
  for (int megabytes : {50, 200}) {
    for (const Measure& m : Measures(Of(megabytes).lines))
      for (int kind : {0, 1})
        benchmark::RegisterBenchmark(Name(m.name, megabytes, kind).c_str(), BmRun, megabytes, kind, m.before, m.key,
                                     m.until)
            ->UseManualTime()
            ->Iterations(3)
            ->Repetitions(5);
    benchmark::RegisterBenchmark(Name("MissSearch", megabytes, 2).c_str(), BmRun, megabytes, 2, "",
                                 "/" + std::string(kMiss) + "\r", "Pattern not found")
        ->UseManualTime()
        ->Iterations(3)
        ->Repetitions(5);
  }
}

void PrintRatios(const bench::RatioReporter& r) {
  for (int megabytes : {50, 200}) {
    const Built& b = Of(megabytes);
    bench::PrintHeading(std::to_string(megabytes) + " MB of prose: compressed long image against plain");
    bench::PrintRatio("reader size (KB) vs gzip -9 of the text", b.packed_bytes / 1024, b.gzip_bytes / 1024, 1.3,
                      "gzip -9");
    std::printf("%-44s %12.1f (plain reader %.1f, text %.1f)\n", "", b.packed_bytes / 1024,
                static_cast<double>(fs::file_size(b.plain)) / 1024, b.text_bytes / 1024);
    for (const Measure& m : Measures(b.lines)) {
      const std::string plain = Name(m.name, megabytes, 0), packed = Name(m.name, megabytes, 1);
      if (!r.Has(plain) || !r.Has(packed)) continue;
      bench::PrintRatio(std::string(m.name) + " time (us), compressed vs plain", r.Seconds(packed) * 1e6,
                        r.Seconds(plain) * 1e6, m.goal, "plain");
    }
    const std::string packed = Name("MissSearch", megabytes, 1), less = Name("MissSearch", megabytes, 2);
    if (r.Has(packed) && r.Has(less)) {
      const double bound = 1.1 * r.Counter(less, "peak_rss_kb") + 16 * 1024;
      bench::PrintRatio("peak RSS after / (KB) vs 1.1 less + 16 MB", r.Counter(packed, "peak_rss_kb"), bound, 1.0,
                        "bound");
      bench::PrintRatio("peak RSS after / (KB), compressed vs plain", r.Counter(packed, "peak_rss_kb"),
                        r.Counter(Name("MissSearch", megabytes, 0), "peak_rss_kb"), 1.1, "plain");
    }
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

// docview on a 60 KB Markdown file named on its command line, beside less
// on the same file and beside a reader bound from it, in pseudo-terminals:
//  - the first full screen (time until the output falls idle) with an empty
//    cache, where docview runs docimage, against less;
//  - the same with the cache the first open left, against the bound reader;
//  - the bytes docview sends at 200x60 for PgDn, PgUp, Home and Down
//    against less -S on the file.
// At the end every measure is printed as a ratio to its peer beside its goal.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/bench/ratios.h"
#include "tests/support/pty_session.h"

namespace {

namespace fs = std::filesystem;
using testsupport::PtySession;

constexpr int kIdleMs = 60;
constexpr int kMaxBurstMs = 5000;

const fs::path& Folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "docview-files-bench-XXXXXX").string();
    return fs::path(mkdtemp(pattern.data()) ? pattern : fs::temp_directory_path().string());
  }();
  return folder;
}
fs::path Cache() { return Folder() / "cache"; }

// About 60 KB of Markdown: sections of paragraphs, lists and code, the
// words drawn from a small vocabulary so that no two rows are alike (a
// text that repeats itself would let the terminal writer send little).
const fs::path& Markdown() {
  static const fs::path path = [] {
    static constexpr const char* kWords[] = {"reader", "window", "section", "line",   "text",  "place",    "search",
                                             "the",    "of",     "and",     "a",      "file",  "terminal", "key",
                                             "moves",  "shows",  "keeps",   "writes", "finds", "every",    "page"};
    std::uint32_t seed = 12345;
    auto word = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return kWords[(seed >> 16) % (sizeof kWords / sizeof kWords[0])];
    };
    auto sentence = [&word](int words) {
      std::string text;
      for (int i = 0; i < words; ++i) text += std::string(i ? " " : "") + word();
      return text + ".";
    };
    const fs::path md = Folder() / "guide.md";
    std::ofstream out(md);
    out << "# Guide\n\n";
    for (int section = 1; out.tellp() < 60 * 1024; ++section) {
      out << "## Part " << section << "\n\n";
      for (int p = 0; p < 4; ++p) out << sentence(14) << " " << sentence(11) << " " << sentence(17) << "\n\n";
      out << "- " << sentence(6) << "\n- " << sentence(9) << "\n\n";
      out << "```\nmake check && ./reader --section " << section << "\n```\n\n";
    }
    return md;
  }();
  return path;
}

// A reader bound from the same file, as docimage makes one.
const fs::path& Reader() {
  static const fs::path path = [] {
    const fs::path reader = Folder() / "guide";
    const std::string command = std::string("'") + DOCIMAGE_PATH + "' bind '" + Markdown().string() + "' -o '" +
                                reader.string() + "' --viewer '" + DOCVIEW_PATH + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) std::abort();
    return reader;
  }();
  return path;
}

std::unique_ptr<PtySession> Spawn(const std::vector<std::string>& argv, int columns, int rows) {
  return std::make_unique<PtySession>(
      argv, columns, rows,
      std::vector<std::string>{"LESS", "LESSHISTFILE=-", "LESSOPEN", "LESSCLOSE", "DOCVIEW_STATE=off",
                               "XDG_CACHE_HOME=" + Cache().string(), std::string("DOCVIEW_DOCIMAGE=") + DOCIMAGE_PATH});
}

void Quit(PtySession& session) {
  session.Send("q");
  std::string drain;
  const auto sent = PtySession::Clock::now();
  while (!session.Ended() && PtySession::Clock::now() - sent < std::chrono::milliseconds(kMaxBurstMs)) {
    session.ReadSome(drain, 0);
    usleep(50);
  }
}

// The time until the first screen is complete; cold: the cache emptied
// before each start.
void BmFirstScreen(benchmark::State& state, std::vector<std::string> argv, bool cold) {
  {  // Unmeasured: the programs and the file come into the page cache.
    std::unique_ptr<PtySession> session = Spawn(argv, 80, 25);
    session->ReadUntilIdle(kIdleMs, kMaxBurstMs, PtySession::Clock::now());
    Quit(*session);
  }
  for (auto _ : state) {
    if (cold) fs::remove_all(Cache());
    const auto started = PtySession::Clock::now();
    std::unique_ptr<PtySession> session = Spawn(argv, 80, 25);
    const PtySession::Burst burst = session->ReadUntilIdle(kIdleMs, kMaxBurstMs, started);
    state.SetIterationTime(burst.seconds);
    Quit(*session);
  }
}

// The bytes of each press of key at 200x60, from the top of the text
// (docview: past its opening section menu), after `before`.
void BmKeyBytes(benchmark::State& state, std::vector<std::string> argv, bool menu, std::string before,
                std::string key) {
  double bytes = 0;
  for (auto _ : state) {
    std::unique_ptr<PtySession> session = Spawn(argv, 200, 60);
    session->ReadUntilIdle(kIdleMs, kMaxBurstMs, PtySession::Clock::now());
    if (menu) session->Send("\r");  // the first section, at line 1
    if (menu || !before.empty()) {
      session->Send(before);
      session->ReadUntilIdle(kIdleMs, kMaxBurstMs, PtySession::Clock::now());
    }
    const auto sent = PtySession::Clock::now();
    session->Send(key);
    const PtySession::Burst burst = session->ReadUntilIdle(kIdleMs, kMaxBurstMs, sent);
    state.SetIterationTime(burst.seconds);
    bytes += static_cast<double>(burst.bytes.size());
    Quit(*session);
  }
  state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
}

struct Key {
  const char* name;
  std::string docview, less, before_docview, before_less;
};
const Key kKeys[] = {
    {"PgDn", "\x1b[6~", " ", "", ""},
    {"PgUp", "\x1b[5~", "b", "\x1b[6~\x1b[6~", "  "},
    {"Home", "\x1b[H", "g", "\x1b[6~\x1b[6~", "  "},
    {"Down", "\x1b[B", "j", "", ""},
};

void Register() {
  const std::vector<std::string> docview{DOCVIEW_PATH, Markdown().string()};
  const std::vector<std::string> less{"less", Markdown().string()};
  bench::Measured(benchmark::RegisterBenchmark("FirstScreen/docview/no-cache", BmFirstScreen, docview, true));
  bench::Measured(benchmark::RegisterBenchmark("FirstScreen/less", BmFirstScreen, less, false));
  bench::Measured(benchmark::RegisterBenchmark("FirstScreen/docview/cache", BmFirstScreen, docview, false));
  bench::Measured(benchmark::RegisterBenchmark("FirstScreen/reader", BmFirstScreen,
                                               std::vector<std::string>{Reader().string()}, false));
  for (const Key& k : kKeys) {
    benchmark::RegisterBenchmark((std::string("Bytes200x60/docview/") + k.name).c_str(), BmKeyBytes, docview, true,
                                 k.before_docview, k.docview)
        ->UseManualTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark((std::string("Bytes200x60/less/") + k.name).c_str(), BmKeyBytes,
                                 std::vector<std::string>{"less", "-S", Markdown().string()}, false, k.before_less,
                                 k.less)
        ->UseManualTime()
        ->Iterations(3);
  }
}

void PrintRatios(const bench::RatioReporter& r) {
  bench::PrintHeading("docview FILE.md (60 KB): first full screen");
  if (r.Has("FirstScreen/docview/no-cache") && r.Has("FirstScreen/less"))
    bench::PrintRatio("first screen (ms), no cache, vs less", r.Seconds("FirstScreen/docview/no-cache") * 1e3,
                      r.Seconds("FirstScreen/less") * 1e3, 1.5, "less");
  if (r.Has("FirstScreen/docview/cache") && r.Has("FirstScreen/reader"))
    bench::PrintRatio("first screen (ms), cached, vs bound reader", r.Seconds("FirstScreen/docview/cache") * 1e3,
                      r.Seconds("FirstScreen/reader") * 1e3, 1.1, "reader");
  bench::PrintHeading("Bytes per key at 200x60 against less -S");
  for (const Key& k : kKeys) {
    const std::string mine = std::string("Bytes200x60/docview/") + k.name,
                      peer = std::string("Bytes200x60/less/") + k.name;
    if (r.Has(mine) && r.Has(peer))
      bench::PrintRatio(std::string("bytes of ") + k.name, r.Counter(mine, "bytes"), r.Counter(peer, "bytes"), 1.0,
                        "less -S");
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

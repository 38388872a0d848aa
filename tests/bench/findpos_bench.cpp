// FindPos against the C library's memmem and std::string_view::find over a
// 64 KB text, with short, long and pathological patterns, hit and miss; the
// FindPos/memmem ratio of each case is printed beside its goal.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/bench/ratios.h"
#include "toolkit/toolkit.h"

namespace {

constexpr std::size_t kTextSize = 64 * 1024 - 1;  // positions stay within 16 bits

// Words of lower-case letters and blanks, like a document's text.
std::string ProseText() {
  std::mt19937 random(7);
  std::string text;
  while (text.size() < kTextSize) {
    const int length = std::uniform_int_distribution<int>(1, 9)(random);
    for (int i = 0; i < length; ++i) text += static_cast<char>('a' + std::uniform_int_distribution<int>(0, 25)(random));
    text += ' ';
  }
  text.resize(kTextSize);
  return text;
}

// The pattern placed near the end of the text, so a hit still scans it all.
std::string WithHitNearEnd(std::string text, const std::string& pattern) {
  text.replace(text.size() - pattern.size() - 100, pattern.size(), pattern);
  return text;
}

struct Case {
  std::string name;
  std::string text;
  std::string pattern;
};

std::vector<Case> Cases() {
  const std::string prose = ProseText();
  const std::string short_pattern = "qzxj";
  const std::string long_pattern = "the quick brown fox jumps over a lazy dog";
  const std::string all_a(kTextSize, 'a');
  std::string bad_pattern(32, 'a');  // every text byte matches its last byte
  bad_pattern[0] = 'b';
  return {
      {"short/hit", WithHitNearEnd(prose, short_pattern), short_pattern},
      {"short/miss", prose, short_pattern},
      {"long/hit", WithHitNearEnd(prose, long_pattern), long_pattern},
      {"long/miss", prose, long_pattern},
      {"pathological/hit", WithHitNearEnd(all_a, bad_pattern), bad_pattern},
      {"pathological/miss", all_a, bad_pattern},
  };
}

std::size_t WithFindPos(std::string_view pattern, std::string_view text) {
  return static_cast<std::size_t>(toolkit::FindPos(pattern, text));
}

std::size_t WithMemmem(std::string_view pattern, std::string_view text) {
  const void* hit = memmem(text.data(), text.size(), pattern.data(), pattern.size());
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) + 1 : 0;
}

std::size_t WithFind(std::string_view pattern, std::string_view text) {
  const std::size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : at + 1;
}

void Run(benchmark::State& state, const Case& c, std::size_t (*search)(std::string_view, std::string_view)) {
  for (auto _ : state) {
    std::size_t pos = search(c.pattern, c.text);
    benchmark::DoNotOptimize(pos);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(c.text.size()));
}

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<Case> cases = Cases();
  for (const Case& c : cases) {
    // Each taken as the median of five repetitions, steadier on a busy machine.
    for (auto [name, search] : {std::pair{"FindPos/", &WithFindPos}, {"memmem/", &WithMemmem}, {"string_view::find/", &WithFind}})
      benchmark::RegisterBenchmark((name + c.name).c_str(), Run, c, search)->Repetitions(5)->ReportAggregatesOnly(true);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintHeading("FindPos against memmem on the same text (time per search)");
  constexpr double k_goal = 1.2;
  for (const Case& c : cases) {
    const std::string ours = "FindPos/" + c.name, peer = "memmem/" + c.name;
    if (reporter.Has(ours) && reporter.Has(peer))
      bench::PrintRatio(ours + " (us)", reporter.Seconds(ours) * 1e6, reporter.Seconds(peer) * 1e6, k_goal, "memmem");
  }
  benchmark::Shutdown();
  return 0;
}

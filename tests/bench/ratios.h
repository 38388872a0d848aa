// What a benchmark program prints after its runs: each measure as a ratio
// to its peer measured in the same run, beside the goal for that ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The console report, keeping every run by its registered name; a run
// repeated (Repetitions) is kept as the median of its repetitions, which a
// busy machine disturbs less than the mean.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Iteration || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"))
        runs_[run.run_name.function_name] = run;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  bool Has(const std::string& name) const { return runs_.count(name) != 0; }
  // Seconds of real (or manual) time per iteration.
  double Seconds(const std::string& name) const {
    const Run& run = runs_.at(name);
    return run.iterations > 0 ? run.real_accumulated_time / static_cast<double>(run.iterations) : 0;
  }
  // A counter's value as the report shows it (averaged where it says so).
  double Counter(const std::string& name, const std::string& counter) const {
    const Run& run = runs_.at(name);
    auto it = run.counters.find(counter);
    return it == run.counters.end() ? 0 : it->second.value;
  }

 private:
  std::map<std::string, Run> runs_;
};

// One line: what is measured, the two values, their ratio and the goal.
inline bool PrintRatio(const std::string& what, double value, double peer, double goal, const char* peer_name) {
  const double ratio = peer > 0 ? value / peer : 0;
  const bool met = peer > 0 && ratio <= goal;
  std::printf("%-44s %12.1f vs %-12.1f %-10s ratio %6.3f  goal <= %.2f  %s\n", what.c_str(), value, peer, peer_name, ratio, goal,
              met ? "met" : "NOT MET");
  return met;
}

inline void PrintHeading(const std::string& heading) { std::printf("\n== %s\n", heading.c_str()); }

// The main of a benchmark program that prints ratios: runs what is
// registered, then print_ratios over the runs, then cleanup.
template <typename PrintRatios, typename Cleanup>
int RunAndPrintRatios(int argc, char** argv, PrintRatios print_ratios, Cleanup cleanup) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratios(reporter);
  benchmark::Shutdown();
  cleanup();
  return 0;
}

// A measure of time or CPU beside its peer's: the median of seven
// repetitions of three runs, which a busy machine disturbs less than one
// mean. (Run with RunInterleavedAndPrintRatios.)
inline benchmark::internal::Benchmark* Measured(benchmark::internal::Benchmark* b) { return b->UseManualTime()->Iterations(3)->Repetitions(7); }

// RunAndPrintRatios with the repetitions of every measure run in a random
// order among the others', so that a while of heavy load on the machine
// falls on a measure and its peer alike; an option on the command line
// may say otherwise.
template <typename PrintRatios, typename Cleanup>
int RunInterleavedAndPrintRatios(int argc, char** argv, PrintRatios print_ratios, Cleanup cleanup) {
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  return RunAndPrintRatios(count, args.data(), print_ratios, cleanup);
}

}  // namespace bench

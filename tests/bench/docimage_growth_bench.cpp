// docimage on inputs that double from 64 KB to 8 MB, one kind of input at a
// time (long lines, many lines, nesting, table rows, headings, marks; some
// of them one block that docimage refuses once it is too large to parse
// within its bounds, a refusal timed as well), each
// size built by the docimage program in a process of its own. For each
// doubling it prints the processor time (user and system: the writing to
// the disk that a wall clock would add is not docimage's own work) against
// the time at half the size (goal at
// most 2.2: no step of docimage grows faster than its input, give or take
// a logarithm), and the peak resident memory against 8 times the input
// plus 64 MB (goal at most 1, the bound README promises). Every input is
// built as a long image (--large): a smaller one is first tried as a
// classic image, compressed up to 384 KB of text, a step of bounded cost
// that would show as a jump between two sizes, not as growth.
//
//   docimage_growth_bench [KIND ...]    (default: every kind)
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/bench/ratios.h"

extern char** environ;

namespace {

constexpr std::size_t kSmallest = std::size_t{64} << 10;
constexpr std::size_t kLargest = std::size_t{8} << 20;
constexpr double kGrowthGoal = 2.2;
constexpr double kMemoryFactor = 8;
constexpr double kMemoryAllowance = 64.0 * (1 << 20);
// The child's address space is bounded, so that a fault cannot take the
// machine's memory: far above the goal, far below the machine.
constexpr rlim_t kAddressLimit = rlim_t{4} << 30;

// One kind of input: its name, the file it is written to and the text of
// about `size` bytes.
struct Kind {
  const char* name;
  const char* file;
  std::function<std::string(std::size_t size)> make;
  std::vector<std::string> options = {};
};

// Words of prose, repeated to fill `size` bytes, each followed by `gap`.
std::string Words(std::size_t size, const std::string& gap = " ") {
  static const char* words[] = {"the",   "reader", "will",   "have",    "that", "with",  "document", "section",
                                "other", "page",   "viewer", "through", "from", "every", "line",     "time"};
  std::string out;
  out.reserve(size + 16);
  for (std::size_t i = 0; out.size() < size; ++i) out.append(words[(i * 7) % 16]).append(gap);
  return out;
}

// Lines made by line(i), numbered from 0, until the text holds `size` bytes.
std::string Repeated(std::size_t size, const std::function<std::string(std::size_t)>& line, std::string head = {}) {
  std::string out = std::move(head);
  out.reserve(size + 256);
  for (std::size_t i = 0; out.size() < size; ++i) out += line(i);
  return out;
}

std::string Times(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Words of Russian and Japanese prose (a UTF-8 long image), each followed by gap.
std::string Utf8Words(std::size_t size, const std::string& gap = " ") {
  static const char* words[] = {"читатель", "документ", "страница", "раздел", "日本語の", "テキスト", "文書", "読者",
                                "строка",   "время",    "каждый",   "через",  "画面",     "行",       "時間", "表"};
  std::string out;
  out.reserve(size + 32);
  for (std::size_t i = 0; out.size() < size; ++i) out.append(words[(i * 7) % 16]).append(gap);
  return out;
}

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"utf8-paragraphs", "in.md",
       [](std::size_t n) { return Repeated(n, [](std::size_t) { return Utf8Words(600) + "\n\n"; }); }},
      {"utf8-table-rows", "in.md",
       [](std::size_t n) {
         return Repeated(n, [](std::size_t i) {
           return (i % 200 == 0 ? "\nRows\n\n| N | 言葉 | A |\n|---|---|:-:|\n" : "") + ("| " + std::to_string(i)) +
                  " | " + Utf8Words(60) + " | a |\n";
         });
       }},
      {"code-line", "in.md", [](std::size_t n) { return "```\n" + Words(n) + "\n```\n"; }},
      {"html-line", "in.md",
       [](std::size_t n) {
         return Repeated(n, [](std::size_t i) { return i % 8 ? "<div>" : "<div>text</div>"; }) + "\n";
       }},
      {"paragraph-line", "in.md", [](std::size_t n) { return Words(n) + "\n"; }},
      {"paragraph-lines", "in.md", [](std::size_t n) { return Words(n, "\n"); }},
      {"paragraphs", "in.md",
       [](std::size_t n) { return Repeated(n, [](std::size_t) { return Words(300) + "\n\n"; }); }},
      {"code-lines", "in.md",
       [](std::size_t n) {
         return Repeated(
                    n, [](std::size_t) { return Words(60) + "\n"; }, "```\n") +
                "```\n";
       }},
      {"nesting", "in.md",
       [](std::size_t n) {
         return Repeated(n, [](std::size_t i) {
           return (i % 40 == 0 ? "\nText\n\n" : "") + Times("> ", i % 8) + Times("  ", i % 5) + "- " + Words(30) + "\n";
         });
       }},
      {"deep-nesting", "in.md",
       [](std::size_t n) {
         return Repeated(n, [](std::size_t i) { return "Text\n\n" + Times("> ", i % 900) + "x\n\n"; });
       }},
      {"table-rows", "in.md",
       [](std::size_t n) {
         return Repeated(n, [](std::size_t i) {
           return (i % 200 == 0 ? "\nRows\n\n| N | Words | A |\n|---|---|:-:|\n" : "") + ("| " + std::to_string(i)) +
                  " | " + Words(20) + " | a |\n";
         });
       }},
      {"headings", "in.md",
       [](std::size_t n) {
         return Repeated(n, [](std::size_t i) {
           return std::string(1 + i % 3, '#') + " Heading " + std::to_string(i) + "\n\n" + Words(40) + "\n\n";
         });
       }},
      {"marks", "in.md",
       [](std::size_t n) {
         return Repeated(n, [](std::size_t i) {
           return "Some *emphasis*, `code`, **bold** and [a link](http://example.org/" + std::to_string(i) +
                  ") &amp; www.example.org.\n" + (i % 10 == 9 ? "\n" : "");
         });
       }},
      {"links-at-end",
       "in.md",
       [](std::size_t n) {
         return Repeated(n, [](std::size_t i) {
           return (i % 20 == 0 ? "See [link " : "[link ") + std::to_string(i) + "](http://example.org/x)" +
                  (i % 20 == 19 ? "\n\n" : " ");
         });
       },
       {"--links", "end"}},
      {"letter-w", "in.md", [](std::size_t n) { return std::string(n, 'w') + "\n"; }},
      {"source-lines", "in.docsrc",
       [](std::size_t n) { return Repeated(n, [](std::size_t) { return Words(70) + "\n"; }); }},
      {"source-wrapped-line", "in.docsrc", [](std::size_t n) { return Words(n) + "\n"; }, {"--wrap"}},
  };
  return kinds;
}

// What a run came to: the image built, the input refused with a message
// (exit 1, as docimage refuses what it cannot read within its bounds), or a
// failure (a signal, another exit).
enum class Outcome { Built, Refused, Failed };

struct Measure {
  double seconds = 0;
  double peakBytes = 0;
  Outcome outcome = Outcome::Failed;
};

// Runs docimage once on the file, in a child whose address space is bounded.
Measure RunOnce(const std::filesystem::path& input, const std::filesystem::path& output,
                const std::vector<std::string>& options) {
  std::vector<std::string> args = {DOCIMAGE_PATH, "build", input.string(), "-o", output.string(), "--large"};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{kAddressLimit, kAddressLimit};
    setrlimit(RLIMIT_AS, &limit);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Measure m;
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  m.seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  m.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024;
  const int exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  m.outcome = exit == 0 ? Outcome::Built : exit == 1 ? Outcome::Refused : Outcome::Failed;
  return m;
}

// The least time of a few runs (a busy machine only adds time) and the
// largest peak.
Measure Run(const std::filesystem::path& input, const std::filesystem::path& output,
            const std::vector<std::string>& options, int runs) {
  Measure best = RunOnce(input, output, options);
  for (int i = 1; i < runs; ++i) {
    Measure m = RunOnce(input, output, options);
    best.seconds = std::min(best.seconds, m.seconds);
    best.peakBytes = std::max(best.peakBytes, m.peakBytes);
    best.outcome = std::max(best.outcome, m.outcome);
  }
  return best;
}

std::string SizeName(std::size_t bytes) {
  return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes >> 10) + " KB";
}

// Every size of one kind; false when a goal is not met.
bool RunKind(const Kind& kind, const std::filesystem::path& folder) {
  bench::PrintHeading(std::string(kind.name) + ": time per doubling, peak memory against 8x input + 64 MB");
  const std::filesystem::path input = folder / kind.file, output = folder / "out.img";
  bool met = true;
  double previous = 0;
  for (std::size_t size = kSmallest; size <= kLargest; size *= 2) {
    const std::string text = kind.make(size);
    std::ofstream(input, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    const Measure m = Run(input, output, kind.options, size < (std::size_t{1} << 20) ? 5 : 2);
    const std::string what = std::string(kind.name) + " " + SizeName(size);
    if (m.outcome != Outcome::Built)
      std::printf("%-44s %s\n", what.c_str(), m.outcome == Outcome::Refused ? "refused" : "DOCIMAGE FAILED");
    met &= m.outcome != Outcome::Failed;
    if (previous > 0)
      met &= bench::PrintRatio(what + " time (ms)", 1000 * m.seconds, 1000 * previous, kGrowthGoal,
                               ("at " + SizeName(size / 2)).c_str());
    const double bound = kMemoryFactor * static_cast<double>(text.size()) + kMemoryAllowance;
    met &= bench::PrintRatio(what + " peak (MB)", m.peakBytes / (1 << 20), bound / (1 << 20), 1.0, "bound");
    previous = m.seconds;
  }
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> chosen(argv + 1, argv + argc);
  std::string pattern = (std::filesystem::temp_directory_path() / "docimage-growth.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return std::perror("mkdtemp"), 2;
  const std::filesystem::path folder = pattern;
  bool met = true;
  for (const Kind& kind : Kinds())
    if (chosen.empty() || std::find(chosen.begin(), chosen.end(), kind.name) != chosen.end())
      met &= RunKind(kind, folder);
  std::filesystem::remove_all(folder);
  std::printf("\n%s\n", met ? "every goal met" : "SOME GOALS NOT MET");
  return met ? 0 : 1;
}

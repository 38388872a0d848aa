// A 50 MB document (about a million lines, 5,000 sections, a long image)
// beside a 50 KB one and beside `less -S` on the same text, in 80x25
// pseudo-terminals:
//  - start-up to the first screen: time, CPU, peak memory and bytes;
//  - End, Home and going to line 900,000 (G): time and bytes, and the
//    viewer's own time for them on the scripted platform;
//  - searches (/, ? and F) for a word of common letters, a two-word
//    phrase, a three-letter word, a single letter and a word with a
//    capital (exact by smart case), missing and once at 97 %, over the 50
//    MB image and over a maximal classic image, beside grep -ic (grep -c
//    for the exact one) and an in-memory case-blind scan of the same text
//    (as --text gives it), and a second search in the same session beside
//    the first;
//  - --text of the 50 MB image into a pipe beside cat of its text;
//  - the peak memory after a / over a 200 MB image beside less's;
//  - docimage build of the 50 MB source with compression.
// The 50 KB document is a slice of the 50 MB one made by the same generator,
// whose text repeats, so the screens compared hold the same text. Every
// measured run follows an unmeasured one: the readers are written leaving
// nothing cached, as docimage writes them, and a reader's first start reads
// its program from the disk.
// At the end every measure is printed as a ratio to its peer beside the goal.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "image/document.h"
#include "image/image.h"
#include "image/long_image.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "tests/bench/ratios.h"
#include "tests/output/output_fixture.h"
#include "tests/support/pty_session.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/core/own_document.h"
#include "viewer/search/find_commands.h"

namespace {

namespace fs = std::filesystem;
using testsupport::PtySession;

constexpr int kIdleMs = 60;
constexpr int kMaxBurstMs = 20000;
constexpr int kColumns = 80, kRows = 25;

const fs::path& Folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "docview-long-bench-XXXXXX").string();
    return fs::path(mkdtemp(pattern.data()) ? pattern : fs::temp_directory_path().string());
  }();
  return folder;
}

// The generated text repeats every kPeriod lines, so that the screens the
// keys lead to are the same in both documents and only what the document's
// size itself changes differs: line 900,000 reads as line 900 does, the last
// lines as the small document's last ones (999 divides 899,100 and 999,000).
constexpr std::uint32_t kPeriod = 999;
constexpr std::uint32_t kSectionStep = 200;   // a section every 200 lines
constexpr std::uint32_t kTitlePeriod = 5;     // titles repeat as the small document's five

// Line i of a generated document: ordinary prose-like text, as long in a
// small document as in a large one.
std::string LineText(std::uint32_t i) {
  static const char* const k_words[] = {"the", "statute", "of", "limits", "shall", "apply", "to", "every", "claim", "made", "under", "this", "part"};
  i = (i - 1) % kPeriod + 1;
  char number[16];
  std::snprintf(number, sizeof number, "%07u", i);
  std::string text = std::string("Article ") + number + ":";
  for (std::uint32_t w = 0; w < 6; ++w) text += std::string(" ") + k_words[(i * 7 + w * 3) % 13];
  return text;
}

struct Generated {
  fs::path reader, text, source;
  std::uint64_t text_bytes = 0;
};

// The line a document holding the search patterns has at 97 %.
constexpr const char* kHitLine = "Ninety-seven: Stoneharbor stone harbor ate k";
// The patterns searched for: a word of common letters, a two-word phrase,
// a three-letter word, a single letter, a word with a capital. The
// generated text holds none of them but on the line above.
struct Pattern {
  const char* name;
  const char* text;
  bool exact;  // by smart case
};
constexpr Pattern kPatterns[] = {{"word", "stoneharbor", false},
                                 {"phrase", "stone harbor", false},
                                 {"three", "ate", false},
                                 {"letter", "k", false},
                                 {"capital", "Stoneharbor", true}};

// The viewer the readers are bound to: DOCVIEW_BENCH_VIEWER when set (to
// measure another build beside this one), else this build's.
const char* ViewerPath() {
  const char* viewer = std::getenv("DOCVIEW_BENCH_VIEWER");
  return viewer ? viewer : DOCVIEW_PATH;
}

// Writes `text`, the output of `reader --text`, and returns its size.
std::uint64_t WriteText(const fs::path& reader, const fs::path& text) {
  const std::string command = "'" + reader.string() + "' --text > '" + text.string() + "'";
  if (std::system(command.c_str()) != 0) std::abort();
  return fs::file_size(text);
}

// A reader of `lines` lines with a section every kSectionStep lines, its
// text as --text gives it, for less and grep, and (when asked) its
// document source; with `hit` the line at 97 % is kHitLine.
Generated Generate(const std::string& name, std::uint32_t lines, bool source, bool hit = false) {
  image::longimage::Document d;
  d.settings.title = "Bench " + name;
  std::ofstream src;
  if (source) src.open(Folder() / (name + ".docsrc"), std::ios::binary);
  if (source) src << "@compress on\n";
  Generated g;
  const std::uint32_t hit_line = hit ? lines / 100 * 97 : 0;
  for (std::uint32_t i = 1; i <= lines; ++i) {
    if ((i - 1) % kSectionStep == 0) {
      const std::string title = "Topic " + std::to_string(d.sections.size() % kTitlePeriod + 1);
      d.sections.push_back({i, 1, title});
      if (source) src << "@section " << title << "\n";
    }
    d.lines.push_back(i == hit_line ? std::string(kHitLine) : LineText(i));
    if (source) src << d.lines.back() << '\n';
  }
  std::vector<std::uint8_t> bound;
  {
    image::longimage::BuildResult built = image::longimage::BuildLongImage(d, platform::Sha256);
    d = {};
    std::vector<std::uint8_t> program;
    std::string error;
    platform::ReadWholeFile(ViewerPath(), program, error, std::size_t{1} << 30);
    bound = image::longimage::AppendLongImage(std::move(program), built.bytes);
  }
  g.reader = Folder() / name;
  // Written as docimage writes a reader, leaving none of it cached.
  if (platform::ReplaceFile(g.reader.string(), bound, 0700, platform::CachedPages::Drop) != 0) std::abort();
  g.text = Folder() / (name + ".txt");
  g.text_bytes = WriteText(g.reader, g.text);
  if (source) g.source = Folder() / (name + ".docsrc");
  return g;
}

const Generated& Big() {
  static const Generated g = Generate("big", 1'000'000, true);  // 5,000 sections
  return g;
}
const Generated& BigHit() {
  static const Generated g = Generate("big-hit", 1'000'000, false, true);
  return g;
}
const Generated& Small() {
  static const Generated g = Generate("small", 1000, false);  // 5 sections
  return g;
}
// 200 MB, for the memory after a search.
const Generated& Huge() {
  static const Generated g = Generate("huge", 4'000'000, false);
  return g;
}

// A maximal classic image (every line two or three phrase codes, the text
// area full), with `hit` kHitLine at 97 %, bound to docview.
Generated Classic(const std::string& name, bool hit) {
  viewer_test::ImageBuilder image;
  image.Compressed().Section("Text", 1).Section("More", 8000);  // opening on its section menu, as the long image does
  const std::size_t hit_line = hit ? image::kMaxLines / 100 * 97 : image::kMaxLines;
  // The hit line's bytes beyond its three codes are taken from the last lines.
  const std::size_t spare = hit ? std::strlen(kHitLine) - (hit_line < 14112 ? 3 : 2) : 0;
  for (std::size_t line = 0; line < image::kMaxLines; ++line) {
    std::string codes;
    std::size_t n = line < 14112 ? 3 : 2;
    if (line >= image::kMaxLines - spare) n = 1;
    for (std::size_t k = 0; k < n; ++k) codes += static_cast<char>(0x7F + (line + k) % 5);
    image.Line(line == hit_line ? std::string(kHitLine) : codes);
  }
  const fs::path image_path = Folder() / (name + ".img");
  Generated g;
  g.reader = Folder() / name;
  const std::unique_ptr<image::DocumentImage> built = image.Build();
  if (platform::ReplaceFile(image_path.string(), {image::ImageBytes(*built), image::kImageSize}, 0600) != 0)
    std::abort();
  const std::string command = std::string("'") + DOCIMAGE_PATH + "' bind '" + image_path.string() + "' -o '" +
                              g.reader.string() + "' --viewer '" + ViewerPath() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) std::abort();
  g.text = Folder() / (name + ".txt");
  g.text_bytes = WriteText(g.reader, g.text);
  return g;
}

// A generated document, made when a benchmark first asks for it.
using Getter = const Generated& (*)();
const Generated& ClassicMiss() {
  static const Generated g = Classic("classic", false);
  return g;
}
const Generated& ClassicHit() {
  static const Generated g = Classic("classic-hit", true);
  return g;
}

std::unique_ptr<PtySession> Spawn(const std::vector<std::string>& argv) {
  return std::make_unique<PtySession>(argv, kColumns, kRows, std::vector<std::string>{"LESS", "LESSHISTFILE=-", "LESSOPEN", "LESSCLOSE", "DOCVIEW_STATE=off"});
}

// The program's peak memory so far (KB), read while it runs: its rusage
// after the end would count this process's memory at the fork as well.
double PeakKb(const PtySession& session) {
  std::ifstream status("/proc/" + std::to_string(session.pid()) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6);
  return 0;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

void Quit(PtySession& session, bool menu) {
  if (menu) {  // Esc alone, or with the q it would read as Alt-Q
    session.Send("\x1b");
    session.ReadUntilIdle(kIdleMs, kMaxBurstMs, PtySession::Clock::now());
  }
  session.Send("q");
  const auto sent = PtySession::Clock::now();
  std::string drain;
  while (!session.Ended() && PtySession::Clock::now() - sent < std::chrono::milliseconds(kMaxBurstMs)) {
    session.ReadSome(drain, 0);
    usleep(50);
  }
}

// The argv of a run: docview on a reader, or less on a text.
std::vector<std::string> Docview(const fs::path& reader) { return {reader.string()}; }
std::vector<std::string> Less(const fs::path& text) { return {"less", "-S", text.string()}; }

void BmStartUp(benchmark::State& state, std::vector<std::string> argv, bool menu) {
  double bytes = 0, cpu = 0, rss = 0;
  {  // Unmeasured: the first start after a build reads the program from the disk.
    std::unique_ptr<PtySession> session = Spawn(argv);
    session->ReadUntilIdle(kIdleMs, kMaxBurstMs, PtySession::Clock::now());
    Quit(*session, menu);
  }
  for (auto _ : state) {
    const auto started = PtySession::Clock::now();
    std::unique_ptr<PtySession> session = Spawn(argv);
    PtySession::Burst burst = session->ReadUntilIdle(kIdleMs, kMaxBurstMs, started);
    state.SetIterationTime(burst.seconds);
    bytes += static_cast<double>(burst.bytes.size());
    rss = std::max(rss, PeakKb(*session));
    Quit(*session, menu);
    cpu += Seconds(session->Usage().ru_utime) + Seconds(session->Usage().ru_stime);
  }
  state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
  state.counters["cpu_us"] = benchmark::Counter(cpu * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["peak_rss_kb"] = rss;
}

struct KeyRun {
  double seconds = 0, bytes = 0, peak_kb = 0;
  bool seen = true;  // what was awaited came
};

// One run: the reader started, Esc, the keys of `before`, then the key,
// timed to the end of its output, or to `until` on the screen when given.
// Each "\x1d" in before waits for the output to settle (a search in
// progress reads keys typed ahead).
KeyRun RunKey(const std::vector<std::string>& argv, const std::string& before, const std::string& key, const std::string& until) {
  KeyRun run;
  std::unique_ptr<PtySession> session = Spawn(argv);
  session->ReadUntilIdle(kIdleMs, kMaxBurstMs, PtySession::Clock::now());
  if (argv.front() != "less") {
    session->Send("\x1b");  // from the section menu to the text
    session->ReadUntilIdle(kIdleMs, kMaxBurstMs, PtySession::Clock::now());
  }
  for (std::size_t from = 0; from < before.size();) {
    const std::size_t to = std::min(before.find('\x1d', from), before.size());
    session->Send(before.substr(from, to - from));
    session->ReadUntilIdle(kIdleMs, kMaxBurstMs, PtySession::Clock::now());
    from = to + 1;
  }
  const auto sent = PtySession::Clock::now();
  session->Send(key);
  if (until.empty()) {
    PtySession::Burst burst = session->ReadUntilIdle(kIdleMs, kMaxBurstMs, sent);
    run.seconds = burst.seconds;
    run.bytes = static_cast<double>(burst.bytes.size());
  } else {
    std::string seen;
    run.seen = session->ReadUntil([&until](const std::string& s) { return s.find(until) != std::string::npos; }, kMaxBurstMs, seen);
    run.seconds = std::chrono::duration<double>(PtySession::Clock::now() - sent).count();
    run.bytes = static_cast<double>(seen.size());
  }
  run.peak_kb = PeakKb(*session);
  Quit(*session, false);
  return run;
}

// One key (after Esc leaves the opening section menu, and the keys of
// `before`): its time and bytes, and the peak memory of the whole run. A
// first run, unmeasured, reads the pages the key leads to from the disk.
void BmKey(benchmark::State& state, std::vector<std::string> argv, std::string before, std::string key, std::string until) {
  double bytes = 0, rss = 0;
  RunKey(argv, before, key, until);
  for (auto _ : state) {
    const KeyRun run = RunKey(argv, before, key, until);
    if (!run.seen) state.SkipWithError("the screen never showed what was awaited");
    state.SetIterationTime(run.seconds);
    bytes += run.bytes;
    rss = std::max(rss, run.peak_kb);
  }
  state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
  state.counters["peak_rss_kb"] = rss;
}

// A reader's document on the scripted platform, with the output and find
// commands, past its opening section menu: what the viewer itself does for
// a key, without the terminal and the other program a pseudo-terminal
// brings in (a busy machine delays those most).
struct InViewer {
  explicit InViewer(const fs::path& reader) : out(Loaded(reader)), find(out.viewer(), out.prompts()) {
    find.Install(out.viewer().commands, out.viewer().hooks);
    out.Start("\x1b");
  }
  static image::Document Loaded(const fs::path& reader) {
    viewer::LoadedDocument loaded = viewer::LoadBoundDocument(reader.string());
    if (!loaded.document) std::abort();
    return std::move(*loaded.document);
  }
  // The viewer's command loop over keys: extended keys as "\0" and their
  // scan code, anything else as it is.
  void Press(std::string_view keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == '\0') out.fx.Ext(static_cast<std::uint8_t>(keys[++i]));
      else out.fx.Key(static_cast<std::uint8_t>(keys[i]));
    }
    out.fx.Run();
  }
  output_test::OutputFixture out;
  search::FindCommands find;
};

// The viewer's time for `key`, after `before` (unmeasured) each time.
void BmKeyInViewer(benchmark::State& state, fs::path reader, std::string before, std::string key) {
  InViewer in(reader);
  for (auto _ : state) {
    in.Press(before);
    const image::LineNumber from = in.out.viewer().window().FirstLine;
    const auto started = std::chrono::steady_clock::now();
    in.Press(key);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (in.out.viewer().window().FirstLine == from) state.SkipWithError("the key did not move the window");
  }
}

// Runs a program with its output into a pipe read to its end (or to
// /dev/null when `drain` is false); its wall time in seconds.
double RunToPipe(const std::vector<std::string>& argv, bool drain) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (drain) {
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  static std::vector<char> sink(std::size_t{1} << 20);
  while (read(pipe_fds[0], sink.data(), sink.size()) > 0) {
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// grep -ic (grep -c for an exact pattern) over a text, as a whole program.
void BmGrep(benchmark::State& state, Getter document, Pattern pattern) {
  const std::vector<std::string> argv = {"grep", pattern.exact ? "-c" : "-ic", pattern.text, document().text.string()};
  RunToPipe(argv, false);
  for (auto _ : state) state.SetIterationTime(RunToPipe(argv, false));
}

// A case-blind scan of the text in memory counting every hit (strcasestr).
void BmScanInMemory(benchmark::State& state, Getter document, Pattern pattern) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  platform::ReadWholeFile(document().text.string(), bytes, error, std::size_t{1} << 30);
  bytes.push_back(0);
  for (auto _ : state) {
    std::size_t count = 0;
    for (const char* at = reinterpret_cast<const char*>(bytes.data()); (at = strcasestr(at, pattern.text)) != nullptr;
         ++at)
      ++count;
    benchmark::DoNotOptimize(count);
  }
}

// A program's text into a pipe: docview --text, or cat of its text.
void BmToPipe(benchmark::State& state, std::vector<std::string> argv) {
  RunToPipe(argv, true);
  for (auto _ : state) state.SetIterationTime(RunToPipe(argv, true));
}

void BmBuild(benchmark::State& state) {
  const std::string command = std::string("'") + DOCIMAGE_PATH + "' build '" + Big().source.string() + "' -o '" +
                              (Folder() / "built.img").string() + "' --large >/dev/null 2>&1";
  // Timed by the wall clock; the build's own CPU time beside it, since a
  // busy machine stretches the wall clock.
  double cpu = 0;
  for (auto _ : state) {
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto started = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("docimage build failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    getrusage(RUSAGE_CHILDREN, &after);
    cpu += Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) - Seconds(before.ru_stime);
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
}

constexpr const char* kEnd = "\x1b[F";
constexpr const char* kHome = "\x1b[H";

using bench::Measured;  // start-up and the keys

// BmKey over a generated document's reader, or less over its text.
void BmKeyOn(benchmark::State& state, Getter document, bool less, std::string before, std::string key,
             std::string until) {
  BmKey(state, less ? Less(document().text) : Docview(document().reader), std::move(before), std::move(key),
        std::move(until));
}

// The documents searched: the 50 MB one and a maximal classic image, each
// without the patterns and with them at 97 %.
struct Searched {
  const char* name;
  Getter miss, hit;
};
const std::vector<Searched>& SearchedDocuments() {
  static const std::vector<Searched> documents = {{"big", Big, BigHit}, {"classic", ClassicMiss, ClassicHit}};
  return documents;
}

// The keys of a search: /, ? (from the top, so it wraps to the hit), and F
// (the text, Enter, then G for global), each timed to what ends it.
struct SearchKey {
  const char* name;
  std::string before, key;
  std::string until_miss, until_hit;
};
std::vector<SearchKey> SearchKeys(const Pattern& p) {
  return {{"slash", std::string("/") + p.text, "\r", "Not found", "Hit "},
          {"question", std::string("?") + p.text, "\r", "Not found", "Hit "},
          {"F", std::string("F") + p.text + "\r", "G", "search unsuccessful", "Ninety"}};
}

std::string SearchName(const char* kind, const Searched& d, bool hit, const Pattern& p) {
  return std::string(kind) + "/" + d.name + "/" + (hit ? "hit/" : "miss/") + p.name;
}

// A search with its peers, grep and the scan in memory, for every pattern
// missing and at 97 %; a second / in the same session after a first one.
// The medians of five repetitions.
void RegisterSearches() {
  for (const Searched& d : SearchedDocuments()) {
    for (bool hit : {false, true}) {
      const Getter g = hit ? d.hit : d.miss;
      for (const Pattern& p : kPatterns) {
        for (const SearchKey& k : SearchKeys(p)) {
          benchmark::RegisterBenchmark((SearchName("Find", d, hit, p) + "/" + k.name).c_str(), BmKeyOn, g, false,
                                       k.before, k.key, hit ? k.until_hit : k.until_miss)
              ->UseManualTime()
              ->Iterations(1)
              ->Repetitions(5);
        }
        if (std::string(d.name) == "big") {
          benchmark::RegisterBenchmark(SearchName("Second", d, hit, p).c_str(), BmKeyOn, g, false,
                                       std::string("/harbor stone\r\x1d/") + p.text, "\r", hit ? "Hit " : "Not found")
              ->UseManualTime()
              ->Iterations(1)
              ->Repetitions(5);
        }
        benchmark::RegisterBenchmark(SearchName("Grep", d, hit, p).c_str(), BmGrep, g, p)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(5);
        benchmark::RegisterBenchmark(SearchName("Scan", d, hit, p).c_str(), BmScanInMemory, g, p)
            ->Iterations(1)
            ->Repetitions(5);
      }
    }
  }
}

void Register() {
  const Generated& big = Big();
  const Generated& small = Small();
  Measured(benchmark::RegisterBenchmark("StartUp/big/docview", BmStartUp, Docview(big.reader), true));
  Measured(benchmark::RegisterBenchmark("StartUp/small/docview", BmStartUp, Docview(small.reader), true));
  Measured(benchmark::RegisterBenchmark("StartUp/big/less", BmStartUp, Less(big.text), false));
  for (const auto& [name, generated] : {std::pair{"big", &big}, std::pair{"small", &small}}) {
    const std::string n = name;
    Measured(benchmark::RegisterBenchmark(("End/" + n).c_str(), BmKey, Docview(generated->reader), "", std::string(kEnd), ""));
    Measured(benchmark::RegisterBenchmark(("Home/" + n).c_str(), BmKey, Docview(generated->reader), std::string(kEnd), std::string(kHome), ""));
  }
  // Go to: the question, then the answer's Enter is the key measured.
  Measured(benchmark::RegisterBenchmark("GoTo900000/big", BmKey, Docview(big.reader), "G900000", "\r", ""));
  Measured(benchmark::RegisterBenchmark("GoTo900/small", BmKey, Docview(small.reader), "G900", "\r", ""));
  // The same keys in the viewer alone, the line figure of G included.
  const std::string end_key = std::string(1, '\0') + static_cast<char>(platform::scan::kEnd);
  const std::string home_key = std::string(1, '\0') + static_cast<char>(platform::scan::kHome);
  for (const auto& [name, generated, line] : {std::tuple{"big", &big, "900000"}, std::tuple{"small", &small, "900"}}) {
    const std::string n = name;
    benchmark::RegisterBenchmark(("InViewer/End/" + n).c_str(), BmKeyInViewer, generated->reader, home_key, end_key)
        ->UseManualTime()->Iterations(200)->Repetitions(3);
    benchmark::RegisterBenchmark(("InViewer/Home/" + n).c_str(), BmKeyInViewer, generated->reader, end_key, home_key)
        ->UseManualTime()->Iterations(200)->Repetitions(3);
    benchmark::RegisterBenchmark(("InViewer/GoTo/" + n).c_str(), BmKeyInViewer, generated->reader, home_key, "G" + std::string(line) + "\r")
        ->UseManualTime()->Iterations(200)->Repetitions(3);
  }
  RegisterSearches();
  // --text into a pipe beside cat of the same text.
  Measured(benchmark::RegisterBenchmark("TextOut/big/docview", BmToPipe,
                                        std::vector<std::string>{big.reader.string(), "--text"}));
  Measured(
      benchmark::RegisterBenchmark("TextOut/big/cat", BmToPipe, std::vector<std::string>{"cat", big.text.string()}));
  // The memory after a / over 200 MB, beside less's after the same search.
  benchmark::RegisterBenchmark("Memory/huge/docview", BmKeyOn, Huge, false, "/stoneharbor", "\r", "Not found")
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(3);
  benchmark::RegisterBenchmark("Memory/huge/less", BmKeyOn, Huge, true, "/stoneharbor", "\r", "Pattern not found")
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(3);
  benchmark::RegisterBenchmark("Build/big", BmBuild)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}

void PrintRatios(const bench::RatioReporter& r) {
  auto has = [&r](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (!r.Has(n)) return false;
    return true;
  };
  bench::PrintHeading("Start-up to the first screen: 50 MB long image against 50 KB, and against less -S");
  if (has({"StartUp/big/docview", "StartUp/small/docview", "StartUp/big/less"})) {
    bench::PrintRatio("start-up time (us), 50 MB vs 50 KB", r.Seconds("StartUp/big/docview") * 1e6, r.Seconds("StartUp/small/docview") * 1e6, 1.2, "50 KB");
    bench::PrintRatio("start-up time (us), 50 MB vs less", r.Seconds("StartUp/big/docview") * 1e6, r.Seconds("StartUp/big/less") * 1e6, 1.2, "less");
    bench::PrintRatio("peak RSS after start-up (KB), 50 MB vs 50 KB + 1 MB", r.Counter("StartUp/big/docview", "peak_rss_kb"),
                      r.Counter("StartUp/small/docview", "peak_rss_kb") + 1024, 1.0, "50 KB+1MB");
  }
  bench::PrintHeading("Moving in the 50 MB document (under 1 ms each, bytes no more than the 50 KB one's)");
  // The status row's line figure is as wide as the last line number needs
  // (five digits at least): a key that writes the figure anew writes up to
  // that many more of its cells in the 50 MB document. Its bytes are
  // compared with those cells aside, and shown as sent too.
  const int wider = InViewer(Big().reader).out.viewer().status().LineFigureDigits() -
                    InViewer(Small().reader).out.viewer().status().LineFigureDigits();
  for (const auto& [big, small] : {std::pair{"End/big", "End/small"}, {"Home/big", "Home/small"}, {"GoTo900000/big", "GoTo900/small"}}) {
    if (!has({big, small})) continue;
    bench::PrintRatio(std::string(big) + " time (us) vs 1 ms", r.Seconds(big) * 1e6, 1000, 1.0, "1 ms");
    // The same key in the small document: what the machine's load and the
    // terminal take of it.
    bench::PrintRatio(std::string(small) + " time (us) vs 1 ms", r.Seconds(small) * 1e6, 1000, 1.0, "1 ms");
    std::printf("%-44s %12.0f vs %-12.0f (the line figure %d cells wider)\n", (std::string(big) + " bytes as sent").c_str(), r.Counter(big, "bytes"),
                r.Counter(small, "bytes"), wider);
    bench::PrintRatio(std::string(big) + " bytes, the wider figure aside", r.Counter(big, "bytes") - wider, r.Counter(small, "bytes"), 1.0, "50 KB");
  }
  bench::PrintHeading("The same keys in the viewer alone, on the scripted platform (under 1 ms each)");
  for (const char* key : {"End", "Home", "GoTo"}) {
    const std::string big = std::string("InViewer/") + key + "/big", small = std::string("InViewer/") + key + "/small";
    if (!has({big.c_str(), small.c_str()})) continue;
    bench::PrintRatio(big + " time (us) vs 1 ms", r.Seconds(big) * 1e6, 1000, 1.0, "1 ms");
    bench::PrintRatio(small + " time (us) vs 1 ms", r.Seconds(small) * 1e6, 1000, 1.0, "1 ms");
  }
  for (const Searched& d : SearchedDocuments()) {
    bench::PrintHeading(std::string("Searches over the ") +
                        (std::string(d.name) == "big" ? "50 MB long image" : "maximal classic image") +
                        ": within 1.0x grep, within 1.5x the scan in memory (ms)");
    for (bool hit : {false, true}) {
      for (const Pattern& p : kPatterns) {
        const std::string grep = SearchName("Grep", d, hit, p), scan = SearchName("Scan", d, hit, p);
        for (const SearchKey& k : SearchKeys(p)) {
          const std::string run = SearchName("Find", d, hit, p) + "/" + k.name;
          if (!has({run.c_str(), grep.c_str(), scan.c_str()})) continue;
          bench::PrintRatio(run + " vs grep", r.Seconds(run) * 1e3, r.Seconds(grep) * 1e3, 1.0,
                            p.exact ? "grep -c" : "grep -ic");
          bench::PrintRatio(run + " vs scan", r.Seconds(run) * 1e3, r.Seconds(scan) * 1e3, 1.5, "strcasestr");
        }
        const std::string second = SearchName("Second", d, hit, p), first = SearchName("Find", d, hit, p) + "/slash";
        if (has({second.c_str(), first.c_str()}))
          bench::PrintRatio(second + " vs the first", r.Seconds(second) * 1e3, r.Seconds(first) * 1e3, 0.5, "first /");
      }
    }
  }
  bench::PrintHeading("--text of the 50 MB image into a pipe against cat of its text (ms)");
  if (has({"TextOut/big/docview", "TextOut/big/cat"}))
    bench::PrintRatio("--text into a pipe", r.Seconds("TextOut/big/docview") * 1e3, r.Seconds("TextOut/big/cat") * 1e3,
                      1.5, "cat");
  bench::PrintHeading("Peak memory after a / over 200 MB against less's x 1.1 + 16 MB (KB)");
  if (has({"Memory/huge/docview", "Memory/huge/less"})) {
    const double less_kb = r.Counter("Memory/huge/less", "peak_rss_kb");
    std::printf("%-44s %12.0f\n", "less's peak RSS after the search (KB)", less_kb);
    bench::PrintRatio("peak RSS after the / search (KB)", r.Counter("Memory/huge/docview", "peak_rss_kb"),
                      less_kb * 1.1 + 16384, 1.0, "less+16MB");
  }
  bench::PrintHeading("docimage build of the 50 MB source, with compression, against 5 s");
  if (has({"Build/big"})) {
    bench::PrintRatio("build wall time (ms)", r.Seconds("Build/big") * 1e3, 5000, 1.0, "5 s");
    bench::PrintRatio("build CPU time (ms)", r.Counter("Build/big", "cpu_ms"), 5000, 1.0, "5 s");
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

// docview and `less -S` side by side in pseudo-terminals of 80x25 and 200x60,
// on the same text (the main document's plain text dumped to a file):
//  - the bytes each sends for start-up and for the keys Down, Up, PgDn,
//    PgUp and Home (less: g), counter "bytes", with the time until the
//    screen is complete (manual time: from the key to the last byte before
//    the output falls idle). A key's bytes are the mean over several
//    presses from each of five places spread over the text, both programs
//    opened at the same lines: the two text windows differ by a row, so
//    one press brings a different line into each, and one sample would
//    compare two lines rather than two programs;
//  - start-up CPU time and peak memory of a run that starts and quits, on
//    the main document and on a maximal image (16,800 lines);
//  - the time from the quit key to the program's end;
//  - the CPU time per press of Down, Up and PgDn, at 120x40 too.
// The same presses from the same places are then replayed into the terminal
// writer on the scripted platform, whose counters show where docview's
// bytes go and the least its plans could have sent for them (the limit,
// described with platform::FrameCounters). docview opens at
// line 1 (--line 1), as less does, rather than on its section menu. At the end every
// measure is printed as a ratio to its peer beside the goal.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/document.h"
#include "image/image_store.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/writer.h"
#include "tests/bench/ratios.h"
#include "tests/e2e/document_text.h"
#include "tests/support/pty_session.h"
#include "tests/support/viewer_fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::PtySession;

constexpr int kIdleMs = 60;  // output counts as complete after this long without bytes
constexpr int kMaxBurstMs = 5000;

struct Size {
  int columns, rows;
  std::string Name() const { return std::to_string(columns) + "x" + std::to_string(rows); }
};
constexpr Size kSizes[] = {{80, 25}, {200, 60}};
// The sizes the CPU time of a key is compared at: the two above and one between.
constexpr Size kCpuSizes[] = {{80, 25}, {120, 40}, {200, 60}};

const fs::path& Folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "docview-bench-XXXXXX").string();
    return fs::path(mkdtemp(pattern.data()) ? pattern : fs::temp_directory_path().string());
  }();
  return folder;
}

std::optional<image::Document> LoadDocument(const std::string& executable) {
  image::LoadedImage loaded = image::LoadImageFromExecutable(executable);
  if (!loaded.image) return std::nullopt;
  return image::Document(std::move(loaded.image));
}

// The document's plain text, one line per line, for less.
fs::path PlainText(const std::string& executable, const std::string& name) {
  fs::path path = Folder() / (name + ".txt");
  std::ofstream out(path, std::ios::binary);
  if (std::optional<image::Document> document = LoadDocument(executable)) {
    image::LineDecoderState state;
    for (image::LineNumber line = 1; line <= document->LineCount(); ++line) out << document->GetLineText(line, state, false) << '\n';
  }
  return path;
}

// A reader carrying a maximal image: 16,800 compressed lines that fill
// all but a few hundred bytes of the text area. "" when it cannot be made.
std::string MaximalReader() {
  static const std::string reader = [] {
    fs::path source = Folder() / "maximal.docsrc", program = Folder() / "maximal";
    {
      std::ofstream out(source, std::ios::binary);
      out << "@compress on\n";
      for (std::size_t i = 0; i < 16800; ++i) out << (i % 100 == 0 ? std::string(82, 'x') : "") << " the other\n";
    }
    std::string command = std::string("'") + DOCIMAGE_PATH + "' bind '" + source.string() + "' -o '" + program.string() + "' --viewer '" +
                          DOCVIEW_PATH + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? program.string() : std::string();
  }();
  return reader;
}

struct Program {
  std::string name;
  std::vector<std::string> argv;
};

// At a line (1 unless told), as less starts, rather than on the section menu.
Program Docview(const std::string& executable, int line = 1) { return {"docview", {executable, "--line", std::to_string(line)}}; }
Program Less(const fs::path& text, int line = 1) { return {"less", {"less", "-S", "+" + std::to_string(line), text.string()}}; }

std::unique_ptr<PtySession> Spawn(const Program& program, Size size) {
  // Both start at the top every time: no reading state, no history.
  return std::make_unique<PtySession>(program.argv, size.columns, size.rows,
                                      std::vector<std::string>{"LESS", "LESSHISTFILE=-", "LESSOPEN", "LESSCLOSE", "DOCVIEW_STATE=off"});
}

PtySession::Burst Press(PtySession& session, const std::string& key) {
  const auto sent = PtySession::Clock::now();
  session.Send(key);
  return session.ReadUntilIdle(kIdleMs, kMaxBurstMs, sent);
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// The CPU time a running program has had so far, in microseconds (the
// scheduler's own count, to the nanosecond); 0 when it cannot be read.
double CpuMicroseconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns / 1e3;
}

// Sends the quit key and waits for the end, reading what comes meanwhile;
// the seconds from the key to the end.
double QuitAndWait(PtySession& session) {
  const auto sent = PtySession::Clock::now();
  session.Send("q");
  std::string drain;
  while (!session.Ended()) {
    session.ReadSome(drain, 0);
    if (PtySession::Clock::now() - sent > std::chrono::milliseconds(kMaxBurstMs)) return -1;
    usleep(20);
  }
  return std::chrono::duration<double>(PtySession::Clock::now() - sent).count();
}

// Start-up bytes (manual time: until the first screen is complete), and the
// CPU time and peak memory of the whole run.
void BmStartUp(benchmark::State& state, Program program, Size size) {
  double bytes = 0, cpu = 0, rss = 0;
  for (auto _ : state) {
    const auto started = PtySession::Clock::now();
    std::unique_ptr<PtySession> session = Spawn(program, size);
    PtySession::Burst burst = session->ReadUntilIdle(kIdleMs, kMaxBurstMs, started);
    state.SetIterationTime(burst.seconds);
    bytes += static_cast<double>(burst.bytes.size());
    if (QuitAndWait(*session) < 0) state.SkipWithError("the program did not end");
    cpu += Seconds(session->Usage().ru_utime) + Seconds(session->Usage().ru_stime);
    rss = std::max(rss, static_cast<double>(session->Usage().ru_maxrss));
  }
  state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
  state.counters["cpu_us"] = benchmark::Counter(cpu * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["peak_rss_kb"] = rss;
}

// From the quit key to the program's end (manual time).
void BmQuit(benchmark::State& state, Program program, Size size) {
  for (auto _ : state) {
    std::unique_ptr<PtySession> session = Spawn(program, size);
    session->ReadUntilIdle(kIdleMs, kMaxBurstMs, PtySession::Clock::now());
    double seconds = QuitAndWait(*session);
    if (seconds < 0) state.SkipWithError("the program did not end");
    state.SetIterationTime(std::max(seconds, 0.0));
  }
}

// The keys as a terminal in keypad-transmit mode sends them (both programs
// switch that mode on), and as the viewer reads them.
struct Key {
  const char* name;
  std::string docview, less;  // terminal bytes
  std::uint8_t scan;          // PC key of the replay
};
const Key kDown{"Down", "\x1bOB", "\x1bOB", platform::scan::kDown}, kUp{"Up", "\x1bOA", "\x1bOA", platform::scan::kUp};
const Key kPgDn{"PgDn", "\x1b[6~", "\x1b[6~", platform::scan::kPgDn}, kPgUp{"PgUp", "\x1b[5~", "\x1b[5~", platform::scan::kPgUp};
const Key kHome{"Home", "\x1bOH", "g", platform::scan::kHome};

// A measured key: pressed this many times in a row from each place.
struct KeyScript {
  Key key;
  int presses;
  double goal;  // bytes against less
};
const KeyScript kScripts[] = {
    {kDown, 12, 1.0}, {kUp, 12, 1.0}, {kPgDn, 3, 0.95}, {kPgUp, 3, 0.90}, {kHome, 1, 0.90},
};
// The keys whose CPU time per press is compared with less's, and the goal.
const char* const kCpuKeys[] = {"Down", "Up", "PgDn"};
constexpr double kCpuGoal = 1.0;

// The lines both programs open at for the keys: five, spread over the
// text and far enough from either end for three pages each way.
std::vector<int> Places(int line_count) {
  std::vector<int> places;
  for (int k = 1; k <= 5; ++k) places.push_back(1 + k * line_count / 7);
  return places;
}

// Each iteration opens the program at the next place and presses the key
// there; "bytes" and "cpu_us" (the program's CPU time) are the means per
// press over all of them, and the manual time the mean time until a
// press's screen is complete.
void BmKey(benchmark::State& state, const std::function<Program(int line)>& program, const std::vector<int>& places, Size size,
           const std::string& key, int presses) {
  double bytes = 0, total_presses = 0, cpu = 0;
  std::size_t place = 0;
  for (auto _ : state) {
    std::unique_ptr<PtySession> session = Spawn(program(places[place++ % places.size()]), size);
    session->ReadUntilIdle(kIdleMs, kMaxBurstMs, PtySession::Clock::now());
    double seconds = 0;
    const double cpu_before = CpuMicroseconds(session->pid());
    for (int i = 0; i < presses; ++i) {
      PtySession::Burst burst = Press(*session, key);
      seconds += burst.seconds;
      bytes += static_cast<double>(burst.bytes.size());
    }
    cpu += CpuMicroseconds(session->pid()) - cpu_before;
    total_presses += presses;
    state.SetIterationTime(seconds / presses);
    QuitAndWait(*session);
  }
  state.counters["bytes"] = total_presses > 0 ? bytes / total_presses : 0;
  state.counters["cpu_us"] = total_presses > 0 ? cpu / total_presses : 0;
  state.counters["presses"] = total_presses;
}

std::string Name(Size size, const std::string& what, const std::string& program) { return size.Name() + "/" + what + "/" + program; }

int MainLineCount() {
  std::optional<image::Document> document = LoadDocument(e2e::kMainDocument);
  return document ? static_cast<int>(document->LineCount()) : 0;
}

void RegisterKey(Size size, const Program& p, const KeyScript& s, const fs::path& text,
                 const std::vector<int>& places) {
  const bool is_less = p.name == "less";
  std::function<Program(int)> at = [is_less, text](int line) {
    return is_less ? Less(text, line) : Docview(e2e::kMainDocument, line);
  };
  benchmark::RegisterBenchmark(Name(size, s.key.name, p.name).c_str(), BmKey, at, places, size,
                               is_less ? s.key.less : s.key.docview, s.presses)
      ->UseManualTime()
      ->Iterations(static_cast<benchmark::IterationCount>(places.size()));
}

void Register() {
  const fs::path text = PlainText(e2e::kMainDocument, "main");
  const std::vector<int> places = Places(MainLineCount());
  const Program docview = Docview(e2e::kMainDocument), less = Less(text);
  for (Size size : kSizes) {
    for (const Program& p : {docview, less}) {
      // Start-up and quitting as the median of repetitions, docview's and
      // less's run in a random order among each other.
      bench::Measured(benchmark::RegisterBenchmark(Name(size, "StartUp", p.name).c_str(), BmStartUp, p, size));
      bench::Measured(benchmark::RegisterBenchmark(Name(size, "Quit", p.name).c_str(), BmQuit, p, size));
      for (const KeyScript& s : kScripts) RegisterKey(size, p, s, text, places);
    }
  }
  // The size between, for the CPU time of the keys alone.
  for (const Program& p : {docview, less}) {
    for (const KeyScript& s : kScripts)
      if (std::find(std::begin(kCpuKeys), std::end(kCpuKeys), std::string_view(s.key.name)) != std::end(kCpuKeys))
        RegisterKey(kCpuSizes[1], p, s, text, places);
  }
  if (std::string maximal = MaximalReader(); !maximal.empty()) {
    const Program docview_max = Docview(maximal), less_max = Less(PlainText(maximal, "maximal"));
    for (const Program& p : {docview_max, less_max})
      bench::Measured(benchmark::RegisterBenchmark(Name(kSizes[0], "StartUpMaximal", p.name).c_str(), BmStartUp, p, kSizes[0]));
  }
}

// ---- the replay on the scripted platform ----

// What the writer did for one key (all its presentations together), and
// over how many presses.
struct Replayed {
  platform::FrameCounters counters;
  int presses = 0;
  void Add(const platform::FrameCounters& frame) { counters += frame; }
};

// The main document in the viewer on the scripted platform, opened at a
// line, each frame presented by the terminal writer with xterm's
// capabilities and counted into `*measuring` while that is set.
class ReplaySession {
 public:
  ReplaySession(image::Document document, const platform::TerminalCaps& caps, Size size, int line)
      : fx_(std::move(document), viewer_test::ScreenSetup{size.rows, 3, {}}), writer_(caps), size_(size) {
    writer_.CountLimits(true);
    // The text from that line, as --line opens it.
    viewer::Viewer& v = *fx_.viewer;
    v.hooks.OpenAtPlace = [&v, line] {
      v.OpenAt({static_cast<image::LineNumber>(line), 0});
      v.status().DrawStatusRows();
      return true;
    };
    platform::ScriptedScreen& screen = fx_.platform.scripted_screen;
    screen.on_present = [this, &screen] {
      for (; scrolls_seen_ < screen.scrolls.size(); ++scrolls_seen_) {
        const auto& s = screen.scrolls[scrolls_seen_];
        writer_.NoteScroll(s.top, s.bottom, s.lines);
      }
      out_.clear();
      writer_.Present(screen, platform::DisplayMode{false, screen.GetBit7()}, size_.columns, size_.rows, out_);
      if (measuring) measuring->Add(writer_.LastFrame());
    };
  }
  void Start() {
    fx_.Start();
    fx_.Run();
  }
  void Press(std::uint8_t scan) {
    fx_.Ext(scan);
    fx_.Run();
  }
  Replayed* measuring = nullptr;

 private:
  viewer_test::ViewerFixture fx_;
  platform::TerminalWriter writer_;
  Size size_;
  std::string out_;
  std::size_t scrolls_seen_ = 0;
};

// Start-up at line 1 and each measured key from each place, as the
// terminal benchmarks press them.
std::map<std::string, Replayed> Replay(Size size) {
  std::map<std::string, Replayed> result;
  int null_fd = open("/dev/null", O_RDWR);
  std::string error;
  std::optional<platform::TerminfoEntry> entry = platform::LoadTerminfo("xterm-256color", null_fd, error);
  close(null_fd);
  const int line_count = MainLineCount();
  if (line_count == 0 || !entry) return result;
  auto session = [&](int line) { return std::make_unique<ReplaySession>(std::move(*LoadDocument(e2e::kMainDocument)), entry->caps, size, line); };
  {
    std::unique_ptr<ReplaySession> start = session(1);
    start->measuring = &result["StartUp"];
    start->Start();
    result["StartUp"].presses = 1;
  }
  for (const KeyScript& s : kScripts) {
    Replayed& into = result[s.key.name];
    for (int line : Places(line_count)) {
      std::unique_ptr<ReplaySession> at = session(line);
      at->Start();
      at->measuring = &into;
      for (int i = 0; i < s.presses; ++i) at->Press(s.key.scan);
      into.presses += s.presses;
    }
  }
  return result;
}

// The counters per press.
void PrintCounters(const Replayed& r) {
  const platform::FrameCounters& c = r.counters;
  auto per = [&r](double n) { return n / std::max(r.presses, 1); };
  std::printf("%44s per press: cells sent %.0f, erased %.0f, skipped %.0f; moves %.1f, colour changes %.1f, scrolls %.1f\n", "",
              per(c.cells_sent), per(c.cells_erased), per(c.cells_skipped), per(c.moves), per(c.colour_changes), per(c.scrolls));
}

std::uintmax_t PackageBytes() {
  std::uintmax_t total = 0;
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(DOCVIEW_PACKAGE_DIR, ignored))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

void PrintRatios(const bench::RatioReporter& r) {
  auto both = [&r](const std::string& a, const std::string& b) { return r.Has(a) && r.Has(b); };
  for (Size size : kSizes) {
    bench::PrintHeading(size.Name() + ": bytes sent, docview against less -S and against its physical limit");
    std::printf("(a key's bytes: the mean per press over the presses from five places, the same lines in both programs)\n");
    std::map<std::string, Replayed> replay = Replay(size);
    std::vector<std::pair<std::string, double>> measures = {{"StartUp", 1.2}};
    for (const KeyScript& s : kScripts) measures.emplace_back(s.key.name, s.goal);
    for (const auto& [what, goal] : measures) {
      const std::string ours = Name(size, what, "docview"), peer = Name(size, what, "less");
      if (both(ours, peer)) bench::PrintRatio(what + " bytes", r.Counter(ours, "bytes"), r.Counter(peer, "bytes"), goal, "less");
      if (auto it = replay.find(what); it != replay.end()) {
        const Replayed& r = it->second;
        const double presses = std::max(r.presses, 1);
        bench::PrintRatio(what + " bytes (replay) against the limit", static_cast<double>(r.counters.bytes) / presses,
                          static_cast<double>(r.counters.limit) / presses, 1.05, "limit");
        PrintCounters(r);
      }
    }
    bench::PrintHeading(size.Name() + ": start-up, memory and quitting, docview against less -S");
    const std::string start = Name(size, "StartUp", "docview"), start_less = Name(size, "StartUp", "less");
    if (both(start, start_less)) {
      bench::PrintRatio("start-up CPU (us)", r.Counter(start, "cpu_us"), r.Counter(start_less, "cpu_us"), 1.1, "less");
      bench::PrintRatio("peak RSS (KB)", r.Counter(start, "peak_rss_kb"), r.Counter(start_less, "peak_rss_kb"), 1.25, "less");
    }
    const std::string quit = Name(size, "Quit", "docview"), quit_less = Name(size, "Quit", "less");
    if (both(quit, quit_less)) bench::PrintRatio("quit to hang-up (us)", r.Seconds(quit) * 1e6, r.Seconds(quit_less) * 1e6, 1.5, "less");
  }
  bench::PrintHeading("CPU time per key (us), docview against less -S (the mean per press from five places)");
  for (Size size : kCpuSizes) {
    for (const char* key : kCpuKeys) {
      const std::string ours = Name(size, key, "docview"), peer = Name(size, key, "less");
      if (both(ours, peer))
        bench::PrintRatio(size.Name() + " " + key + " CPU", r.Counter(ours, "cpu_us"), r.Counter(peer, "cpu_us"),
                          kCpuGoal, "less");
    }
  }
  const std::string max = Name(kSizes[0], "StartUpMaximal", "docview"), max_less = Name(kSizes[0], "StartUpMaximal", "less");
  bench::PrintHeading("A maximal image (16,800 lines), docview against less -S on its text");
  if (both(max, max_less)) {
    bench::PrintRatio("start-up CPU (us)", r.Counter(max, "cpu_us"), r.Counter(max_less, "cpu_us"), 1.1, "less");
    bench::PrintRatio("peak RSS (KB)", r.Counter(max, "peak_rss_kb"), r.Counter(max_less, "peak_rss_kb"), 1.25, "less");
  } else {
    std::printf("the maximal reader could not be made\n");
  }
  bench::PrintHeading("The package folder against 2 MB");
  bench::PrintRatio("build/package (KB)", static_cast<double>(PackageBytes()) / 1024, 2048, 1.0, "2 MB");
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  return bench::RunInterleavedAndPrintRatios(argc, argv, PrintRatios, [] {
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
  });
}

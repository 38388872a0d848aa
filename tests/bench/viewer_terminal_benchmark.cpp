// docview and `less -S` side by side in a pseudo-terminal of 80x25, on the
// same text (the main document's plain text dumped to a file): for start-up
// and for the keys Down, PgDn, End, Home, Right and Alt-C, the bytes sent to
// the terminal (counter "bytes") and the time until the screen is complete
// (manual time: from the key to the last byte before the output falls idle).
// less has no counterpart of Alt-C; its End and Home are G and g.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "image/image_store.h"
#include "image/line_decoder.h"
#include "tests/e2e/document_text.h"
#include "tests/support/pty_session.h"

namespace {

namespace fs = std::filesystem;
using testsupport::PtySession;

constexpr int kIdleMs = 60;      // output counts as complete after this long without bytes
constexpr int kMaxBurstMs = 5000;

const fs::path& PlainTextFile() {
  static const fs::path path = [] {
    fs::path p = fs::temp_directory_path() / ("docview-bench-" + std::to_string(getpid()) + ".txt");
    docimage::LoadedImage loaded = docimage::LoadImageFromExecutable(e2e::kMainDocument);
    std::ofstream out(p, std::ios::binary);
    if (loaded.image) {
      docimage::LineDecoderState state;
      for (int line = 1; line <= loaded.image->header.LineCount.Value(); ++line)
        out << docimage::GetLineText(*loaded.image, state, static_cast<std::uint16_t>(line), false) << '\n';
    }
    return p;
  }();
  return path;
}

struct Program {
  const char* name;
  std::vector<std::string> argv;
};

Program Docview() { return {"docview", {e2e::kMainDocument}}; }
Program Less() { return {"less", {"less", "-S", PlainTextFile().string()}}; }

std::unique_ptr<PtySession> Spawn(const Program& program) {
  return std::make_unique<PtySession>(program.argv, 80, 25, std::vector<std::string>{"LESS", "LESSHISTFILE=-", "LESSOPEN", "LESSCLOSE"});
}

PtySession::Burst Press(PtySession& session, const std::string& key) {
  const auto sent = PtySession::Clock::now();
  session.Send(key);
  return session.ReadUntilIdle(kIdleMs, kMaxBurstMs, sent);
}

void BM_StartUp(benchmark::State& state, Program program) {
  double bytes = 0;
  for (auto _ : state) {
    const auto started = PtySession::Clock::now();
    std::unique_ptr<PtySession> session = Spawn(program);
    PtySession::Burst burst = session->ReadUntilIdle(kIdleMs, kMaxBurstMs, started);
    state.SetIterationTime(burst.seconds);
    bytes += static_cast<double>(burst.bytes.size());
    session->Send("q");
    session->WaitExit(kMaxBurstMs);
  }
  state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
}

// Each iteration: an optional key that sets the scene, the measured key, and
// an optional key that undoes it, so that every iteration measures the same
// movement.
struct KeyCase {
  std::string before, key, after;
};

void BM_Key(benchmark::State& state, Program program, KeyCase keys) {
  std::unique_ptr<PtySession> session = Spawn(program);
  session->ReadUntilIdle(kIdleMs, kMaxBurstMs, PtySession::Clock::now());
  Press(*session, "\x1b[6~");  // start one page into the text, so that Up and PgUp have room
  double bytes = 0;
  for (auto _ : state) {
    if (!keys.before.empty()) Press(*session, keys.before);
    PtySession::Burst burst = Press(*session, keys.key);
    state.SetIterationTime(burst.seconds);
    bytes += static_cast<double>(burst.bytes.size());
    if (!keys.after.empty()) Press(*session, keys.after);
  }
  state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
  session->Send("q");
  session->WaitExit(kMaxBurstMs);
}

// The keys as a terminal in keypad-transmit mode sends them (both programs
// switch that mode on).
const std::string kDown = "\x1bOB", kUp = "\x1bOA", kPgDn = "\x1b[6~", kPgUp = "\x1b[5~";
const std::string kRight = "\x1bOC", kLeft = "\x1bOD", kEnd = "\x1bOF", kHome = "\x1bOH", kAltC = "\x1b" "c";

void Register() {
  for (const Program& p : {Docview(), Less()}) {
    const bool less = std::string(p.name) == "less";
    const std::string end = less ? "G" : kEnd, home = less ? "g" : kHome;
    benchmark::RegisterBenchmark((std::string("StartUp/") + p.name).c_str(), BM_StartUp, p)->UseManualTime()->Iterations(8);
    std::vector<std::pair<std::string, KeyCase>> cases = {
        {"Down", {"", kDown, kUp}},  {"PgDn", {"", kPgDn, kPgUp}}, {"End", {"", end, home}},
        {"Home", {end, home, ""}},   {"Right", {"", kRight, kLeft}},
    };
    if (!less) cases.push_back({"AltC", {"", kAltC, ""}});
    for (const auto& [name, keys] : cases)
      benchmark::RegisterBenchmark((name + "/" + p.name).c_str(), BM_Key, p, keys)->UseManualTime()->Iterations(12);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove(PlainTextFile(), ignored);
}

// docview on UTF-8 Markdown named on its command line, beside less -S on
// the same file, in pseudo-terminals of 80x25 and 200x60 (LC_ALL=C.UTF-8):
// the bytes each sends for a press of PgDn, PgUp, Down and Home (less: g)
// on a Russian, a Japanese and a mixed, table-heavy document of about
// 60 KB each. At the end every measure is printed as a ratio to less beside
// its goal.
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
    std::string pattern = (fs::temp_directory_path() / "docview-unicode-bench-XXXXXX").string();
    return fs::path(mkdtemp(pattern.data()) ? pattern : fs::temp_directory_path().string());
  }();
  return folder;
}

// Words drawn from a vocabulary so that no two rows are alike.
struct Words {
  std::vector<std::string> vocabulary;
  std::uint32_t seed = 12345;
  std::string Sentence(int words, const char* space) {
    std::string text;
    for (int i = 0; i < words; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += (i ? space : "") + vocabulary[(seed >> 16) % vocabulary.size()];
    }
    return text;
  }
};

struct Kind {
  const char* name;
  std::vector<std::string> vocabulary;
  const char* space;  // between words
  bool tables;
};
const Kind kKinds[] = {
    {"russian",
     {"читатель", "окно", "раздел", "строка", "текст", "место", "поиск", "и", "в", "файл", "терминал", "клавиша",
      "показывает", "хранит", "пишет", "находит", "каждый", "страница"},
     " ",
     false},
    {"japanese",
     {"読者", "窓", "章", "行", "文章", "場所", "検索", "と", "の", "ファイル", "端末", "キー", "見せる", "保つ",
      "書く", "見つける", "毎", "ページ"},
     "",
     false},
    {"mixed",
     {"reader", "окно", "章", "line", "κείμενο", "place", "検索", "and", "café", "file", "😀", "key", "shows", "保つ",
      "writes", "naïve", "every", "ページ"},
     " ",
     true},
};

fs::path Markdown(const Kind& kind) {
  const fs::path md = Folder() / (std::string(kind.name) + ".md");
  if (fs::exists(md)) return md;
  Words words{kind.vocabulary};
  std::ofstream out(md);
  out << "# " << words.Sentence(3, kind.space) << "\n\n";
  for (int section = 1; out.tellp() < 60 * 1024; ++section) {
    out << "## " << section << " " << words.Sentence(2, kind.space) << "\n\n";
    for (int p = 0; p < 3; ++p)
      out << words.Sentence(14, kind.space) << ". " << words.Sentence(11, kind.space) << ".\n\n";
    if (kind.tables) {
      out << "| " << words.Sentence(1, "") << " | " << words.Sentence(1, "") << " | " << words.Sentence(1, "")
          << " |\n|---|---|---|\n";
      for (int r = 0; r < 4; ++r)
        out << "| " << words.Sentence(2, " ") << " | " << words.Sentence(1, "") << " | " << words.Sentence(3, " ")
            << " |\n";
      out << "\n";
    }
  }
  return md;
}

std::unique_ptr<PtySession> Spawn(const std::vector<std::string>& argv, int columns, int rows) {
  return std::make_unique<PtySession>(
      argv, columns, rows,
      std::vector<std::string>{"LESS", "LESSHISTFILE=-", "LESSOPEN", "LESSCLOSE", "LESSCHARSET=utf-8",
                               "DOCVIEW_STATE=off", "XDG_CACHE_HOME=" + (Folder() / "cache").string(),
                               std::string("DOCVIEW_DOCIMAGE=") + DOCIMAGE_PATH});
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

// The bytes of each press of key, from the top of the text (docview: past
// its opening section menu), after `before`.
void BmKeyBytes(benchmark::State& state, std::vector<std::string> argv, int columns, int rows, bool menu,
                std::string before, std::string key) {
  double bytes = 0;
  for (auto _ : state) {
    std::unique_ptr<PtySession> session = Spawn(argv, columns, rows);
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
struct Size {
  int columns, rows;
  std::string Name() const { return std::to_string(columns) + "x" + std::to_string(rows); }
};
constexpr Size kSizes[] = {{80, 25}, {200, 60}};

std::string Name(const Kind& kind, Size size, const char* program, const Key& key) {
  return std::string("Bytes/") + kind.name + "/" + size.Name() + "/" + program + "/" + key.name;
}

void Register() {
  for (const Kind& kind : kKinds) {
    const std::string md = Markdown(kind).string();
    for (Size size : kSizes) {
      for (const Key& k : kKeys) {
        benchmark::RegisterBenchmark(Name(kind, size, "docview", k).c_str(), BmKeyBytes,
                                     std::vector<std::string>{DOCVIEW_PATH, md}, size.columns, size.rows, true,
                                     k.before_docview, k.docview)
            ->UseManualTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark(Name(kind, size, "less", k).c_str(), BmKeyBytes,
                                     std::vector<std::string>{"less", "-S", md}, size.columns, size.rows, false,
                                     k.before_less, k.less)
            ->UseManualTime()
            ->Iterations(3);
      }
    }
  }
}

void PrintRatios(const bench::RatioReporter& r) {
  for (const Kind& kind : kKinds) {
    for (Size size : kSizes) {
      bench::PrintHeading(std::string("UTF-8 Markdown (") + kind.name + ", 60 KB), bytes per key at " + size.Name() +
                          " against less -S");
      for (const Key& k : kKeys) {
        const std::string mine = Name(kind, size, "docview", k), peer = Name(kind, size, "less", k);
        if (r.Has(mine) && r.Has(peer))
          bench::PrintRatio(std::string("bytes of ") + k.name, r.Counter(mine, "bytes"), r.Counter(peer, "bytes"), 1.0,
                            "less -S");
      }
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

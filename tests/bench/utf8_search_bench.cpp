// bench-libs: search_index
// A case-blind search that finds nothing over 50 MB of UTF-8 prose (Russian,
// then Japanese), by the finder the viewer uses for UTF-8 lines, against one
// memmem of the pattern over the same text; the ratio is printed beside its
// goal. The finder's tables of characters' forms are made once in a
// process; that is measured on its own (the first search pays it).
#include <benchmark/benchmark.h>

#include <string.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "tests/bench/ratios.h"
#include "viewer/search/utf8_find.h"

namespace {

constexpr std::size_t kTextBytes = 50u << 20;

const std::vector<std::string> kRussian = {
    "Все счастливые семьи похожи друг на друга, каждая несчастливая семья несчастлива по-своему.",
    "Всё смешалось в доме Облонских.",
    "Жена узнала, что муж был в связи с бывшею в их доме француженкою-гувернанткой, и объявила мужу, что не может жить с ним в одном доме.",
    "Положение это продолжалось уже третий день и мучительно чувствовалось и самими супругами, и всеми членами семьи, и домочадцами.",
    "На третий день после ссоры князь Степан Аркадьич Облонский — Стива, как его звали в свете, — в обычный час, то есть в восемь часов утра, проснулся не в спальне жены, а в своем кабинете, на сафьянном диване.",
    "Он повернул свое полное, выхоленное тело на пружинах дивана, как бы желая опять заснуть надолго, с другой стороны крепко обнял подушку и прижался к ней щекой;",
    "но вдруг вскочил, сел на диван и открыл глаза.",
    "Да, да, как это было? — думал он, вспоминая сон. — Да, как это было?",
};
const std::vector<std::string> kJapanese = {
    "吾輩は猫である。名前はまだ無い。",
    "どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。",
    "吾輩はここで始めて人間というものを見た。しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であったそうだ。",
    "この書生というのは時々我々を捕えて煮て食うという話である。しかしその当時は何という考もなかったから別段恐しいとも思わなかった。",
    "ただ彼の掌に載せられてスーと持ち上げられた時何だかフワフワした感じがあったばかりである。",
    "掌の上で少し落ちついて書生の顔を見たのがいわゆる人間というものの見始であろう。",
};

// Sentences in a random order, a line break after some, to 50 MB.
std::string Prose(const std::vector<std::string>& sentences, std::size_t per_line) {
  std::mt19937 random(7);
  std::string text;
  text.reserve(kTextBytes + 1024);
  std::size_t on_line = 0;
  while (text.size() < kTextBytes) {
    text += sentences[random() % sentences.size()];
    if (++on_line == per_line) {
      text += '\n';
      on_line = 0;
    } else {
      text += ' ';
    }
  }
  return text;
}

struct Subject {
  const char* name;
  std::string text;
  std::string missing;  // typed in small letters: case-blind by smart case
};

Subject& Russian() {
  static Subject s{"russian", Prose(kRussian, 1), "электростанция"};
  return s;
}
Subject& Japanese() {
  static Subject s{"japanese", Prose(kJapanese, 2), "量子コンピュータ"};
  return s;
}

void BmFinder(benchmark::State& state, Subject& (*subject)()) {
  const Subject& s = subject();
  for (auto _ : state) {
    const search::Utf8Finder finder(s.missing, true);
    const auto hit = finder.FindInText(s.text);
    if (hit) state.SkipWithError("the text holds the pattern");
    benchmark::DoNotOptimize(hit);
  }
}

void BmMemmem(benchmark::State& state, Subject& (*subject)()) {
  const Subject& s = subject();
  for (auto _ : state) {
    const void* hit = memmem(s.text.data(), s.text.size(), s.missing.data(), s.missing.size());
    if (hit != nullptr) state.SkipWithError("the text holds the pattern");
    benchmark::DoNotOptimize(hit);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The first search in the process makes the tables.
  const auto began = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(search::Utf8Finder("x", true).FindInLine("y"));
  const std::string a = "a";
  benchmark::DoNotOptimize(search::Utf8Finder("é", true).FindInText(a));
  const double tables_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
  for (Subject& (*subject)() : {&Russian, &Japanese}) {
    const std::string name = subject().name;
    // The median of seven repetitions of three runs each.
    benchmark::RegisterBenchmark(("Miss/" + name + "/finder").c_str(), BmFinder, subject)
        ->UseRealTime()
        ->Iterations(3)
        ->Repetitions(7)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Miss/" + name + "/memmem").c_str(), BmMemmem, subject)
        ->UseRealTime()
        ->Iterations(3)
        ->Repetitions(7)
        ->Unit(benchmark::kMillisecond);
  }
  return bench::RunInterleavedAndPrintRatios(
      argc, argv,
      [tables_ms](const bench::RatioReporter& reporter) {
        bench::PrintHeading("A case-blind miss search over 50 MB of UTF-8 prose against one memmem over it");
        for (const char* name : {"russian", "japanese"}) {
          const std::string finder = std::string("Miss/") + name + "/finder",
                            peer = std::string("Miss/") + name + "/memmem";
          if (reporter.Has(finder) && reporter.Has(peer))
            bench::PrintRatio(std::string(name) + " miss search (ms)", reporter.Seconds(finder) * 1e3,
                              reporter.Seconds(peer) * 1e3, 3.0, "memmem");
        }
        std::printf("the forms' tables, made once per process: %.1f ms\n", tables_ms);
      },
      [] {});
}

// bench-libs: docimage_source image_format platform
// Decoding every line of a maximal image, compiling a maximal source, how
// many text-area bytes the optimal phrase choice saves over longest-first, and
// loading an image from the end of a large executable.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "image/image_store.h"
#include "image/line_decoder.h"
#include "image/phrase_table.h"
#include "platform/files.h"
#include "tools/docimage/phrase_encoder.h"
#include "tests/bench/phrase_bytes.h"
#include "tools/docimage/source_compiler.h"

namespace docimage {
namespace {

// 16,800 compressed lines of two or three six-character phrases that fill
// the text area to its last byte.
std::unique_ptr<image::DocumentImage> MaximalImage() {
  auto image = std::make_unique<image::DocumentImage>();
  std::memset(image::ImageBytes(*image), image::kSpareFiller, image::kHeaderSize);
  image::ImageHeader& h = image->header;
  h.Compressed = 1;
  h.LineCount.Set(image::kMaxLines);
  std::size_t p = 0;
  for (std::size_t line = 0; line < image::kMaxLines; ++line) {
    h.LineStarts[line].Set(static_cast<std::uint16_t>(p));
    std::size_t codes = line < 14112 ? 3 : 2;
    for (std::size_t k = 0; k < codes; ++k) image->text.bytes[p++] = static_cast<std::uint8_t>(0x7F + (line + k) % 5);
    image->text.bytes[p++] = image::kLineEnd;
  }
  return image;
}

void DecodeEveryLine(benchmark::State& state) {
  auto image = MaximalImage();
  image::LineDecoderState decoder;
  for (auto _ : state) {
    std::size_t characters = 0;
    for (std::size_t line = 1; line <= image::kMaxLines; ++line)
      characters += image::GetLineText(*image, decoder, static_cast<std::uint16_t>(line), false).size();
    benchmark::DoNotOptimize(characters);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * image::kMaxLines));
}
BENCHMARK(DecodeEveryLine);

// A 4 MB program carrying the maximal image, loaded as the viewer loads its
// own (arg 0) and as the image tool reads an input file (arg 1).
void LoadFromExecutable(benchmark::State& state) {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("image_bench_exe_" + std::to_string(::getpid()));
  if (platform::ReplaceFile(path.string(), image::AppendImage(ByteString(4u << 20, 0x90), *MaximalImage()), 0644) !=
      0) {
    state.SkipWithError("cannot write the program");
    return;
  }
  for (auto _ : state) {
    image::LoadedImage loaded =
        state.range(0) == 0 ? image::LoadImageFromExecutable(path.string()) : image::LoadImageFromFile(path.string());
    if (!loaded.image) state.SkipWithError(loaded.error.c_str());
    benchmark::DoNotOptimize(loaded.image);
  }
  std::filesystem::remove(path);
}
BENCHMARK(LoadFromExecutable)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 16,800 compressed lines that fill all but a few hundred bytes of the text
// area: short lines of phrases and, every hundredth line, a longer one.
std::string MaximalSource() {
  std::string source = "@compress on\n";
  for (std::size_t i = 0; i < image::kMaxLines; ++i)
    source += (i % 100 == 0 ? std::string(82, 'x') : "") + " the other\n";
  return source;
}

void CompileMaximalSource(benchmark::State& state) {
  std::string source = MaximalSource();
  for (auto _ : state) {
    CompileResult result = CompileSource(source, "maximal.docsrc");
    if (!result.image) state.SkipWithError(result.error.c_str());
    benchmark::DoNotOptimize(result.image);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(CompileMaximalSource)->Unit(benchmark::kMillisecond);

std::string MainDocument() {
  std::filesystem::path documents = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "documents";
  std::filesystem::path path = documents / "foundlaw.docsrc";
  if (!std::filesystem::exists(path)) path = documents / "samples" / "sections-40.docsrc";
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Text-area bytes of the main document with the optimal choice (what the
// compiler stores) and with longest-phrase-first on the same lines.
void OptimalAgainstGreedy(benchmark::State& state) {
  std::string source = MainDocument();
  if (source.find("@compress on") == std::string::npos) source = "@compress on\n" + source;
  CompileResult built = CompileSource(source, "main.docsrc");
  if (!built.image) {
    state.SkipWithError(built.error.c_str());
    return;
  }
  PhraseBytes counted;
  for (auto _ : state) {
    counted = CountPhraseBytes(*built.image);
    benchmark::DoNotOptimize(counted);
  }
  const double optimal = static_cast<double>(counted.optimal), greedy = static_cast<double>(counted.greedy),
               plain = static_cast<double>(counted.plain);
  state.counters["optimal_bytes"] = static_cast<double>(optimal);
  state.counters["greedy_bytes"] = static_cast<double>(greedy);
  state.counters["uncompressed_bytes"] = static_cast<double>(plain);
  state.counters["saved_over_greedy_pct"] = 100.0 * (static_cast<double>(greedy) - static_cast<double>(optimal)) /
                                            static_cast<double>(greedy);
}
BENCHMARK(OptimalAgainstGreedy)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace docimage

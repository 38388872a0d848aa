// docimage on a 60 KB Markdown file: building its image (compressed, since
// the text does not fit without) against the Markdown library turning the
// same file into HTML, and binding the image to docview against writing
// the same program without it. Also the text-area bytes of the optimal
// phrase choice against longest-first for that document.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image/image_store.h"
#include "image/line_decoder.h"
#include "image/phrase_table.h"
#include "platform/files.h"
#include "tests/bench/phrase_bytes.h"
#include "tests/bench/ratios.h"
#include "tools/docimage/markdown_import.h"
#include "tools/docimage/phrase_encoder.h"

namespace docimage {
namespace {

// About 60 KB of Markdown prose in the shape of a real handbook: chapters,
// sections, paragraphs with emphasis and links, lists, code and a table.
std::string Handbook() {
  // The words must start with a lower-case letter, since sentence() capitalises by ASCII
  // arithmetic.
  static const char* words[] = {"the",   "reader", "will",     "have",    "that",  "with",  "document", "section",
                                "other", "page",   "viewer",   "through", "from",  "this",  "every",    "line",
                                "can",   "time",   "together", "ever",    "and",   "there", "not",      "for"};
  std::string md;
  // The fixed seed gives each benchmark the same document, so their times can be compared.
  unsigned seed = 7;
  auto word = [&] {
    // A linear congruential step, wrapping modulo 2^32 where unsigned has 32 bits. The word comes
    // from the high half because the low bits of such a generator repeat quickly. From seed 7 the
    // first value is 3429651764, its high half 52332, and 52332 % 24 = 12 picks "from".
    seed = seed * 1103515245u + 12345u;
    return std::string(words[(seed >> 16) % (sizeof words / sizeof *words)]);
  };
  auto sentence = [&](int n) {
    std::string s = word();
    s[0] = static_cast<char>(s[0] - 'a' + 'A');
    for (int i = 1; i < n; ++i) {
      // The fifth word is set in emphasis and the tenth as code, so the length decides the markup:
      // 14 or 11 words get both, 8 or 9 only the emphasis, and the 4 of a table cell neither.
      const char* mark = i == 4 ? "*" : i == 9 ? "`" : "";
      s += ' ';
      s += mark;
      s += word();
      s += mark;
    }
    return s + ". ";
  };
  // The size is tested only between chapters, so the text ends with a whole chapter and runs
  // somewhat past 60,000 bytes.
  for (int chapter = 1; md.size() < 60000; ++chapter) {
    md += "# Chapter " + std::to_string(chapter) + "\n\n";
    for (int part = 1; part <= 3; ++part) {
      md += "## Part " + std::to_string(part) + "\n\n";
      for (int p = 0; p < 3; ++p) md += sentence(14) + sentence(11) + "See [the notes](https://example.org/n) too.\n\n";
      md += "- " + sentence(8) + "\n- " + sentence(9) + "\n\n```\nmake check && ./reader --help\n```\n\n";
      md += "| Key | Does |\n|-----|------|\n| Q | " + sentence(4) + "|\n\n";
    }
  }
  return md;
}

void BuildMarkdown(benchmark::State& state) {
  // Made before the loop, so generating the text is not timed.
  const std::string md = Handbook();
  for (auto _ : state) {
    CompileResult result = CompileMarkdown(md, "handbook.md", {});
    // An image stored uncompressed would time less work than the benchmark is meant to show, so
    // that counts as an error too.
    if (!result.image || result.image->header.Compressed == 0) state.SkipWithError("the handbook must build compressed");
    benchmark::DoNotOptimize(result.image);
  }
  // Throughput is counted in bytes of Markdown read, not of image produced.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * md.size()));
}

void MarkdownToHtml(benchmark::State& state) {
  const std::string md = Handbook();
  // Must come before the lookup by name below, which finds only registered extensions. Without the
  // table extension the handbook's tables would be parsed as ordinary paragraphs.
  cmark_gfm_core_extensions_ensure_registered();
  for (auto _ : state) {
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension("table"));
    cmark_parser_feed(parser, md.data(), md.size());
    cmark_node* doc = cmark_parser_finish(parser);
    // The extension list belongs to the parser, so the parser has to outlive the rendering. The
    // HTML and the node tree belong to the caller and are freed separately, within the timed loop.
    char* html = cmark_render_html(doc, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
    benchmark::DoNotOptimize(html);
    std::free(html);
    cmark_node_free(doc);
    cmark_parser_free(parser);
  }
}

std::string Scratch(const char* what) {
  // The process id keeps two runs at the same time from writing over each other's file.
  return (std::filesystem::temp_directory_path() / ("docimage_bench_" + std::string(what) + std::to_string(::getpid())))
      .string();
}

// What bind does: read the viewer, append the image, replace the output.
void BindImage(benchmark::State& state) {
  CompileResult built = CompileMarkdown(Handbook(), "handbook.md", {});
  const std::string out = Scratch("bound");
  for (auto _ : state) {
    std::vector<std::uint8_t> program;
    std::string error;
    if (!platform::ReadWholeFile(DOCVIEW_PATH, program, error)) state.SkipWithError(error.c_str());
    if (!image::IsViewerProgram(program)) state.SkipWithError("not a docview");
    if (platform::ReplaceFile(out, image::AppendImage(image::StripImage(std::move(program)), *built.image), 0755) != 0)
      state.SkipWithError("cannot write");
  }
  std::filesystem::remove(out);
}

// The same program read and written again, as cp would.
void CopyViewer(benchmark::State& state) {
  // Uses the same read and write calls and the same mode as BindImage, so the ratio between the
  // two shows what handling the image adds.
  const std::string out = Scratch("copy");
  for (auto _ : state) {
    std::vector<std::uint8_t> program;
    std::string error;
    if (!platform::ReadWholeFile(DOCVIEW_PATH, program, error)) state.SkipWithError(error.c_str());
    if (platform::ReplaceFile(out, program, 0755) != 0) state.SkipWithError("cannot write");
  }
  std::filesystem::remove(out);
}

// Text-area bytes as stored (optimal) and as longest-first would store the
// same ordinary lines.
void OptimalAgainstGreedy(benchmark::State& state) {
  CompileResult built = CompileMarkdown(Handbook(), "handbook.md", {});
  PhraseBytes counted;
  for (auto _ : state) {
    // The image does not change between rounds, so the counts of the last round stand for all of
    // them.
    counted = CountPhraseBytes(*built.image);
    benchmark::DoNotOptimize(counted);
  }
  const double optimal = static_cast<double>(counted.optimal), greedy = static_cast<double>(counted.greedy);
  // main reads these two counters back by name to print the ratio.
  state.counters["optimal_bytes"] = static_cast<double>(optimal);
  state.counters["greedy_bytes"] = static_cast<double>(greedy);
}

// About 50 MB of UTF-8 Markdown: Russian and Japanese prose under headings,
// and tables of mixed columns.
std::string Utf8Book() {
  static const char* words[] = {"читатель", "документ", "страница", "раздел", "日本語の", "テキスト", "文書", "読者",
                                "строка",   "время",    "каждый",   "через",  "画面",     "行",       "時間", "表"};
  constexpr std::size_t kSize = std::size_t{50} << 20;
  std::string md;
  md.reserve(kSize + 4096);
  unsigned seed = 11;
  auto words_of = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      s += (i ? " " : "") + std::string(words[(seed >> 16) % 16]);
    }
    return s;
  };
  for (int chapter = 1; md.size() < kSize; ++chapter) {
    md += "# Глава " + std::to_string(chapter) + " 第" + std::to_string(chapter) + "章\n\n";
    for (int p = 0; p < 6; ++p) md += words_of(60) + ".\n\n";
    md += "| Номер | 名前 | Text |\n|---|---|---|\n";
    for (int row = 0; row < 8; ++row)
      md += "| " + std::to_string(row) + " | " + words_of(3) + " | " + words_of(5) + " |\n";
    md += "\n";
  }
  return md;
}

// The whole of it built as a UTF-8 long image, in this process.
void BuildUtf8Markdown(benchmark::State& state) {
  const std::string md = Utf8Book();
  for (auto _ : state) {
    CompileResult result = CompileMarkdown(md, "book.md", {});
    if (result.longImage.empty()) state.SkipWithError(("the book must build: " + result.error).c_str());
    benchmark::DoNotOptimize(result.longImage);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * md.size()));
}

}  // namespace
}  // namespace docimage

int main(int argc, char** argv) {
  using namespace docimage;
  benchmark::RegisterBenchmark("Build/markdown", BuildMarkdown)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Build/cmark-html", MarkdownToHtml)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Bind/docview", BindImage)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Bind/copy", CopyViewer)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Compression/optimal-greedy", OptimalAgainstGreedy)->Iterations(1);
  benchmark::RegisterBenchmark("Build/utf8-markdown-50MB", BuildUtf8Markdown)->Iterations(1)->Unit(benchmark::kSecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintHeading("docimage on a 60 KB Markdown file");
  if (reporter.Has("Build/markdown") && reporter.Has("Build/cmark-html")) {
    const double build = reporter.Seconds("Build/markdown") * 1e3;
    bench::PrintRatio("build, ms, against 200 ms", build, 200, 1.0, "budget");
    bench::PrintRatio("build, ms, against Markdown to HTML", build, reporter.Seconds("Build/cmark-html") * 1e3, 40.0,
                      "cmark-gfm");
  }
  if (reporter.Has("Bind/docview") && reporter.Has("Bind/copy")) {
    const double bind = reporter.Seconds("Bind/docview") * 1e3;
    bench::PrintRatio("bind, ms, against 100 ms", bind, 100, 1.0, "budget");
    bench::PrintRatio("bind, ms, against copying the viewer", bind, reporter.Seconds("Bind/copy") * 1e3, 1.5, "copy");
  }
  if (reporter.Has("Compression/optimal-greedy"))
    bench::PrintRatio("text-area bytes, optimal against longest-first",
                      reporter.Counter("Compression/optimal-greedy", "optimal_bytes"),
                      reporter.Counter("Compression/optimal-greedy", "greedy_bytes"), 1.0, "greedy");
  if (reporter.Has("Build/utf8-markdown-50MB")) {
    bench::PrintHeading("docimage on 50 MB of UTF-8 Markdown");
    bench::PrintRatio("build, s, against 8 s", reporter.Seconds("Build/utf8-markdown-50MB"), 8, 1.0, "budget");
  }
  benchmark::Shutdown();
  return 0;
}

// Documents with characters outside code page 437: built as UTF-8 long
// images that keep them, laid out by cells; --cp437 keeps the old way.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "image/document.h"
#include "image/line_decoder.h"
#include "image/long_image.h"
#include "platform/sha256.h"
#include "platform/unicode.h"
#include "tools/docimage/markdown_import.h"
#include "tools/docimage/source_compiler.h"
#include "tools/docimage/source_dumper.h"
#include "tools/docimage/text_cells.h"
#include "tools/docimage/text_import.h"

namespace docimage {
namespace {

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(DOCVIEW_SOURCE_DIR) + "/tests/tools/fixtures/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A built long image, opened with the width table.
struct Built {
  std::shared_ptr<std::vector<std::uint8_t>> bytes;
  image::longimage::LongImage image;
  std::vector<std::string> Lines() const {  // the decoder's plain text, emphasis codes left out
    std::vector<std::string> lines;
    image::LineDecoderState state;
    for (std::uint32_t l = 1; l <= image.LineCount(); ++l) {
      std::string text;
      image::DecodeUtf8LineInto(text, image.LineBytes(l), Utf8Tables(), state, false);
      lines.push_back(text);
    }
    return lines;
  }
};

Built Open(const CompileResult& result) {
  Built built{std::make_shared<std::vector<std::uint8_t>>(result.longImage), {}};
  built.image.SetTextTables(Utf8Tables());
  EXPECT_EQ(built.image.Open(*built.bytes), "");
  return built;
}

std::size_t Cells(const std::string& text) { return static_cast<std::size_t>(platform::unicode::TextWidth(text)); }

TEST(UnicodeDocuments, TheFixtureKeepsEveryWordAsWritten) {
  const CompileResult result = CompileMarkdown(ReadFixture("unicode.md"), "unicode.md", {});
  ASSERT_EQ(result.error, "");
  ASSERT_FALSE(result.longImage.empty());
  EXPECT_EQ(result.note,
            "it holds characters outside code page 437 (the first, U+039A, at 3:8), so it is built as a UTF-8 long "
            "image (--cp437 writes them in code page 437)");
  Built built = Open(result);
  EXPECT_TRUE(built.image.IsUtf8());
  EXPECT_EQ(built.image.CheckFully(platform::Sha256), "");
  const std::vector<std::string> lines = built.Lines();
  for (const char* words : {"Greek: Καλημέρα κόσμε", "Russian: Привет, мир", "Japanese: 日本語のテキスト",
                            "Emoji: 😀 ✔ 👍🏽", "Combining: cafe\xCC\x81 and café", "Arabic: مرحبا بالعالم"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), words), lines.end()) << words;
  EXPECT_EQ(built.image.SectionAt(0).title, "Words of many scripts");
  // The table's bars stand in the same cells on every row.
  std::vector<std::string> table;
  for (const std::string& line : lines)
    if (line.starts_with("\xE2\x94")) table.push_back(line);  // box drawing, U+25xx
  ASSERT_EQ(table.size(), 7u);
  for (const std::string& row : table) {
    EXPECT_EQ(Cells(row), Cells(table[0])) << row;
    std::vector<std::size_t> bars;  // the cells the column lines stand in
    std::size_t cell = 0;
    for (std::string_view rest = row; !rest.empty();) {
      const platform::unicode::Cluster c = platform::unicode::NextCluster(rest);
      const std::string_view piece = rest.substr(0, c.size);
      if (piece == "\xE2\x94\x82" || piece == "\xE2\x94\xBC" || piece == "\xE2\x94\xAC" || piece == "\xE2\x94\xB4" ||
          piece == "\xE2\x94\x9C" || piece == "\xE2\x94\xA4" || piece == "\xE2\x94\x8C" || piece == "\xE2\x94\x90" ||
          piece == "\xE2\x94\x94" || piece == "\xE2\x94\x98")
        bars.push_back(cell);
      cell += static_cast<std::size_t>(c.width);
      rest.remove_prefix(c.size);
    }
    EXPECT_EQ(bars, (std::vector<std::size_t>{0, 13, 22})) << row;
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), "│ Osaka city │ 大阪市 │"), lines.end());
}

TEST(UnicodeDocuments, Cp437AndStrictKeepTheOldWay) {
  const std::string text = "a \xE2\x80\x9Cquote\xE2\x80\x9D and \xE6\x97\xA5\n";
  MarkdownOptions cp437;
  cp437.compile.cp437 = true;
  const CompileResult old = CompileMarkdown(text, "a.md", cp437);
  ASSERT_NE(old.image, nullptr) << old.error;
  image::LineDecoderState state;
  EXPECT_EQ(image::GetLineText(*old.image, state, 1, false), "a \"quote\" and ri");
  MarkdownOptions strict;
  strict.compile.strict = true;
  EXPECT_EQ(CompileMarkdown(text, "a.md", strict).error, "a.md:1:1: error: character U+201C has no code page 437 code");
  const CompileResult kept = CompileText(text, "a.txt");
  ASSERT_FALSE(kept.longImage.empty()) << kept.error;
  EXPECT_EQ(Open(kept).Lines(), (std::vector<std::string>{"a \xE2\x80\x9Cquote\xE2\x80\x9D and \xE6\x97\xA5"}));
  // A source writes the same text in either character set.
  const CompileResult source = CompileSource(text, "a.docsrc");
  EXPECT_EQ(Open(source).Lines(), Open(kept).Lines());
  image::LineDecoderState again;
  const CompileResult source_cp437 = CompileSource(text, "a.docsrc", cp437.compile);
  ASSERT_NE(source_cp437.image, nullptr) << source_cp437.error;
  EXPECT_EQ(image::GetLineText(*source_cp437.image, again, 1, false), "a \"quote\" and ri");
}

// Bad UTF-8 is named where it is, in each kind of input.
TEST(UnicodeDocuments, TextThatIsNotUtf8IsAnErrorAtItsPlace) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"an overlong form", "\xC0\xAF"},        {"a surrogate", "\xED\xA0\x80"},
      {"a truncated character", "\xE6\x97 x"}, {"a bad continuation", "\xE6\x41\x41"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
  };
  for (const Case& c : cases) {
    const std::string text = "first line\nab\xCE\xB1" + c.bytes + "\n";
    const std::string at = ":2:4: error: ";
    EXPECT_EQ(CompileMarkdown(text, "a.md", {}).error.substr(0, 4 + at.size()), "a.md" + at) << c.name;
    EXPECT_EQ(CompileText(text, "a.txt").error.substr(0, 5 + at.size()), "a.txt" + at) << c.name;
    EXPECT_EQ(CompileSource(text, "a.docsrc").error.substr(0, 8 + at.size()), "a.docsrc" + at) << c.name;
    EXPECT_NE(CompileText(text, "a.txt").error.find("not valid UTF-8"), std::string::npos) << c.name;
  }
}

TEST(UnicodeDocuments, FillingAndWidthCountCells) {
  std::string paragraph;
  for (int i = 0; i < 30; ++i) paragraph += "日本語 ";
  MarkdownOptions narrow;
  narrow.compile.width = 40;
  Built built = Open(CompileMarkdown(paragraph + "\n", "a.md", narrow));
  const std::vector<std::string> lines = built.Lines();
  ASSERT_GE(lines.size(), 4u);
  for (const std::string& line : lines) EXPECT_LE(Cells(line), 40u) << line;
  EXPECT_EQ(Cells(lines[0]), 34u);  // five words of six cells and their blanks: a sixth would pass 40
  // A plain text line over 255 cells goes on in the next, whole characters each.
  std::string wide;
  for (int i = 0; i < 200; ++i) wide += "日";
  const std::vector<std::string> pieces = Open(CompileText(wide, "a.txt")).Lines();
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(Cells(pieces[0]), 254u);
  EXPECT_EQ(pieces[0] + pieces[1], wide);
  // A source line over 255 cells is refused by its cells.
  EXPECT_EQ(CompileSource(wide + "\n", "a.docsrc").error,
            "a.docsrc:1:1: error: the line is 400 cells wide (at most 255; --wrap fills long lines)");
}

TEST(UnicodeDocuments, TitlesAreCutBeforeACharacter) {
  const std::string heading = "# Ελληνικά και ρωσικά κείμενα μαζί\n\ntext\n";  // 62 bytes of title
  Built built = Open(CompileMarkdown(heading, "a.md", {}));
  const std::string title = built.image.GetSettings().title, section = built.image.SectionAt(0).title;
  EXPECT_TRUE(platform::unicode::IsValid(title)) << title;
  EXPECT_TRUE(platform::unicode::IsValid(section)) << section;
  EXPECT_LE(title.size(), 30u);
  EXPECT_EQ(built.image.FullTitle(0), "Ελληνικά και ρωσικά κείμενα μαζί");
  EXPECT_EQ(built.image.CheckFully(platform::Sha256), "");
}

// A ~ shows: in a cell line when code page 437 has the line's characters,
// as U+223C otherwise.
TEST(UnicodeDocuments, ATildeShowsInEitherKindOfLine) {
  const CompileResult result = CompileText("Καλημέρα ~ home\ncafé ~/x\n", "a.txt");
  Built built = Open(result);
  EXPECT_EQ(built.Lines(), (std::vector<std::string>{"Καλημέρα \xE2\x88\xBC home", "café ~/x"}));
  ASSERT_FALSE(result.diagnostics.empty());
  EXPECT_EQ(result.diagnostics[0].line, 1u);
}

TEST(UnicodeDocuments, ADumpRebuildsTheSameImage) {
  const CompileResult built = CompileMarkdown(ReadFixture("unicode.md"), "unicode.md", {});
  const Built opened = Open(built);
  const std::string dumped = DumpLongImage(opened.image);
  EXPECT_TRUE(dumped.starts_with("@long\n@utf-8\n")) << dumped.substr(0, 40);
  CompileOptions styles;  // the dump keeps no line styles
  const CompileResult again = CompileSource(dumped, "dump", styles);
  ASSERT_FALSE(again.longImage.empty()) << again.error;
  EXPECT_EQ(Open(again).Lines(), opened.Lines());
  EXPECT_EQ(DumpLongImage(Open(again).image), dumped);
}

}  // namespace
}  // namespace docimage

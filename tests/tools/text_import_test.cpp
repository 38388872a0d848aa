#include "tools/docimage/text_import.h"

#include <gtest/gtest.h>

#include "image/line_decoder.h"

namespace docimage {
namespace {

struct TextCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;  // each line's plain text
  std::vector<bool> cellLines = {};  // which of them are cell lines (none when empty)
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class PlainText : public ::testing::TestWithParam<TextCase> {};

TEST_P(PlainText, EveryCharacterShowsAsWritten) {
  CompileResult result = CompileText(GetParam().text, "notes.txt");
  ASSERT_NE(result.image, nullptr) << result.error;
  EXPECT_EQ(result.image->header.SectionCount, 0);
  image::LineDecoderState state;
  std::vector<std::string> lines;
  std::vector<bool> cells;
  for (std::uint16_t i = 1; i <= result.image->header.LineCount.Value(); ++i) {
    lines.push_back(GetLineText(*result.image, state, i, false));
    cells.push_back(state.LastLineWasCellLine);
  }
  EXPECT_EQ(lines, GetParam().lines);
  const std::vector<bool> expected =
      GetParam().cellLines.empty() ? std::vector<bool>(lines.size(), false) : GetParam().cellLines;
  EXPECT_EQ(cells, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Text, PlainText,
    ::testing::Values(
        TextCase{"TildeShows", "Debian 43~beta.1\n", {"Debian 43~beta.1"}, {true}},
        TextCase{"BackslashesAreNoEscapes", "a \\n b \\q \\\\\n", {"a \\n b \\q \\\\"}},
        TextCase{"DirectivesAreText", "@section One\n@title T\n", {"@section One", "@title T"}},
        TextCase{"TabsGoToStopsOfEight", "a\tb\n12345678\tc\n\td\n", {"a       b", "12345678        c", "        d"}},
        TextCase{"FormFeedsStay", "one\n\ftwo\n", {"one", "\ftwo"}},
        TextCase{"AFormFeedBesideATildeGetsALineOfItsOwn", "\fa~b\n", {"\f", " a~b"}, {false, true}},
        TextCase{"PrefixesOfMeaningShow", "[X:ls]x\n-C- y\n", {"[X:ls]x", "-C- y"}},
        TextCase{"CrLfLineEnds", "one\r\ntwo\r\n", {"one", "two"}},
        TextCase{
            "LongLinesGoOnInTheNextLines", std::string(300, 'x') + "\n", {std::string(255, 'x'), std::string(45, 'x')}},
        TextCase{"BlankLinesAreKept", "a\n\n\nb", {"a", "", "", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlainText, ControlCharactersAreRefused) {
  CompileResult result = CompileText("fine\nan \x1B[1m escape\n", "notes.txt");
  EXPECT_EQ(result.image, nullptr);
  EXPECT_EQ(result.error, "notes.txt:2:4: error: control character U+001B");
}

}  // namespace
}  // namespace docimage

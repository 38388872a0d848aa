#include "image/line_decoder.h"

#include <gtest/gtest.h>

#include "image/document.h"
#include "image/phrase_table.h"
#include "tests/image/image_fixture.h"

namespace image {
namespace {

using testing::B;
using testing::Bytes;
using testing::MakeImage;

struct TextCase {
  const char* name;
  Bytes line;
  bool compressed;
  bool keepMarkers;
  std::string expected;
  bool cellLine;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class LineTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(LineTextTest, GivesThePlainText) {
  const TextCase& c = GetParam();
  auto image = MakeImage({c.line}, c.compressed);
  LineDecoderState state;
  EXPECT_EQ(GetLineText(*image, state, 1, c.keepMarkers), c.expected);
  EXPECT_EQ(state.LastLineWasCellLine, c.cellLine);
  // The document's reading says what kind of line it read.
  const Document document(std::move(image));
  std::string text;
  EXPECT_EQ(document.GetLineTextInto(text, 1, state, c.keepMarkers), c.cellLine);
  EXPECT_EQ(text, c.expected);
}

// In the colour case 1Bh begins a cell line, then 1Fh is the colour, 41h the character and 03h the
// count, which gives AAA. A line begun by 00h has no colour bytes, and 00h 00h 33h stands for 0Dh
// there, so the count is 13. A tab gives eight blanks whatever its column: ab, eight blanks, c.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineTextTest,
    ::testing::Values(
        TextCase{"PhraseBytesAreCharactersWhenUncompressed", {'a', 0x7F, 0xC4}, false, true, "a\x7F\xC4", false},
        TextCase{"PhraseBytesExpandWhenCompressed", {'a', 0x7F, 0xC4}, true, true, "a will  th", false},
        TextCase{"LiteralLineKeepsItsBytes", {0x01, 0xC4, 0xC4}, true, true, "\xC4\xC4", false},
        TextCase{"LiteralMarkerIsACharacterWhenUncompressed", {0x01, 'x'}, false, true, "\x01x", false},
        TextCase{"TabGivesEightBlanks", B("ab\tc"), false, true, "ab        c", false},
        TextCase{"EmphasisDroppedForSearch", {0x03, 'x', 0x04}, false, false, "x", false},
        TextCase{"EmphasisKeptOnRequest", {0x03, 'x', 0x04}, false, true, "\x03x\x04", false},
        TextCase{"AllEmphasisCodesDropped", {0x06, 'a', 0x05, 0x10, 'b', 0x11}, false, false, "ab", false},
        TextCase{"PageBreaksStay", {'a', 0x0C, '~', 'b'}, true, false, "a\x0C~b", false},
        TextCase{"ColourCellLine", {0x1B, 0x1F, 0x41, 0x03}, false, true, "AAA", true},
        TextCase{"EscapedCount", {0x00, 0x2D, 0x00, 0x00, 0x33}, false, true, std::string(13, '-'), true},
        TextCase{"ControlCharacterOfARunIsABlank", {0x00, 0x07, 0x02, 'x', 0x01}, false, true, "  x", true},
        TextCase{"LastControlCharacterIsABlankToo", {0x00, 0x1F, 0x01, ' ', 0x01, '!', 0x01}, false, true, "  !", true},
        TextCase{"CellLinesIgnoreCompression", {0x00, 0xC4, 0x02}, true, true, "\xC4\xC4", true},
        TextCase{"ZeroCountDrawsNothing", {0x1B, 0x1F, 'A', 0x00, 0x1F, 'B', 0x01}, false, true, "B", true},
        TextCase{"EmptyLine", {}, true, true, "", false},
        TextCase{"EmptyCellLine", {0x1B}, false, true, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineText, LinesOutsideTheDocumentAreEmptyAndKeepTheState) {
  auto image = MakeImage({{0x1B, 0x1F, 'A', 0x01}, B("x")});
  LineDecoderState state;
  GetLineText(*image, state, 1, true);
  ASSERT_TRUE(state.LastLineWasCellLine);
  for (std::uint16_t line : {0, 3, 0xFFFF}) {
    EXPECT_EQ(GetLineText(*image, state, line, true), "") << line;
    EXPECT_TRUE(state.LastLineWasCellLine && state.LineBeganWithEsc) << line;
  }
  EXPECT_EQ(GetLineText(*image, state, 2, true), "x");
  EXPECT_FALSE(state.LastLineWasCellLine);
}

TEST(LineText, TheLastLineAnImageCanHoldIsRead) {
  // The lines before the last are empty, so a number that is off by one gives an empty text
  // instead of "last".
  std::vector<Bytes> lines(kMaxLines);
  lines.back() = B("last");
  auto image = MakeImage(lines);
  LineDecoderState state;
  EXPECT_EQ(GetLineText(*image, state, static_cast<std::uint16_t>(kMaxLines), true), "last");
  EXPECT_EQ(GetLineText(*image, state, static_cast<std::uint16_t>(kMaxLines - 1), true), "");
}

TEST(LineText, StateTellsWhichMarkerBeganTheLine) {
  auto image = MakeImage({{0x1B}, {0x00}, B("a")});
  LineDecoderState state;
  GetLineText(*image, state, 1, true);
  EXPECT_TRUE(state.LineBeganWithEsc && !state.LineBeganWithNul);
  GetLineText(*image, state, 2, true);
  EXPECT_TRUE(!state.LineBeganWithEsc && state.LineBeganWithNul);
  ResetLineDecoder(state);
  EXPECT_FALSE(state.LastLineWasCellLine || state.LineBeganWithEsc || state.LineBeganWithNul);
}

TEST(LineText, NeverLongerThan255EvenOnADamagedImage) {
  // Undecoded limits would give 300 characters, 40 tabs of 8 blanks or 320, and two runs of 255 or
  // 510. The three lines must stop at 255.
  auto image = MakeImage({Bytes(300, 'x'), Bytes(40, '\t'), {0x1B, 0x1F, 'A', 0xFF, 0x1F, 'B', 0xFF}});
  LineDecoderState state;
  for (std::uint16_t line = 1; line <= 3; ++line) EXPECT_EQ(GetLineText(*image, state, line, true).size(), 255u);
}

struct RunCase {
  const char* name;
  Bytes line;  // from the marker on
  std::vector<CellRun> runs;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class ReadRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(ReadRunTest, ReadsEveryRunUpToTheCr) {
  const RunCase& c = GetParam();
  auto image = MakeImage({c.line});
  LineDecoderState state;
  // The marker tells ReadRun whether a run begins with a colour byte. Position 1 then lies just
  // behind the marker.
  NoteLineStart(state, c.line[0]);
  std::size_t p = 1;
  for (const CellRun& want : c.runs) {
    std::size_t before = p;
    CellRun got = ReadRun(*image, state, p, 0x1E);
    EXPECT_EQ(got.colour, want.colour);
    EXPECT_EQ(got.character, want.character);
    EXPECT_EQ(got.count, want.count);
    EXPECT_EQ(got.consumed, want.consumed);
    EXPECT_EQ(p, before + want.consumed);
  }
  std::size_t at_end = p;
  // At the CR a run of zero consumed bytes is the sign to stop, and the position stays on the CR.
  EXPECT_EQ(ReadRun(*image, state, p, 0x1E).consumed, 0);
  EXPECT_EQ(p, at_end);
  EXPECT_EQ(image->text.bytes[p], kLineEnd);
}

// The escaped case reads 00h 00h and a digit for each value: 1, 2 and 3 give 09h, 0Ah and 0Dh,
// then 4, 5 and 9 give 1Ah, 1Bh and 00h. A run of three such values takes nine bytes. One 00h
// followed by another byte is a plain character 00h, so that run takes two.
INSTANTIATE_TEST_SUITE_P(
    Runs, ReadRunTest,
    ::testing::Values(
        RunCase{"Colour", {0x1B, 0x4F, 0xC4, 0x50}, {{0x4F, 0xC4, 0x50, 3}}},
        RunCase{"NoColourTakesNormalAttr", {0x00, 'a', 0x02, 'b', 0x03}, {{0x1E, 'a', 2, 2}, {0x1E, 'b', 3, 2}}},
        RunCase{"EveryEscapedValue",
                {0x1B, 0, 0, '1', 0, 0, '2', 0, 0, '3', 0, 0, '4', 0, 0, '5', 0, 0, '9'},
                {{0x09, 0x0A, 0x0D, 9}, {0x1A, 0x1B, 0x00, 9}}},
        RunCase{"SingleNulBeforeAnotherByte", {0x00, 0x00, 0x05}, {{0x1E, 0x00, 0x05, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadRun, StaysInsideTheAreaAtItsEnd) {
  auto image = MakeImage({B("x")});
  image->text.bytes[kTextAreaSize - 2] = 0x00;
  image->text.bytes[kTextAreaSize - 1] = 0x00;
  LineDecoderState state;
  NoteLineStart(state, 0x1B);
  // A run with a colour needs at least three bytes, and two are left in the area.
  std::size_t p = kTextAreaSize - 2;
  CellRun run = ReadRun(*image, state, p, 0);
  EXPECT_EQ(run.colour, 0x00);  // 00h 00h and a CR behind the area
  EXPECT_GE(p, kTextAreaSize);
}

struct MarkerCase {
  std::string text;
  std::uint16_t length;
};

TEST(ProgramMarker, Lengths) {
  // A closed marker counts through its bracket: [X:prog] gives 8. In [X]:a]b the bracket straight
  // after [X does not close it, so the second one does, at 6. An unclosed marker gives one more
  // than the text's length, so [X gives 3 and 255 characters give 256.
  const MarkerCase cases[] = {
      {"[X:prog]Run it", 8},    {"see [X:prog]", 0}, {"[X", 3},        {"[X]:a]b", 6},
      {"[X -P -s:ed file]x", 17}, {"[x:prog]", 0},     {"", 0},          {"[", 0},
      {"[X" + std::string(253, 'a'), 256},
  };
  for (const MarkerCase& c : cases) EXPECT_EQ(ProgramMarkerLength(c.text), c.length) << c.text;
}

TEST(PhraseTable, SortedByFallingLengthWithZeroPadding) {
  // Indexed by phrase length. The counts add up to 128, as many as there are byte values from 7Fh
  // through FEh.
  std::size_t expected_counts[7] = {0, 0, 42, 38, 24, 19, 5};
  std::size_t counts[7] = {};
  // Starts at the greatest length allowed, so the first entry passes the falling-length check.
  std::uint8_t previous = 6;
  for (const PhraseEntry& e : PhraseTable) {
    ASSERT_TRUE(e.length >= 2 && e.length <= 6);
    EXPECT_LE(e.length, previous);
    previous = e.length;
    ++counts[e.length];
    for (std::size_t i = e.length; i < 6; ++i) EXPECT_EQ(e.chars[i], 0);
  }
  for (int n = 2; n <= 6; ++n) EXPECT_EQ(counts[n], expected_counts[n]) << n;
  EXPECT_EQ(PhraseFor(0x7F).Text(), " will ");
  EXPECT_EQ(PhraseFor(0x99).Text(), "    ");
  EXPECT_EQ(PhraseFor(0xFE).Text(), "us");
}

}  // namespace
}  // namespace image

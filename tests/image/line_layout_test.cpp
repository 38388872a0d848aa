#include "image/line_layout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "image/phrase_table.h"

namespace image {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A plain-text character without a column.
constexpr int kNone = -1000;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct LayoutCase {
  const char* name;
  Bytes line;
  bool compressed;
  int margin;
  int offset;  // the window's sideways shift
  std::string plain;  // the plain text
  std::string visible;  // what takes a column
  std::vector<int> screen;  // the screen column of each plain character, or kNone
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LineLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LineLayoutTest, MapsThePlainTextToColumns) {
  const LayoutCase& c = GetParam();
  Bytes stored = c.line;
  stored.push_back(kLineEnd);
  LineDecoderState decoder;
  LineLayout layout;
  LayOutLine(LineBytes{stored, 0}, c.compressed, c.margin, 0x07, decoder, layout);
  EXPECT_EQ(layout.plain, c.plain);
  EXPECT_EQ(layout.Visible(), c.visible);
  std::vector<int> screen;
  for (std::size_t i = 0; i < layout.plain.size(); ++i)
    screen.push_back(layout.ScreenColumn(i, c.offset).value_or(kNone));
  EXPECT_EQ(screen, c.screen);
  // The atoms take the columns the visible text does.
  int width = 0;
  for (const LayoutAtom& atom : layout.atoms) width += atom.width;
  EXPECT_EQ(width, static_cast<int>(c.visible.size()));
  // Each part alone is made as in the whole layout.
  LineLayout part;
  LayOutLine(LineBytes{stored, 0}, c.compressed, c.margin, 0x07, decoder, part, LayoutParts::kVisible);
  EXPECT_EQ(part.visible, c.visible);
  EXPECT_TRUE(part.atoms.empty() && part.plain.empty());
  LayOutLine(LineBytes{stored, 0}, c.compressed, c.margin, 0x07, decoder, part, LayoutParts::kAtoms);
  EXPECT_EQ(part.atoms.size(), layout.atoms.size());
  EXPECT_TRUE(part.plain.empty() && part.visible.empty());
}

std::vector<int> From(int first, int count) {
  std::vector<int> columns;
  for (int i = 0; i < count; ++i) columns.push_back(first + i);
  return columns;
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::string kWill(PhraseFor(0x7F).Text());

INSTANTIATE_TEST_SUITE_P(
    Lines, LineLayoutTest,
    ::testing::Values(
        LayoutCase{"TextAfterTheMargin", B("ab"), false, 3, 0, "ab", "ab", {4, 5}},
        LayoutCase{"ShiftMovesEveryColumn", B("abc"), false, 3, 2, "abc", "abc", {2, 3, 4}},
        LayoutCase{"ShiftPastTheStart", B("abc"), false, 0, 2, "abc", "abc", {-1, 0, 1}},
        LayoutCase{"ScreenOnlyPrefixIsHidden", B("-C-ab"), false, 0, 0, "-C-ab", "ab", {kNone, kNone, kNone, 1, 2}},
        LayoutCase{"ProgramMarkerIsHiddenToItsBracket",
                   B("[Xp]ab"),
                   false,
                   1,
                   0,
                   "[Xp]ab",
                   "ab",
                   {kNone, kNone, kNone, kNone, 2, 3}},
        LayoutCase{"EmptyProgramMarkerIsHidden", B("[X]ab"), false, 0, 0, "[X]ab", "ab", {kNone, kNone, kNone, 1, 2}},
        LayoutCase{"ProgramMarkerWithoutBracketHidesTheLine",
                   B("[Xab"),
                   false,
                   0,
                   0,
                   "[Xab",
                   "",
                   {kNone, kNone, kNone, kNone}},
        LayoutCase{"TabInsideTheMarkerIsHidden", B("[X\t]a"), false, 0, 0, "[X        ]a", "a",
                   Join(std::vector<int>(11, kNone), {1})},
        LayoutCase{"TildeTakesNoColumn", B("a~b"), false, 0, 0, "a~b", "ab", {1, kNone, 2}},
        LayoutCase{"TabTakesEightColumns", B("a\tb"), false, 2, 0, "a        b", "a        b", From(3, 10)},
        LayoutCase{"EmphasisTakesNoColumn", {0x03, 'x', 0x04, 'y'}, false, 0, 0, "xy", "xy", {1, 2}},
        LayoutCase{"FormFeedTakesOne",
                   {'a', 0x0C, 'b'},
                   false,
                   0,
                   0,
                   "a\x0C"
                   "b",
                   "a\x0C"
                   "b",
                   {1, 2, 3}},
        LayoutCase{"PhraseTakesItsLetters",
                   {'a', 0x7F, 'b'},
                   true,
                   0,
                   0,
                   "a" + kWill + "b",
                   "a" + kWill + "b",
                   From(1, static_cast<int>(kWill.size()) + 2)},
        LayoutCase{"PhraseBytesAreCharactersWhenUncompressed", {'a', 0x7F}, false, 0, 0, "a\x7F", "a\x7F", {1, 2}},
        LayoutCase{"LiteralLineKeepsPhraseBytes", {0x01, 0xC4, 'x'}, true, 0, 0, "\xC4x", "\xC4x", {1, 2}},
        LayoutCase{"CellLineIgnoresTheMargin",
                   {0x1B, 0x1F, 'A', 0x02, 0x1F, 0x10, 0x01},
                   false,
                   5,
                   0,
                   "AA ",
                   "AA ",
                   {1, 2, 3}},
        LayoutCase{"CellLineShifted", {0x00, 'A', 0x03}, false, 0, 1, "AAA", "AAA", {0, 1, 2}},
        LayoutCase{"EmptyLine", {}, false, 4, 0, "", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineLayout, PlainTextStopsWhereTheDecoderStopsButColumnsGoOn) {
  Bytes stored(300, 'x');
  stored.push_back(kLineEnd);
  LineDecoderState decoder;
  LineLayout layout;
  LayOutLine(LineBytes{stored, 0}, false, 0, 0x07, decoder, layout);
  EXPECT_EQ(layout.plain.size(), kMaxLineText);
  EXPECT_EQ(layout.atoms.size(), 300u);
  EXPECT_EQ(layout.ScreenColumn(kMaxLineText - 1, 0), static_cast<int>(kMaxLineText));
  EXPECT_FALSE(layout.ScreenColumn(kMaxLineText, 0));
}

TEST(LineLayout, NotesTheLineKindAsTheDecoderDoes) {
  struct Case {
    Bytes line;
    bool cell, esc, nul;
  } cases[] = {
      {{0x1B, 0x1F, 'A', 0x01}, true, true, false},
      {{0x00, 'A', 0x01}, true, false, true},
      {B("text"), false, false, false},
  };
  for (const Case& c : cases) {
    Bytes stored = c.line;
    stored.push_back(kLineEnd);
    LineDecoderState decoder;
    decoder.LastLineWasCellLine = !c.cell;
    LineLayout layout;
    LayOutLine(LineBytes{stored, 0}, false, 3, 0x4E, decoder, layout);
    EXPECT_EQ(layout.cell_line, c.cell);
    EXPECT_EQ(decoder.LastLineWasCellLine, c.cell);
    EXPECT_EQ(decoder.LineBeganWithEsc, c.esc);
    EXPECT_EQ(decoder.LineBeganWithNul, c.nul);
    EXPECT_EQ(layout.text_column, c.cell ? 0 : 3);
    // A run of a line that began with NUL takes the window's colour.
    if (c.nul) {
      EXPECT_EQ(layout.atoms.front().colour, 0x4E);
    }
  }
}

}  // namespace
}  // namespace image

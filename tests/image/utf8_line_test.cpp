// The lines of a UTF-8 image as the decoder and the line layout give them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "image/line_decoder.h"
#include "image/line_layout.h"
#include "tests/image/image_fixture.h"

namespace image {
namespace {

using testing::B;
using testing::Bytes;

constexpr int kNone = -1000;
const TextTables kTables{testing::TwoCellClusters, testing::BoxCorner};

struct Utf8LineCase {
  const char* name;
  std::string line;
  std::string plain;  // the decoder's text (without emphasis codes), the layout's plain text too
  std::string visible;
  std::vector<int> screen;  // the screen column of each byte of the plain text (margin 1), or kNone
  std::vector<AtomKind> atoms;
};

void PrintTo(const Utf8LineCase& c, std::ostream* os) { *os << c.name; }

class Utf8LineTest : public ::testing::TestWithParam<Utf8LineCase> {};

TEST_P(Utf8LineTest, DecodesAndLaysOutByClusters) {
  const Utf8LineCase& c = GetParam();
  Bytes stored = B(c.line);
  LineDecoderState state;
  std::string text;
  DecodeUtf8LineInto(text, stored, kTables, state, false);
  EXPECT_EQ(text, c.plain);
  stored.push_back(kLineEnd);
  LineLayout layout;
  LayOutLine(LineBytes{stored, 0, &kTables}, false, 1, 0x07, state, layout);
  EXPECT_EQ(layout.plain, c.plain);
  EXPECT_EQ(layout.Visible(), c.visible);
  std::vector<int> screen;
  for (std::size_t i = 0; i < layout.plain.size(); ++i) screen.push_back(layout.ScreenColumn(i, 0).value_or(kNone));
  EXPECT_EQ(screen, c.screen);
  std::vector<AtomKind> atoms;
  for (const LayoutAtom& atom : layout.atoms) atoms.push_back(atom.kind);
  EXPECT_EQ(atoms, c.atoms);
  // A cluster's atom names its stored bytes.
  for (const LayoutAtom& atom : layout.atoms)
    if (atom.kind == AtomKind::kCluster) {
      EXPECT_LE(atom.at + atom.size, c.line.size());
    }
  LineLayout visible;
  LayOutLine(LineBytes{stored, 0, &kTables}, false, 1, 0x07, state, visible, LayoutParts::kVisible);
  EXPECT_EQ(visible.visible, c.visible);
}

// The columns of the bytes of `wide` three-byte characters then `narrow`
// one-byte ones, a column each.
std::vector<int> CellColumns(int wide, int narrow) {
  std::vector<int> columns;
  for (int i = 0; i < wide; ++i) columns.insert(columns.end(), 3, i + 1);
  for (int i = 0; i < narrow; ++i) columns.push_back(wide + i + 1);
  return columns;
}

using K = AtomKind;
INSTANTIATE_TEST_SUITE_P(
    Lines, Utf8LineTest,
    ::testing::Values(Utf8LineCase{"AsciiIsOneCellEach", "ab", "ab", "ab", {2, 3}, {K::kChar, K::kChar}},
                      Utf8LineCase{"AWideCharacterTakesTwoCells",
                                   "a日b",
                                   "a日b",
                                   "a日b",
                                   {2, 3, 3, 3, 5},
                                   {K::kCluster, K::kCluster, K::kChar}},
                      Utf8LineCase{"AMarkJoinsTheLetterBeforeIt",
                                   "e\xCC\x81x",
                                   "e\xCC\x81x",
                                   "e\xCC\x81x",
                                   {2, 2, 2, 3},
                                   {K::kCluster, K::kChar}},
                      Utf8LineCase{"CodesKeepTheirMeaning",
                                   "\x06\xCE\xB1\x05\t~b",
                                   "\xCE\xB1        ~b",
                                   "\xCE\xB1        b",
                                   {2, 2, 3, 4, 5, 6, 7, 8, 9, 10, kNone, 11},
                                   {K::kEmphasis, K::kCluster, K::kEmphasis, K::kTab, K::kSoftBreak, K::kChar}},
                      Utf8LineCase{"EachBadByteIsAReplacement",
                                   "a\xE6\x97\xFF",
                                   "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
                                   "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
                                   {2, 3, 3, 3, 4, 4, 4, 5, 5, 5},
                                   {K::kCluster, K::kCluster, K::kCluster, K::kCluster}},
                      Utf8LineCase{
                          "DeleteIsABadByte", "\x7F", "\xEF\xBF\xBD", "\xEF\xBF\xBD", {2, 2, 2}, {K::kCluster}},
                      Utf8LineCase{"DeleteInTheHiddenPrefixIsABadByte",
                                   "[X\x7F]",
                                   "[X\xEF\xBF\xBD]",
                                   "",
                                   {kNone, kNone, kNone, kNone, kNone, kNone},
                                   {}},
                      Utf8LineCase{"ACellLineStopsAt255Characters",
                                   std::string("\x00\xC9\xC8x\x64", 5),
                                   testing::Repeat("\xE2\x95\x94", 200) + std::string(55, 'x'),
                                   testing::Repeat("\xE2\x95\x94", 200) + std::string(55, 'x'),
                                   CellColumns(200, 55),
                                   {K::kRun, K::kRun}},
                      Utf8LineCase{"TheHiddenPrefixTakesNoColumn",
                                   "-C-\xCE\xB1",
                                   "-C-\xCE\xB1",
                                   "\xCE\xB1",
                                   {kNone, kNone, kNone, 2, 2},
                                   {K::kCluster}},
                      Utf8LineCase{"ACellLineIsCodePage437",
                                   std::string("\x00\xC9\x02z\x01", 5),
                                   "\xE2\x95\x94\xE2\x95\x94z",
                                   "\xE2\x95\x94\xE2\x95\x94z",
                                   {1, 1, 1, 2, 2, 2, 3},
                                   {K::kRun, K::kRun}}),
    [](const auto& info) { return std::string(info.param.name); });

// A damaged line is read whole, however long, and never cut inside a
// character.
TEST(Utf8Line, ADamagedLineIsBoundedAndCutBetweenCharacters) {
  const Bytes line(8191, 0xFF);
  LineDecoderState state;
  std::string text;
  DecodeUtf8LineInto(text, line, kTables, state, false);
  EXPECT_EQ(text.size(), 3 * 8191u);
  const Bytes tabs(8191, '\t');
  DecodeUtf8LineInto(text, tabs, kTables, state, false);
  EXPECT_LE(text.size(), kMaxUtf8LineText);
  Bytes stored(8190, 0xFF);
  stored.push_back(kLineEnd);
  LineLayout layout;
  LayOutLine(LineBytes{stored, 0, &kTables}, false, 0, 0x07, state, layout);
  EXPECT_EQ(layout.plain.size() % 3, 0u);
  EXPECT_EQ(layout.plain.size(), layout.column_of.size());
}

}  // namespace
}  // namespace image

#include "platform/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/vterm_model.h"

namespace platform::unicode {
namespace {

std::u32string Characters(std::string_view utf8) {
  std::u32string out;
  while (!utf8.empty()) {
    Decoded d = Decode(utf8);
    out += d.character;
    utf8.remove_prefix(static_cast<std::size_t>(d.size));
  }
  return out;
}

struct Placed {
  std::string shown;  // every cluster's shown form, as the writer sends it
  std::vector<std::u32string> cells;
  std::vector<int> widths;
};

Placed Lay(std::string_view text) {
  Placed placed;
  while (!text.empty()) {
    std::string shown;
    Cluster c = NextCluster(text, &shown);
    text.remove_prefix(c.size);
    if (c.width == 0) continue;
    placed.shown += shown;
    placed.cells.push_back(Characters(shown));
    placed.widths.push_back(c.width);
  }
  return placed;
}

struct WidthCase {
  const char* name;
  const char* text;
  int width;  // cells the whole text takes
};

void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

const WidthCase kWidthCases[] = {
    {"Greek", "Καλημέρα", 8},
    {"Cyrillic", "Привет, мир", 11},
    {"Japanese", "日本語のテキスト", 16},
    {"MixedJapaneseAndLatin", "A日b本", 6},
    {"FullwidthLatin", "ＡＢ", 4},
    {"Hangul", "한국어", 6},
    {"Emoji", "😀👍🎉", 6},
    {"EmojiWithSkinTone", "👍🏻", 4},
    {"CombiningAcute", "e\u0301te\u0301", 3},
    {"ManyCombiningMarks", "a\u0301\u0302\u0303\u0304b", 2},
    {"ZwjFamily", "👨\u200D👩\u200D👧", 6},
    {"Flag", "🇯🇵", 2},
    {"VariationSelector16", "\u2764\uFE0F!", 2},
    {"VariationSelector15", "\u263A\uFE0E", 1},
    {"AmbiguousNarrow", "±§①", 3},
    {"SpacingMark", "\u0915\u093F", 2},
    {"C0Controls", "a\tb\x01\x1b", 5},
    {"Delete", "x\x7f", 2},
    {"C1Control", "\u009B[", 2},
    {"LineSeparator", "a\u2028b", 3},
    {"HiddenFormatCharacters", "a\u200Bb\u202Ec\uFEFF", 3},
    {"LoneCombiningMarkFirst", "\u0301x", 2},
    {"InvalidBytes", "a\xC0\xAF\xFF", 4},
};

class WidthTable : public testing::TestWithParam<WidthCase> {};

// The table places text as libvterm does: each cluster in the cell libvterm
// puts it in, with the same characters kept there and the same width, and
// the cursor ends where the width says.
TEST_P(WidthTable, PlacesTextAsTheTerminalDoes) {
  const WidthCase& c = GetParam();
  Placed placed = Lay(c.text);
  EXPECT_EQ(TextWidth(c.text), c.width);
  VtermModel vt(40, 2);
  vt.Feed(placed.shown);
  int column = 1;
  for (std::size_t i = 0; i < placed.cells.size(); ++i) {
    VtermModel::Held held = vt.HeldAt(column, 1);
    EXPECT_EQ(held.chars, placed.cells[i]) << "cluster " << i << " at column " << column;
    EXPECT_EQ(held.width, placed.widths[i]) << "cluster " << i << " at column " << column;
    if (placed.widths[i] == 2) {
      EXPECT_EQ(vt.HeldAt(column + 1, 1).width, 0) << "continuation at " << column + 1;
    }
    column += placed.widths[i];
  }
  EXPECT_EQ(column, c.width + 1);
  EXPECT_EQ(vt.cursor_column, c.width + 1);
  for (unsigned char b : placed.shown) EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "raw control " << int(b) << " sent";
}

INSTANTIATE_TEST_SUITE_P(Cases, WidthTable, testing::ValuesIn(kWidthCases),
                         [](const testing::TestParamInfo<WidthCase>& info) { return std::string(info.param.name); });

struct DecodeCase {
  const char* name;
  std::string bytes;
  bool valid;
  char32_t character;  // when valid
  int size;  // bytes taken
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

const DecodeCase kDecodeCases[] = {
    {"Ascii", "A", true, U'A', 1},
    {"TwoBytes", "\xC3\xA9", true, 0xE9, 2},
    {"ThreeBytes", "\xE6\x97\xA5", true, 0x65E5, 3},
    {"FourBytes", "\xF0\x9F\x98\x80", true, 0x1F600, 4},
    {"Highest", "\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4},
    {"OverlongTwo", "\xC0\xAF", false, 0, 1},
    {"OverlongThree", "\xE0\x80\xAF", false, 0, 1},
    {"OverlongFour", "\xF0\x80\x80\xAF", false, 0, 1},
    {"Surrogate", "\xED\xA0\x80", false, 0, 1},
    {"AboveHighest", "\xF4\x90\x80\x80", false, 0, 1},
    {"Truncated", "\xE6\x97", false, 0, 1},
    {"LoneContinuation", "\x80", false, 0, 1},
    {"NeverUsedByte", "\xFF", false, 0, 1},
};

class Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, TakesOnlyShortestFormsOfScalarValues) {
  const DecodeCase& c = GetParam();
  Decoded d = Decode(c.bytes);
  EXPECT_EQ(d.valid, c.valid);
  EXPECT_EQ(d.size, c.size);
  EXPECT_EQ(d.character, c.valid ? c.character : kReplacement);
  EXPECT_EQ(IsValid(c.bytes), c.valid);
  EXPECT_EQ(FirstInvalid("ok" + c.bytes), c.valid ? c.bytes.size() + 2 : 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Decoding, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(Clusters, BadBytesShowAsOneReplacementEach) {
  std::string shown;
  std::string_view text =
      "\xE6\x97"
      "a";
  while (!text.empty()) text.remove_prefix(NextCluster(text, &shown).size);
  EXPECT_EQ(shown, "\uFFFD\uFFFDa");
}

TEST(Clusters, KeepABoundedNumberOfJoiningCharacters) {
  std::string text = "e";
  for (int i = 0; i < 200; ++i) text += "\u0301";
  std::string shown;
  Cluster c = NextCluster(text, &shown);
  EXPECT_EQ(c.size, text.size());
  EXPECT_EQ(c.width, 1);
  EXPECT_EQ(Characters(shown).size(), static_cast<std::size_t>(kMaxClusterCharacters));
}

TEST(Clusters, CutToCellsNeverSplitsAWideCharacter) {
  int width = 0;
  EXPECT_EQ(CutToCells("日本語", 5, &width), "日本");
  EXPECT_EQ(width, 4);
  EXPECT_EQ(CutToCells("e\u0301f", 1, &width), "e\u0301");
  EXPECT_EQ(width, 1);
}

struct GraphemeCase {
  const char* name;
  const char* text;
  std::vector<std::size_t> sizes;  // bytes of each grapheme
};

void PrintTo(const GraphemeCase& c, std::ostream* os) { *os << c.name; }

const GraphemeCase kGraphemeCases[] = {
    {"CombiningMark", "e\u0301x", {3, 1}},
    {"ZwjFamilyIsOne", "👨\u200D👩\u200D👧!", {18, 1}},
    {"FlagsPairUp", "🇯🇵🇺🇸", {8, 8}},
    {"CrLf", "\r\nx", {2, 1}},
    {"HangulJamo", "\u1100\u1161\u11A8a", {9, 1}},
    {"BadByteAlone", "\xFF\u0301", {1, 2}},
};

class Graphemes : public testing::TestWithParam<GraphemeCase> {};

TEST_P(Graphemes, BreakAsUax29Says) {
  const GraphemeCase& c = GetParam();
  std::string_view text = c.text;
  std::vector<std::size_t> sizes;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = NextGrapheme(text.substr(i));
    sizes.push_back(n);
    i += n;
    EXPECT_EQ(PreviousGrapheme(text, i), i - n);
  }
  EXPECT_EQ(sizes, c.sizes);
}

INSTANTIATE_TEST_SUITE_P(Cases, Graphemes, testing::ValuesIn(kGraphemeCases),
                         [](const testing::TestParamInfo<GraphemeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::unicode

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

// The result is back * 16 + fore cut to one byte: 15 on 1 gives 1Fh, while background 16 gives
// 10Fh, of which 0Fh remains.
TEST(MakeAttr, PutsBackgroundInTheHighNibble) {
  struct Case { int fore, back, attr; };
  for (const Case& c : {Case{15, 1, 0x1F}, Case{7, 0, 0x07}, Case{14, 8, 0x8E}, Case{0, 15, 0xF0}, Case{15, 16, 0x0F}}) {
    EXPECT_EQ(MakeAttr(c.fore, c.back), c.attr) << c.fore << "," << c.back;
  }
}

// The count is taken as a byte before the limit applies: 256 becomes 0 and gives nothing, -1
// becomes 255 and, being above 80, gives one character.
TEST(RepeatChar, GivesOneCharacterAboveEighty) {
  struct Case { int count; std::size_t length; };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{80, 80}, Case{81, 1}, Case{255, 1}, Case{256, 0}, Case{-1, 1}}) {
    const std::string s = RepeatChar(c.count, '#');
    EXPECT_EQ(s, std::string(c.length, '#')) << "count " << c.count;
  }
}

TEST(CharString, HasNoEightyCharacterLimit) {
  struct Case { int count; std::size_t length; };
  for (const Case& c : {Case{0, 0}, Case{200, 200}, Case{255, 255}}) {
    EXPECT_EQ(CharString('z', c.count), std::string(c.length, 'z')) << "count " << c.count;
  }
}

// The signs @ [ ` { stand directly beside the letter ranges, so a bound that is off by one would
// change them. Bytes from 80h up stay as they are.
TEST(UpperCase, ChangesOnlyLowerCaseLetters) {
  struct Case { std::string in, out; };
  for (const Case& c : {Case{"", ""}, Case{"abc xyz", "ABC XYZ"}, Case{"MiXeD 123", "MIXED 123"},
                        Case{"09!@[`{~", "09!@[`{~"}, Case{"\x81\x82\xE1\xFF", "\x81\x82\xE1\xFF"}}) {
    EXPECT_EQ(UpperCase(c.in), c.out) << c.in;
  }
}

// Every byte value at every place of the eight bytes taken at a step, and
// in the tail after them.
TEST(UpperCase, EveryByteAtEveryPlace) {
  // 8 is exactly one step, 13 a step and a tail of five, 16 two steps. The q's around the tested
  // byte must still become Q, which shows any effect of one byte on its neighbours.
  for (std::size_t length : {8u, 13u, 16u}) {
    for (std::size_t at = 0; at < length; ++at) {
      for (int b = 0; b < 256; ++b) {
        std::string text(length, 'q');
        text[at] = static_cast<char>(b);
        std::string want(length, 'Q');
        want[at] = static_cast<char>(b >= 'a' && b <= 'z' ? b - 0x20 : b);
        ASSERT_EQ(UpperCase(text), want) << "byte " << b << " at " << at << " of " << length;
      }
    }
  }
}

// An empty pattern counts as not found. In the last case the b is character 401 of the text and
// the pattern is 300 long, so the match starts at 401 - 300 + 1 = 102.
TEST(FindPos, FindsTheFirstOccurrence) {
  struct Case { std::string pattern, text; int pos; };
  const Case cases[] = {
      {"a", "banana", 2},           // one character
      {"banana", "nan", 0},         // longer than the text
      {"abc", "abc", 1},            // equal
      {"aa", "baaa", 2},
      {"na", "banana", 3},
      {"ana", "banana", 2},
      {"xyz", "abcxyz", 4},         // at the very end
      {"abd", "abcabcabd", 7},
      {"abcd", "abc", 0},
      {"A", "a", 0},                // exact comparison: case differs
      {"Ab", "xab", 0},
      {"", "abc", 0},
      {"abc", "", 0},
      {"\xFF\x80", "a\x80\xFF\xFF\x80", 4},
      {std::string(299, 'a') + "b", std::string(400, 'a') + "b", 102},  // longer than a byte table covers
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindPos(c.pattern, c.text), c.pos) << "'" << c.pattern << "' in '" << c.text << "'";
  }
}

TEST(FindPos, AgreesWithStringFind) {
  // The fixed seed repeats the same strings on each run with the same library. Three letters and
  // short patterns make partial and repeated matches frequent.
  std::mt19937 random(12345);
  auto draw = [&random](std::size_t max_length) {
    std::string s(std::uniform_int_distribution<std::size_t>(0, max_length)(random), ' ');
    for (char& c : s) c = "abc"[std::uniform_int_distribution<int>(0, 2)(random)];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string pattern = draw(6);
    const std::string text = draw(40);
    const std::size_t found = text.find(pattern);
    // string::find reports an empty pattern at index 0, where FindPos gives 0 for no match, so
    // that case is handled apart; other hits move from 0-based to 1-based.
    const int expected = pattern.empty() || found == std::string::npos ? 0 : static_cast<int>(found) + 1;
    ASSERT_EQ(FindPos(pattern, text), expected) << "'" << pattern << "' in '" << text << "'";
    ASSERT_EQ(PatternFinder(pattern).Find(text), expected) << "prepared '" << pattern << "' in '" << text << "'";
  }
}

}  // namespace
// A reader names a section by what they type: the title's start first,
// then its start past the numbering, then a word anywhere; the first title
// of the best kind wins.
TEST(FindTitle, TakesTheBestKindOfMatchFirst) {
  const std::vector<std::string_view> titles = {"About this handbook", "6. Colour schemes", "2.3 Printing a page",
                                                "IV. Appendix",        "Printing",          "A) Keys and colours",
                                                "(b) Screens"};
  struct Case {
    const char* typed;
    std::size_t found;  // titles.size() for none
  } cases[] = {
      {"about", 0},   {"ABOUT THIS", 0}, {"colour", 1},     {"Colour sch", 1}, {"6", 1},        {"6. col", 1},
      {"schemes", 1}, {"printing", 4},   {"printing a", 2}, {"2.3", 2},        {"appendix", 3}, {"iv", 3},
      {"keys", 5},    {"colours", 5},    {"screens", 6},    {"page", 2},       {"handbook", 0}, {"  colour", 1},
      {"zebra", 7},   {"", 7},           {"colourful", 7},  {"4 printing", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(toolkit::FindTitle(titles, c.typed), c.found) << c.typed;
}

TEST(FindTitle, NumberingIsOnlyWhatNumbersASection) {
  struct Case {
    const char* title;
    const char* typed;
    toolkit::TitleMatch match;
  } cases[] = {
      {"6. Colour schemes", "colour", toolkit::TitleMatch::AfterNumbering},
      {"1.2.3 Deep", "deep", toolkit::TitleMatch::AfterNumbering},
      {"IV. Appendix", "appendix", toolkit::TitleMatch::AfterNumbering},
      {"A) Keys", "keys", toolkit::TitleMatch::AfterNumbering},
      {"Part 2 Colour", "colour", toolkit::TitleMatch::Word},
      {"Alpha Beta", "beta", toolkit::TitleMatch::Word},
      {"Mix. Colour", "colour", toolkit::TitleMatch::Word},
      {"xiv. Colour", "colour", toolkit::TitleMatch::AfterNumbering},
      {"2023 Review", "review", toolkit::TitleMatch::AfterNumbering},
      {"Colour", "colour", toolkit::TitleMatch::Start},
      {"Colour", "blue", toolkit::TitleMatch::None},
  };
  for (const Case& c : cases) EXPECT_EQ(toolkit::MatchTitle(c.title, c.typed), c.match) << c.title << " / " << c.typed;
}

TEST(NearestTitle, MeasuresByTheSameRules) {
  const std::vector<std::string_view> titles = {"About this handbook", "6. Colour schemes", "Printing"};
  struct Case {
    const char* typed;
    std::size_t nearest;
  } cases[] = {{"colur", 1}, {"shemes", 1}, {"prnting", 2}, {"abut", 0}, {"handbok", 0}};
  for (const Case& c : cases) EXPECT_EQ(toolkit::NearestTitle(titles, c.typed), c.nearest) << c.typed;
  EXPECT_EQ(toolkit::NearestTitle({}, "x"), 0u);
}

// A message too long for its row gives up the start of its path first,
// then whole words at its end; its reason stays whole where it can.
TEST(FitMessage, ShortensThePathBeforeTheReason) {
  struct Case {
    std::string text;
    std::size_t width;
    std::string fitted;
  } cases[] = {
      {"Printer not ready: /dev/usb/lp0: No space left on device", 63,
       "Printer not ready: /dev/usb/lp0: No space left on device"},
      {"Printer not ready: /var/spool/printers/office/lp0: No space left on device", 63,
       "Printer not ready: .../office/lp0: No space left on device"},
      {"Printer not ready: /a/very/long/folder/name/for/a/printer.out: No such file or directory (DOCVIEW_PRINTER)", 63,
       "Printer not ready: .../printer.out: No such file or directory"},
      {"Cannot create /home/someone/documents/reports/2027/january/summary.txt", 40,
       "Cannot create .../january/summary.txt"},
      {"Cannot create relative/name.txt", 20, "Cannot create..."},
      {"Print command failed: " + std::string(90, 'w'), 63, "Print command failed: " + std::string(38, 'w') + "..."},
      {"one two three four five six seven eight nine ten", 30, "one two three four five six..."},
      {"abc", 2, "ab"},
  };
  for (const Case& c : cases) {
    const std::string fitted = toolkit::FitMessage(c.text, c.width);
    EXPECT_EQ(fitted, c.fitted) << c.text;
    EXPECT_LE(fitted.size(), c.width) << c.text;
  }
}

}  // namespace toolkit

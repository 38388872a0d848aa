#include "viewer/search/text_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/viewer_fixture.h"

namespace {

using search::TextIndex;
using viewer_test::ImageBuilder;

// A hit as first line, first column, last line, last column.
struct Where {
  int l1, c1, l2, c2;
  friend bool operator==(const Where&, const Where&) = default;
};

std::ostream& operator<<(std::ostream& out, const Where& w) {
  return out << "{" << w.l1 << "," << w.c1 << " - " << w.l2 << "," << w.c2 << "}";
}

std::vector<Where> HitsOf(const TextIndex& index, std::string_view text, bool case_blind) {
  std::vector<Where> out;
  for (const search::Hit& hit : index.FindAll(TextIndex::Normalise(text, case_blind), case_blind)) {
    search::HitPlace p = index.Locate(hit);
    out.push_back(Where{static_cast<int>(p.first.line), p.first.column, static_cast<int>(p.last.line), p.last.column});
  }
  return out;
}

struct Case {
  const char* name;
  std::vector<std::string> lines;
  std::string text;
  std::vector<Where> hits;
  bool case_blind = true;
  bool compressed = false;
  std::uint8_t margin = 0;
};

TEST(TextIndex, FindsEveryHitWhereTheWindowShowsIt) {
  const Case cases[] = {
      {"a second hit on a line", {"a cat and a cat"}, "cat", {{1, 3, 1, 5}, {1, 13, 1, 15}}},
      {"hits may overlap", {"aaa"}, "aa", {{1, 1, 1, 2}, {1, 2, 1, 3}}},
      {"over a line end", {"the quick", "brown fox"}, "quick brown", {{1, 5, 2, 5}}},
      {"blanks and a Tab around the line end are one blank", {"quick  ", "\tbrown"}, "quick brown", {{1, 1, 2, 13}}},
      {"blanks inside a line are one blank", {"one   two"}, "one two", {{1, 1, 1, 9}}},
      {"several blanks typed are one", {"one two"}, "one   two", {{1, 1, 1, 7}}},
      {"not over a blank line", {"hello", "", "world"}, "hello world", {}},
      {"a hyphenated word unhyphenated", {"a hyphen-", "   ated word"}, "hyphenated", {{1, 3, 2, 7}}},
      {"a hyphenated word as written", {"a well-", "known fact"}, "well-known", {{1, 3, 2, 5}}},
      {"a dash after a blank is no hyphenation", {"a -", "b"}, "ab", {}},
      {"emphasis codes inside a word",
       {"ab\x06"
        "cd\x05"
        "ef"},
       "bcde",
       {{1, 2, 1, 5}}},
      {"a screen-only prefix is not shown", {"-C-secret"}, "secret", {{1, 1, 1, 6}}},
      {"the prefix itself is not found", {"-C-secret"}, "-C-", {}},
      {"a program marker is not shown", {"[X:prog]Run it"}, "run", {{1, 1, 1, 3}}},
      {"a page-break tilde takes no column", {"con~tract x"}, "tract x", {{1, 4, 1, 10}}},
      {"margin in front of an ordinary line", {"abc"}, "b", {{1, 4, 1, 4}}, true, false, 2},
      {"a cell line has no margin",
       {viewer_test::ColourCellLine({{0x1F, 'Z', 3}})},
       "zz",
       {{1, 1, 1, 2}, {1, 2, 1, 3}},
       true,
       false,
       2},
      {"a phrase code expanded",
       {"in\x84"
        "end"},
       "in the end",
       {{1, 1, 1, 10}},
       true,
       true},
      {"its least common letter only in a phrase",
       {"in\x84"
        "end"},
       "the",
       {{1, 4, 1, 6}},
       true,
       true},
      {"case-blind for accented capitals", {"CAF\x90 caf\x82"}, "caf\x82", {{1, 1, 1, 4}, {1, 6, 1, 9}}},
      {"case-blind for Greek sigma", {"\xE4\xE5"}, "\xE5", {{1, 1, 1, 1}, {1, 2, 1, 2}}},
      {"exact case", {"CAF\x90 caf\x82"}, "CAF\x90", {{1, 1, 1, 4}}, false},
  };
  for (const Case& c : cases) {
    ImageBuilder image;
    for (const std::string& line : c.lines) image.Line(line);
    image.Compressed(c.compressed).Margin(c.margin);
    // A classic image's stream is made whole; a long one's a window at a time.
    for (bool long_image : {false, true}) {
      const image::Document document = long_image ? image.BuildLong() : image::Document(image.Build());
      const TextIndex index{document};
      EXPECT_EQ(HitsOf(index, c.text, c.case_blind), c.hits) << c.name << (long_image ? " (long image)" : "");
    }
  }
}

TEST(TextIndex, ALongImageSearchedAWindowAtATimeHasTheHitsOfTheWholeStream) {
  // Hits over line ends, blank lines, hyphens and Tabs, many of them where
  // one window of lines ends and the next begins.
  const std::string kinds[] = {
      "alpha beta-", "   gamma delta  ", "",  "epsilon\tzeta", "eta \x06theta\x05 iota", "kappa lambda mu-",
      "nu xi",       "Omicron-",         "pi"};
  ImageBuilder image;
  // Line 1025, the first of the second window, is the indented one after
  // a hyphenated line.
  for (int n = 1; n <= 3000; ++n) image.Line(kinds[(n + 2) % 9]);
  const image::Document classic(image.Build());
  const image::Document long_image = image.BuildLong();
  const TextIndex whole{classic}, windows{long_image};
  std::size_t found = 0;
  for (const char* text : {"beta gamma", "betagamma", "beta-gamma", "delta epsilon", "mu nu", "munu", "xi omicron",
                           "omicronpi", "a", "zeta eta", " ", "Omicron", "iota kappa", " gamma", "a gamma"}) {
    for (bool blind : {true, false}) {
      const std::string pattern = TextIndex::Normalise(text, blind);
      const std::vector<search::Hit> expected = whole.FindAll(pattern, blind);
      EXPECT_EQ(windows.FindAll(pattern, blind), expected) << text;
      EXPECT_EQ(HitsOf(windows, text, blind), HitsOf(whole, text, blind)) << text;
      found += expected.size();
    }
  }
  EXPECT_GT(found, 5000u);
}

// Lines whose stored bytes do not show as themselves, each once among
// thousands of plain ones, in windows that hold nothing else the patterns
// below could match: a long image passes over the plain windows by their
// stored bytes and must still find what only these lines show.
TEST(TextIndex, ALongImagePassesOverOnlyWindowsThatCannotHoldAHit) {
  struct Special {
    int line;
    std::vector<std::string> lines;
  };
  const std::string filler = "ab c";
  // Each in a window of its own (1024 lines a window).
  const Special specials[] = {
      {500, {"stone-", "  harbor"}},  // a soft hyphen
      {2047,
       {"gr\x06"
        "ani\x05"
        "te"}},  // emphasis inside a word, at a window's end
      {2049, {"mar~ble"}},  // a tilde takes no column
      {3500, {std::string(250, 'y') + " basalt", "slate"}},  // cut at 255 characters
      {4500, {std::string(40, '\t') + "quartz"}},  // Tabs push it past 255 characters
      {5500, {"-C-obsidian", "[X:prog]pumice"}},  // hidden prefixes
      {6500, {viewer_test::ColourCellLine({{0x1F, 'Z', 3}})}},
      {7500, {"flint", "", "chalk"}},  // a blank line in between
      {8500, {"shale- ", "rock"}},  // a blank after the hyphen
      {9500, {"mica\tschist", "CAF\x90"}},
      {10500,
       {"in\x84"
        "end"}},  // a phrase code in a compressed image, a byte otherwise
  };
  const char* const patterns[] = {"stoneharbor", "stone-harbor", "stone harbor", "granite",     "marble",  "basa slate",
                                  "basalt",      "quartz",       "obsidian",     "pumice",      "-c-",     "zzz",
                                  "flint chalk", "shalerock",    "shale- rock",  "mica schist", "caf\x82", "CAF\x90",
                                  "the end",     "in the",       "c ab",         "k",           "ab c",    " harbor"};
  for (bool compressed : {false, true}) {
    ImageBuilder image;
    image.Compressed(compressed);
    int n = 1;
    for (const Special& s : specials) {
      for (; n < s.line; ++n) image.Line(filler);
      for (const std::string& line : s.lines) image.Line(line), ++n;
    }
    for (; n <= 11000; ++n) image.Line(filler);
    const image::Document classic(image.Build());
    const image::Document long_image = image.BuildLong();
    const TextIndex whole{classic}, windows{long_image};
    for (const char* text : patterns) {
      for (bool blind : {true, false}) {
        const std::string pattern = TextIndex::Normalise(text, blind);
        EXPECT_EQ(windows.FindAll(pattern, blind), whole.FindAll(pattern, blind))
            << text << (blind ? " case-blind" : " exact") << (compressed ? ", compressed" : "");
      }
    }
    // What the window shows of them is found.
    for (const char* text : {"stoneharbor", "granite", "marble", "basa slate", "obsidian", "zzz", "mica schist"})
      EXPECT_EQ(windows.FindAll(TextIndex::Normalise(text, true), true).size(), 1u) << text;
    for (const char* text : {"basalt", "quartz", "flint chalk", "-c-"})
      EXPECT_TRUE(windows.FindAll(TextIndex::Normalise(text, true), true).empty()) << text;
  }
}

TEST(TextIndex, MarksAHitOverALineEndOnBothLines) {
  ImageBuilder image;
  image.Lines({"the quick   ", "    brown fox", "next-", "    door"});
  const image::Document document = image.BuildDocument();
  TextIndex index{document};
  struct Span {
    const char* text;
    int line;
    bool covered;
    int first, last;
  } cases[] = {
      {"quick brown", 1, true, 5, 9},  // the blanks after "quick" are not marked
      {"quick brown", 2, true, 5, 9},  // nor those before "brown"
      {"quick brown", 3, false, 0, 0}, {"the quick ", 1, true, 1, 12},  // a blank at the end stops at the line end
      {"the quick ", 2, false, 0, 0},  {" brown", 1, false, 0, 0},  // a blank at the start stands on its own line
      {" brown", 2, true, 1, 9},       {"nextdoor", 3, true, 1, 5},  // the soft hyphen is marked with the word
      {"nextdoor", 4, true, 5, 8},
  };
  for (const Span& c : cases) {
    std::vector<search::Hit> hits = index.FindAll(TextIndex::Normalise(c.text, true), true);
    ASSERT_EQ(hits.size(), 1u) << c.text;
    search::LineSpan span;
    ASSERT_EQ(index.SpanOnLine(hits[0], static_cast<std::uint16_t>(c.line), span), c.covered)
        << c.text << " " << c.line;
    if (!c.covered) continue;
    EXPECT_EQ(span.first_column, c.first) << c.text << " " << c.line;
    EXPECT_EQ(span.last_column, c.last) << c.text << " " << c.line;
  }
}

TEST(TextIndex, FoldsEveryLetterPairOfTheCodePage) {
  const std::pair<std::uint8_t, std::uint8_t> pairs[] = {
      {'a', 'A'},   {'z', 'Z'},   {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
      {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}, {0xE5, 0xE4}, {0xED, 0xE8},
  };
  int capitals = 0;
  for (int c = 0; c < 256; ++c) capitals += search::IsCapital(static_cast<std::uint8_t>(c)) ? 1 : 0;
  EXPECT_EQ(capitals, 26 + 10);
  for (auto [small, capital] : pairs) {
    EXPECT_EQ(search::FoldCase(capital), small) << int(capital);
    EXPECT_EQ(search::FoldCase(small), small) << int(small);
    EXPECT_TRUE(search::IsCapital(capital));
  }
  // Letters without a partner in the code page stay as they are.
  for (std::uint8_t lone : {std::uint8_t{0xE1}, std::uint8_t{0x98}, std::uint8_t{0xE0}, std::uint8_t{0xA0}})
    EXPECT_EQ(search::FoldCase(lone), lone) << int(lone);
}

}  // namespace

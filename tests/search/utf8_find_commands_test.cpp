// / ? n N in a UTF-8 image: NFC, full case folding and smart case, hits
// between graphemes, marks on exactly the hit's cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/search/search_fixture.h"

namespace {

// The find commands over a UTF-8 image.
struct Utf8Find {
  explicit Utf8Find(const std::vector<std::string>& lines)
      : out(viewer_test::Utf8Document(lines)), find(out.viewer(), out.prompts()) {
    find.Install(out.viewer().commands, out.viewer().hooks);
    out.Start();
  }
  // The cells of a row in the hit colours, as columns "a-b".
  std::string Marked(int row) const {
    const viewer::Viewer& v = const_cast<search_test::SearchFixture&>(out).viewer();
    std::string marked;
    int first = 0;
    for (int column = 1; column <= platform::kColumns + 1; ++column) {
      const std::uint8_t attr = column <= platform::kColumns ? out.fx.Attr(column, row) : 0;
      const bool hit =
          column <= platform::kColumns && (attr == v.window().HitColour || attr == v.window().AllHitsColour);
      if (hit && first == 0) first = column;
      if (!hit && first != 0) {
        marked += (marked.empty() ? "" : " ") + std::to_string(first) + "-" + std::to_string(column - 1);
        first = 0;
      }
    }
    return marked;
  }
  search_test::SearchFixture out;
  search::FindCommands find;
};

TEST(FindCommandsUtf8, FoldsByNfcAndFullCaseFolding) {
  struct Case {
    const char* what;
    std::string line, text;
    std::size_t hits;
    bool smart_case = true;
  };
  const Case cases[] = {
      {"a capital makes it exact", "Привет, мир! привет", "приВЕТ", 0},
      {"smart case off with Alt-I", "Привет, мир! привет", "приВЕТ", 2, false},
      {"small letters find capitals", "ПРИВЕТ и Привет", "привет", 2},
      {"ss finds sharp s", "Die Straße, die STRASSE", "strasse", 2},
      {"sigma finds both small sigmas", "ΣΟΦΟΣ σοφος σοφοσ", "σοφοσ", 3},
      {"composed finds decomposed", "un cafe\u0301, un caf\u00e9", "caf\u00e9", 2},
      {"no hit ends inside a letter and its accent", "un cafe\u0301", "cafe", 0},
  };
  for (const Case& c : cases) {
    Utf8Find f({"first", c.line, "last"});
    if (!c.smart_case) f.find.ToggleCaseBlind();
    f.find.FindFromWindow(c.text, false);
    EXPECT_EQ(f.find.state.Hits.size(), c.hits) << c.what;
  }
}

// A word hyphenated at a line end is found whole, or with the hyphen
// typed, also when a capital makes the search exact.
TEST(FindCommandsUtf8, FindsAHyphenatedWordAcrossTheLineEnd) {
  struct Case {
    const char* text;
    std::size_t hits;
  };
  const Case cases[] = {
      {"straßenbahn", 1}, {"Straßenbahn", 1}, {"Straßen-bahn", 1}, {"STRASSENBAHN", 0}, {"Straßen bahn", 0}};
  for (const Case& c : cases) {
    Utf8Find f({"Die Straßen-", "bahn fährt"});
    f.find.FindFromWindow(c.text, false);
    EXPECT_EQ(f.find.state.Hits.size(), c.hits) << c.text;
  }
}

TEST(FindCommandsUtf8, AltISaysCapitalsMatchEitherCase) {
  Utf8Find f({"Привет"});
  f.find.ToggleCaseBlind();
  EXPECT_NE(f.out.Status().find("Case-blind search: on, for capitals too"), std::string::npos) << f.out.Status();
}

// A hit inside a Japanese line is marked on its cells, a wide character's
// two; the rest of the row is not.
TEST(FindCommandsUtf8, MarksExactlyTheHitsCells) {
  Utf8Find f({"日本語のテキストです", "x"});
  ASSERT_TRUE(f.find.FindFromWindow("テキスト", false));
  EXPECT_EQ(f.Marked(2), "9-16");
  // Across a line end: the blank between counts once, each row marked.
  Utf8Find across({"これは日本語の", "テキストです"});
  ASSERT_TRUE(across.find.FindFromWindow("日本語の テキスト", false));
  EXPECT_EQ(across.Marked(2), "7-14");
  EXPECT_EQ(across.Marked(3), "1-8");
}

}  // namespace

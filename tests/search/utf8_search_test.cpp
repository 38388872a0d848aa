// F and R in a UTF-8 image: NFC and full case folding, smart case, and
// the hit's marks on exactly its cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/search/search_fixture.h"

namespace {

namespace key = platform::key;
using search_test::SearchFixture;

struct Found {
  image::LineNumber line = 0;  // 0: none
  std::string marked;  // the row's cells in the hit colour, as columns "a-b"
};

// F for text over the lines; where it went and which cells of the hit's
// row are marked (the whole row looked at).
Found FindIn(const std::vector<std::string>& lines, std::string_view text) {
  SearchFixture out(viewer_test::Utf8Document(lines));
  out.Start();
  out.fx.Key('f').Text(text).Key(key::kEnter).Key('G');
  out.fx.Run();
  Found found;
  const image::LineNumber next = out.search.state.NextSearchLine;
  if (next == 0) return found;
  found.line = next - 1;
  const int row = found.line <= 10 ? static_cast<int>(found.line) + 1 : 12;
  const viewer::Viewer& v = out.viewer();
  int first = 0;
  for (int column = 1; column <= platform::kColumns + 1; ++column) {
    const bool marked = column <= platform::kColumns && out.fx.Attr(column, row) == v.window().HitColour;
    if (marked && first == 0) first = column;
    if (!marked && first != 0) {
      if (!found.marked.empty()) found.marked += ' ';
      found.marked.append(std::to_string(first)).append(1, '-').append(std::to_string(column - 1));
      first = 0;
    }
  }
  return found;
}

TEST(FindTextUtf8, FoldsCaseFullyAndMarksTheHitsCells) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string text;
    image::LineNumber line;
    std::string marked;
  };
  const Case cases[] = {
      {"ss finds sharp s", {"a", "Die Straße ist lang"}, "strasse", 2, "5-10"},
      {"after wide characters, their two cells each", {"日本語のTEXTです"}, "text", 1, "9-12"},
      {"a letter with a combining accent takes one cell", {"un cafe\u0301 noir"}, "noir", 1, "9-12"},
      {"no hit ends inside a letter and its accent", {"un cafe\u0301 noir"}, "cafe", 0, ""},
      {"a capital makes it exact", {"Strasse", "strasse"}, "strasse", 1, "1-7"},
      {"a capital makes it exact, the other way", {"STRASSE", "Strasse"}, "Strasse", 2, "1-7"},
  };
  for (const Case& c : cases) {
    const Found found = FindIn(c.lines, c.text);
    EXPECT_EQ(found.line, c.line) << c.what;
    EXPECT_EQ(found.marked, c.marked) << c.what;
  }
}

}  // namespace

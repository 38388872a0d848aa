#include "toolkit/utf8_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toolkit {
namespace {

// Keys of an edit: a character typed, or a move or deletion.
enum class Key { kType, kOver, kLeft, kRight, kHome, kEnd, kBackspace, kDelete };
struct Step {
  Key key;
  char32_t character = 0;
};
Step T(char32_t c) { return {Key::kType, c}; }
Step O(char32_t c) { return {Key::kOver, c}; }
constexpr Step kLeft{Key::kLeft}, kRight{Key::kRight}, kHome{Key::kHome}, kEnd{Key::kEnd};
constexpr Step kBack{Key::kBackspace}, kDel{Key::kDelete};

void Apply(Utf8Field& field, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    switch (s.key) {
      case Key::kType: field.Type(s.character, true); break;
      case Key::kOver: field.Type(s.character, false); break;
      case Key::kLeft: field.Left(); break;
      case Key::kRight: field.Right(); break;
      case Key::kHome: field.Home(); break;
      case Key::kEnd: field.End(); break;
      case Key::kBackspace: field.Backspace(); break;
      case Key::kDelete: field.Delete(); break;
    }
  }
}

struct Case {
  const char* what;
  std::string start;
  std::vector<Step> steps;
  std::string text;
  std::size_t cursor;  // bytes
};

TEST(Utf8Field, EditsByGrapheme) {
  const Case cases[] = {
      {"Backspace takes a letter with its combining mark", "cafe\u0301", {kBack}, "caf", 3},
      {"Left steps over the letter and its mark", "cafe\u0301", {kLeft, T('x')}, "cafxe\u0301", 4},
      {"a mark typed joins the letter before it", "caf", {T('e'), T(0x301), kLeft}, "cafe\u0301", 3},
      {"Delete takes a wide character whole", "日本語", {kHome, kDel}, "本語", 0},
      {"Right steps over a wide character", "日本語", {kHome, kRight, T('x')}, "日x本語", 4},
      {"an emoji sequence is one grapheme", "a\U0001F469\u200D\U0001F4BB", {kBack}, "a", 1},
      {"two regional indicators make one flag", "", {T(0x1F1EF), T(0x1F1F5), kLeft}, "\U0001F1EF\U0001F1F5", 0},
      {"typing over replaces a whole grapheme", "e\u0301t\u00e9", {kHome, O(0x41F)}, "\u041Ft\u00e9", 2},
      {"a control character is refused", "ab", {T(0x1B), T(0x85), T(0x7F)}, "ab", 2},
      {"Cyrillic moves a letter at a time", "Привет", {kLeft, kLeft, kBack}, "Приет", 6},
      {"End goes past the last grapheme", "日本e\u0301", {kHome, kEnd, T('x')}, "日本e\u0301x", 10},
  };
  for (const Case& c : cases) {
    Utf8Field field(c.start, 255, 40);
    Apply(field, c.steps);
    EXPECT_EQ(field.Text(), c.text) << c.what;
    EXPECT_EQ(field.Cursor(), c.cursor) << c.what;
  }
}

TEST(Utf8Field, TakesNoMoreGraphemesThanItsLimit) {
  Utf8Field field("", 3, 10);
  EXPECT_EQ(field.Type(0x65E5, true), Utf8Field::Typed::kTaken);
  field.Type('e', true);
  EXPECT_EQ(field.Type(0x301, true), Utf8Field::Typed::kTaken);  // joins: no new grapheme
  field.Type('x', true);
  EXPECT_EQ(field.Type('y', true), Utf8Field::Typed::kFull);
  EXPECT_EQ(field.Text(), "日e\u0301x");
  // A default text longer than the limit keeps whole graphemes.
  EXPECT_EQ(Utf8Field("ae\u0301\u0302bc", 2, 10).Text(), "ae\u0301\u0302");
}

// The field shows what fits in its columns around the cursor: a wide
// character takes two columns and is never cut.
TEST(Utf8Field, ShowsByCellsAroundTheCursor) {
  struct View {
    const char* what;
    std::string text;
    int columns;
    std::vector<Step> steps;
    std::string shown;
    int cells, cursor_column;
  };
  const View views[] = {
      {"wide characters take two columns", "日本語", 10, {}, "日本語", 6, 6},
      {"a combining mark takes none", "cafe\u0301", 10, {kLeft}, "cafe\u0301", 4, 3},
      {"scrolled so the cursor's blank fits", "日本語のテキスト", 6, {}, "スト", 4, 4},
      {"a wide character cut at the edge is left out", "日本語のテキスト", 5, {kHome}, "日本", 4, 0},
      {"the cursor on a wide character keeps it whole", "ab日本", 5, {kLeft}, "b日本", 5, 3},
      {"back at the start", "日本語のテキスト", 6, {kHome, kRight}, "日本語", 6, 2},
  };
  for (const View& v : views) {
    Utf8Field field(v.text, 255, v.columns);
    Apply(field, v.steps);
    const Utf8Field::View shown = field.Shown();
    EXPECT_EQ(shown.text, v.shown) << v.what;
    EXPECT_EQ(shown.cells, v.cells) << v.what;
    EXPECT_EQ(shown.cursor_column, v.cursor_column) << v.what;
  }
}

// Bad input is held whole and shown within the field: bytes that are not
// UTF-8 are graphemes of one byte, 200 marks stay with their letter, a text
// of 10,000 wide characters keeps the limit's worth.
TEST(Utf8Field, HoldsBadInputWithinItsLimits) {
  Utf8Field bad(
      "a\xff\xc3"
      "b",
      255, 10);
  bad.Backspace();
  bad.Backspace();
  EXPECT_EQ(bad.Text(), "a\xff");
  Utf8Field marks("", 255, 10);
  marks.Type('e', true);
  for (int k = 0; k < 200; ++k) EXPECT_EQ(marks.Type(0x301, true), Utf8Field::Typed::kTaken);
  EXPECT_EQ(marks.Graphemes(), 1);
  marks.Backspace();
  EXPECT_EQ(marks.Text(), "");
  std::string wide;
  for (int k = 0; k < 10000; ++k) wide += "\u65E5";
  Utf8Field field(wide, 255, 10);
  EXPECT_EQ(field.Graphemes(), 255);
  const Utf8Field::View view = field.Shown();
  EXPECT_LE(view.cells, 10);
  EXPECT_LE(view.cursor_column, 9);
}

}  // namespace
}  // namespace toolkit

// / ? n N in a UTF-8 image: NFC, full case folding and smart case, hits
// between graphemes, marks on exactly the hit's cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/unicode.h"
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
        if (!marked.empty()) marked += ' ';
        marked.append(std::to_string(first)).append(1, '-').append(std::to_string(column - 1));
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

// Keys as the terminal gives them for UTF-8 typed or pasted: a character
// without a code page 437 code comes as its code point alone.
void Type(viewer_test::ViewerFixture& fx, std::u32string_view text) {
  for (char32_t c : text) {
    const std::optional<std::uint8_t> code =
        c < 0x80 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(c)) : platform::UnicodeToCp437(c);
    fx.platform.scripted_keyboard.Push(code ? platform::KeyEvent::CharTyped(*code, c) : platform::KeyEvent::Typed(c));
  }
}

// The prompt of / takes any character: the text typed is searched for as
// UTF-8, smart case deciding; Alt-I lets the capitals match either case.
TEST(FindCommandsUtf8, ThePromptTakesUtf8) {
  for (bool alt_i : {false, true}) {
    Utf8Find f({"first", "Привет, мир"});
    if (alt_i) f.find.ToggleCaseBlind();
    f.out.fx.Key('/');
    Type(f.out.fx, U"приВЕТ");
    f.out.fx.Key(platform::key::kEnter);
    f.out.fx.Run();
    EXPECT_EQ(f.find.state.FindText, "приВЕТ");
    EXPECT_EQ(f.find.state.Hits.size(), alt_i ? 1u : 0u) << alt_i;
  }
}

// The prompt edits by grapheme: Backspace takes a letter with its mark,
// Left steps over a wide character.
TEST(FindCommandsUtf8, ThePromptEditsByGrapheme) {
  Utf8Find f({"x"});
  f.out.fx.Key('/');
  Type(f.out.fx, U"日本e\u0301");
  f.out.fx.Key(platform::key::kBackspace).Ext(platform::scan::kLeft);
  Type(f.out.fx, U"x");
  f.out.fx.Key(platform::key::kEnter);
  f.out.fx.Run();
  EXPECT_EQ(f.find.state.FindText, "日x本");
}

// The field shows what is typed as it is: wide characters in two cells,
// a letter with its mark in one.
TEST(FindCommandsUtf8, TheFieldShowsTheCharactersTyped) {
  Utf8Find f({"x"});
  f.out.fx.Key('/');
  Type(f.out.fx, U"日本e\u0301!");
  f.out.fx.Run();  // the prompt still waits for keys
  // The row whole, each cell as it shows: a wide character's trail cell
  // after its lead.
  const platform::Screen& screen = f.out.fx.platform.scripted_screen;
  const int row = f.out.fx.StatusRow();
  std::string shown;
  for (int column = 1; column <= platform::kColumns; ++column) {
    const platform::Cell& cell = screen.At(column, row);
    if (!cell.IsText()) {
      shown += platform::Cp437ToUtf8(std::string(1, static_cast<char>(cell.ch)));
    } else if (cell.Part() == platform::cell_part::kTrail) {
      shown += "|";
    } else {
      shown += screen.TextBytes(cell);
    }
  }
  EXPECT_EQ(shown, " Find: 日|本|e\u0301!" + std::string(platform::kColumns - 13, ' '));
}

// Messages show the text as code page 437 can (? for each cell of the
// rest), and a long text is cut between characters.
TEST(FindCommandsUtf8, MessagesShowTheTextAndLongTextIsCutWhole) {
  Utf8Find f({"x"});
  EXPECT_FALSE(f.find.FindFromWindow("日本 é", false));
  EXPECT_NE(f.out.Status().find("Not found: ???? \x82"), std::string::npos) << f.out.Status();
  std::string long_text;
  for (int k = 0; k < 100; ++k) long_text += "ж";
  f.find.FindFromWindow(long_text, false);
  EXPECT_TRUE(platform::unicode::IsValid(f.find.state.FindText));
  EXPECT_EQ(platform::unicode::TextWidth(f.find.state.FindText), search::kFindTextLength);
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

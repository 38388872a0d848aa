#include "viewer/search/utf8_find.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/unicode.h"

namespace search {
namespace {

// What of the line a search finds, smart case deciding as the prompts do.
std::string Found(std::string_view pattern, std::string_view line, bool smart_case = true) {
  const Utf8Finder finder(pattern, !(smart_case && HasCapitalLetter(pattern)));
  const std::optional<ByteSpan> hit = finder.FindInLine(line);
  return hit ? std::string(line.substr(hit->first, hit->end - hit->first)) : std::string("(none)");
}

struct Case {
  const char* what;
  std::string pattern, line, found;
  bool smart_case = true;
};

TEST(Utf8Find, FoldsCaseAndCanonicalForms) {
  const Case cases[] = {
      {"Cyrillic, the pattern's capitals make it exact", "приВЕТ", "Привет, мир", "(none)"},
      {"Cyrillic, smart case off", "приВЕТ", "Привет, мир", "Привет", false},
      {"Cyrillic small letters find capitals", "привет", "Он сказал: ПРИВЕТ", "ПРИВЕТ"},
      {"a capital is exact", "Привет", "привет Привет", "Привет"},
      {"ss finds sharp s", "strasse", "Die Straße ist lang", "Straße"},
      {"sharp s finds SS", "straße", "STRASSE", "STRASSE"},
      {"capital sharp s", "strasse", "STRAẞE", "STRAẞE", false},
      {"small sigma finds capitals, not an accented letter", "σοφος", "σοφός ΣΟΦΟΣ", "ΣΟΦΟΣ"},
      {"final sigma", "σοφοσ", "ὁ σοφος", "σοφος"},
      {"capital sigma, smart case off", "ΣΟΦΟΣ", "σοφος", "σοφος", false},
      {"composed pattern, decomposed text", "caf\u00e9", "un cafe\u0301 noir", "cafe\u0301"},
      {"decomposed pattern, composed text", "cafe\u0301", "un caf\u00e9 noir", "caf\u00e9"},
      {"no hit ends inside a grapheme", "cafe", "un cafe\u0301 noir", "(none)"},
      {"no hit starts inside a grapheme", "\u0301", "cafe\u0301", "(none)"},
      {"a hit after one cut off by a grapheme", "cafe", "cafe\u0301 cafe", "cafe"},
      {"Japanese", "テキスト", "日本語のテキストです", "テキスト"},
      {"an emoji sequence is one grapheme", "\U0001F469", "\U0001F469\u200D\U0001F4BB", "(none)"},
      {"Kelvin sign folds to k", "kelvin", "273 \u212Aelvin", "\u212Aelvin"},
      {"Turkish dotted capital I", "i\u0307stanbul", "\u0130stanbul", "\u0130stanbul"},
      {"ligature fi", "fin", "\uFB01n", "\uFB01n"},
      {"not UTF-8 is never found", "a", "\xff\xfe", "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(c.pattern, c.line, c.smart_case), c.found) << c.what;
}

TEST(Utf8Find, CapitalLettersTellSmartCase) {
  EXPECT_TRUE(HasCapitalLetter("приВЕТ"));
  EXPECT_TRUE(HasCapitalLetter("\u01C5"));  // Dž, a title-case letter
  EXPECT_FALSE(HasCapitalLetter("straße"));
  EXPECT_FALSE(HasCapitalLetter("日本語 123 !"));
}

// A hit's cells: the cells of the text before it and of the hit itself, as
// the screen lays them out (a wide character two cells).
TEST(Utf8Find, HitInAJapaneseLineCoversExactlyItsCells) {
  const std::string line = "日本語のテキストです";
  const Utf8Finder finder("テキスト", true);
  const std::optional<ByteSpan> hit = finder.FindInLine(line);
  ASSERT_TRUE(hit);
  EXPECT_EQ(platform::unicode::TextWidth(std::string_view(line).substr(0, hit->first)), 8);
  EXPECT_EQ(platform::unicode::TextWidth(std::string_view(line).substr(hit->first, hit->end - hit->first)), 8);
}

TEST(Utf8Find, SearchesOnFromAPlaceInTheLine) {
  const std::string line = "Straße, STRASSE, strasse";
  const Utf8Finder finder("strasse", true);
  std::vector<std::string> hits;
  for (std::optional<ByteSpan> hit = finder.FindInLine(line); hit; hit = finder.FindInLine(line, hit->end))
    hits.push_back(line.substr(hit->first, hit->end - hit->first));
  EXPECT_EQ(hits, (std::vector<std::string>{"Straße", "STRASSE", "strasse"}));
}

// Many lines: whichever needle the finder takes, it finds what a search of
// every line finds, and a hit never runs over a line end.
TEST(Utf8Find, FindsInManyLinesAsInEachLine) {
  std::string text;
  for (int n = 0; n < 3000; ++n) text += "Съешь же ещё этих мягких французских булок, да выпей чаю. 日本語の文章\n";
  const std::string tail = "Die STRAẞE und ΣΟΦΟΣ, un cafe\u0301, テキスト\n";
  struct Want {
    const char* pattern;
    bool case_blind;
    std::string found;  // "" when none
  };
  const Want wants[] = {
      {"straße", true, "STRAẞE"},
      {"σοφος", true, "ΣΟΦΟΣ"},
      {"café", true, "cafe\u0301"},
      {"テキスト", true, "テキスト"},
      {"булок, да", true, "булок, да"},
      {"чаю.\n日本", true, ""},
      {"ЧАЮ", false, ""},
      {"щиткоюз", true, ""},
      {"de,", true, ""},
  };
  for (const std::string& all : {text + tail, tail + text}) {
    for (const Want& w : wants) {
      const Utf8Finder finder(w.pattern, w.case_blind);
      const std::optional<ByteSpan> hit = finder.FindInText(all);
      EXPECT_EQ(hit ? all.substr(hit->first, hit->end - hit->first) : "", w.found) << w.pattern;
      if (w.found == "булок, да") {
        EXPECT_EQ(hit->first, all.find("булок"));
      }
    }
  }
}

}  // namespace
}  // namespace search

namespace search {
namespace {

// Bad input gives an answer, never a crash or a hang: bytes that are not
// UTF-8, a letter with 200 combining marks, 10,000 wide characters, bidi
// controls that never close, every control character.
TEST(Utf8Find, TakesBadInputCalmly) {
  std::string marks = "a";
  for (int k = 0; k < 200; ++k) marks += "\u0301";
  std::string wide;
  for (int k = 0; k < 10000; ++k) wide += "日";
  std::string controls;
  for (char32_t c = 1; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
  controls += "\x7f\u0085\u202E\u2067";
  struct Case {
    const char* what;
    std::string pattern, line;
    bool found;
  };
  const Case cases[] = {
      {"not UTF-8 around the text", "ok", "\xc3\x28 ok \xe2\x82", true},
      {"a truncated character at the end", "x", "x\xf0\x9f", true},
      {"an overlong slash is no slash", "/", "\xc0\xaf \xe0\x80\xaf", false},
      {"a surrogate's bytes are no character", "\u00ed", "\xed\xa0\x80", false},
      {"200 combining marks on one letter: one grapheme", "a", marks, false},
      {"the letter and its marks whole", marks, " " + marks + " ", true},
      {"a line of 10,000 wide characters", "日日", wide, true},
      {"control characters", "\x1b", controls, true},
  };
  for (const Case& c : cases) {
    const Utf8Finder finder(c.pattern, true);
    EXPECT_EQ(finder.FindInLine(c.line).has_value(), c.found) << c.what;
    EXPECT_EQ(finder.FindInText(c.line + "\n" + c.line).has_value(), c.found) << c.what;
  }
}

}  // namespace
}  // namespace search

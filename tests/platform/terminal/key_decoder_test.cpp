#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

constexpr KeyEvent CtrlEnter() { return KeyEvent::CtrlEnter(); }
constexpr KeyEvent CtrlEsc() { return KeyEvent::CtrlEsc(); }

std::string Describe(const std::vector<KeyEvent>& keys) {
  std::string out;
  for (const KeyEvent& k : keys) {
    out.append("{").append(std::to_string(k.ch)).append(",").append(std::to_string(k.scan));
    out.append(k.ctrl_enter ? ",ctrl_enter" : "").append(k.ctrl_esc ? ",ctrl_esc" : "");
    if (k.typed) out.append(",U+").append(std::to_string(k.typed));
    if (k.IsClick())
      out.append(",click ").append(std::to_string(k.click_column)).append(":").append(std::to_string(k.click_row));
    out.append("} ");
  }
  return out;
}

// One read at time 0, keys taken long after (every timeout has passed).
std::vector<KeyEvent> DecodeAll(KeyDecoder& decoder, const std::vector<std::pair<std::string, std::uint64_t>>& reads,
                                std::uint64_t ask_at) {
  std::vector<KeyEvent> keys;
  for (const auto& [bytes, at] : reads) {
    decoder.Feed(bytes, at);
    while (auto k = decoder.Next(at)) keys.push_back(*k);
  }
  while (auto k = decoder.Next(ask_at)) keys.push_back(*k);
  return keys;
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<KeyEvent> keys;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class KeyTable : public testing::TestWithParam<Case> {};

TEST_P(KeyTable, DecodesToPcValues) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys = DecodeAll(decoder, {{GetParam().bytes, 0}}, 1000);
  EXPECT_EQ(Describe(keys), Describe(GetParam().keys)) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyTable,
    testing::Values(
        Case{"CSI arrows",
             "\x1b[A\x1b[B\x1b[D\x1b[C",
             {KeyEvent::Ext(scan::kUp), KeyEvent::Ext(scan::kDown), KeyEvent::Ext(scan::kLeft),
              KeyEvent::Ext(scan::kRight)}},
        Case{"SS3 arrows",
             "\x1bOA\x1bOB\x1bOD\x1bOC",
             {KeyEvent::Ext(scan::kUp), KeyEvent::Ext(scan::kDown), KeyEvent::Ext(scan::kLeft),
              KeyEvent::Ext(scan::kRight)}},
        Case{"Home and End variants",
             "\x1b[1~\x1b[H\x1bOH\x1b[7~\x1b[4~\x1b[F\x1bOF\x1b[8~",
             {KeyEvent::Ext(scan::kHome), KeyEvent::Ext(scan::kHome), KeyEvent::Ext(scan::kHome),
              KeyEvent::Ext(scan::kHome), KeyEvent::Ext(scan::kEnd), KeyEvent::Ext(scan::kEnd),
              KeyEvent::Ext(scan::kEnd), KeyEvent::Ext(scan::kEnd)}},
        Case{"editing block",
             "\x1b[5~\x1b[6~\x1b[2~\x1b[3~",
             {KeyEvent::Ext(scan::kPgUp), KeyEvent::Ext(scan::kPgDn), KeyEvent::Ext(scan::kIns),
              KeyEvent::Ext(scan::kDel)}},
        Case{"xterm F1-F4 and F5-F10",
             "\x1bOP\x1bOS\x1b[15~\x1b[21~",
             {KeyEvent::Ext(scan::kF1), KeyEvent::Ext(scan::kF4), KeyEvent::Ext(scan::kF5), KeyEvent::Ext(scan::kF10)}},
        Case{"Linux console F1-F5", "\x1b[[A\x1b[[E", {KeyEvent::Ext(scan::kF1), KeyEvent::Ext(scan::kF5)}},
        Case{"rxvt/screen F1", "\x1b[11~", {KeyEvent::Ext(scan::kF1)}},
        Case{"Shift-F1 and Shift-F10",
             "\x1b[1;2P\x1b[21;2~",
             {KeyEvent::Ext(scan::kShiftF1), KeyEvent::Ext(scan::kShiftF10)}},
        Case{"Ctrl arrows and paging",
             "\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~",
             {KeyEvent::Ext(scan::kCtrlLeft), KeyEvent::Ext(scan::kCtrlRight), KeyEvent::Ext(scan::kCtrlHome),
              KeyEvent::Ext(scan::kCtrlEnd), KeyEvent::Ext(scan::kCtrlPgUp), KeyEvent::Ext(scan::kCtrlPgDn)}},
        Case{"Shift arrow is the arrow", "\x1b[1;2A", {KeyEvent::Ext(scan::kUp)}},
        Case{"Shift-Tab of xterm and of the Linux console",
             "\x1b[Z\x1b\t",
             {KeyEvent::Ext(scan::kShiftTab), KeyEvent::Ext(scan::kShiftTab)}},
        Case{"Alt letters",
             "\x1b"
             "c\x1b"
             "a\x1bZ",
             {KeyEvent::Ext(scan::kAltC), KeyEvent::Ext(scan::kAltA), KeyEvent::Ext(scan::kAltZ)}},
        Case{"Esc O with nothing after is Alt-O", "\x1bO", {KeyEvent::Ext(scan::kAltO)}},
        Case{"Esc [ with nothing after is dropped", "\x1b[", {}},
        Case{"VT220 F13-F20 are Shift-F3..F10",
             "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[34~",
             {KeyEvent::Ext(scan::kShiftF3), KeyEvent::Ext(scan::kShiftF4), KeyEvent::Ext(scan::kShiftF5),
              KeyEvent::Ext(scan::kShiftF6), KeyEvent::Ext(scan::kShiftF7), KeyEvent::Ext(scan::kShiftF10)}},
        Case{"rxvt Ctrl paging, Home and End",
             "\x1b[5^\x1b[6^\x1b[7^\x1b[8^",
             {KeyEvent::Ext(scan::kCtrlPgUp), KeyEvent::Ext(scan::kCtrlPgDn), KeyEvent::Ext(scan::kCtrlHome),
              KeyEvent::Ext(scan::kCtrlEnd)}},
        Case{"rxvt Ctrl arrows",
             "\x1bOd\x1bOc\x1bOa",
             {KeyEvent::Ext(scan::kCtrlLeft), KeyEvent::Ext(scan::kCtrlRight), KeyEvent::Ext(scan::kCtrlUp)}},
        Case{"rxvt Shift keys",
             "\x1b[a\x1b[2$\x1b[23$\x1b[11^",
             {KeyEvent::Ext(scan::kUp), KeyEvent::Ext(scan::kIns), KeyEvent::Ext(scan::kShiftF11),
              KeyEvent::Ext(scan::kCtrlF1)}},
        Case{"Backspace as DEL and ^H, Tab, Enter",
             "\x7f\x08\t\r",
             {KeyEvent::Char(key::kBackspace), KeyEvent::Char(key::kBackspace), KeyEvent::Char(key::kTab),
              KeyEvent::Char(key::kEnter)}},
        Case{"printable ASCII",
             "a Z~",
             {KeyEvent::Char('a'), KeyEvent::Char(' '), KeyEvent::Char('Z'), KeyEvent::Char('~')}},
        Case{"modifyOtherKeys Ctrl+Enter and Ctrl+Esc", "\x1b[27;5;13~\x1b[27;5;27~", {CtrlEnter(), CtrlEsc()}},
        Case{"modifyOtherKeys Shift-Tab and Ctrl+A",
             "\x1b[27;2;9~\x1b[27;5;97~",
             {KeyEvent::Ext(scan::kShiftTab), KeyEvent::Char(key::kCtrlA)}},
        Case{"CSI u Ctrl+Enter, Esc, Ctrl+Esc",
             "\x1b[13;5u\x1b[27u\x1b[27;5u",
             {CtrlEnter(), KeyEvent::Char(key::kEsc), CtrlEsc()}},
        Case{"CSI u Alt+C and plain Enter",
             "\x1b[99;3u\x1b[13u",
             {KeyEvent::Ext(scan::kAltC), KeyEvent::Char(key::kEnter)}},
        Case{"UTF-8 with a code page 437 code",
             "\xc3\xa9\xe2\x96\x91",
             {KeyEvent::CharTyped(0x82, 0xE9), KeyEvent::CharTyped(0xB0, 0x2591)}},
        Case{"glyphs of control codes typed are dropped",
             "\xe2\x86\x90\xe2\x99\xaa\xe2\x97\x8b\xc2\xa7\xe2\x80\xa2\xe2\x8c\x82"
             "x",
             {KeyEvent::Char('x')}},
        Case{"UTF-8 without one is dropped",
             "\xe2\x82\xac"
             "x",
             {KeyEvent::Char('x')}},
        Case{"invalid UTF-8 is dropped",
             "\xff\x80"
             "y",
             {KeyEvent::Char('y')}},
        Case{"unknown CSI dropped whole",
             "\x1b[99;99X"
             "a",
             {KeyEvent::Char('a')}},
        Case{"replies and mouse reports dropped",
             "\x1b[?1;2c\x1b[<0;3;4M\x1b[?2026;2$y"
             "b",
             {KeyEvent::Char('b')}},
        Case{"focus report dropped",
             "\x1b[I\x1b[O"
             "c",
             {KeyEvent::Char('c')}},
        Case{"cursor report is not F3",
             "\x1b[12;40R"
             "d",
             {KeyEvent::Char('d')}},
        Case{"line feed is Ctrl+Enter", "\n", {CtrlEnter()}},
        Case{"Esc Esc then arrow", "\x1b\x1b[A", {KeyEvent::Char(key::kEsc), KeyEvent::Ext(scan::kUp)}},
        Case{"a lone Esc at the end", "x\x1b", {KeyEvent::Char('x'), KeyEvent::Char(key::kEsc)}},
        Case{"application keypad",
             "\x1bOX\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo\x1bOp\x1bOy\x1bOM",
             {KeyEvent::Char('='), KeyEvent::Char('*'), KeyEvent::Char('+'), KeyEvent::Char(','), KeyEvent::Char('-'),
              KeyEvent::Char('.'), KeyEvent::Char('/'), KeyEvent::Char('0'), KeyEvent::Char('9'),
              KeyEvent::Char(key::kEnter)}},
        Case{"Alt with the digit row",
             "\x1b"
             "1\x1b"
             "9\x1b"
             "0\x1b-\x1b=",
             {KeyEvent::Ext(scan::kAlt1), KeyEvent::Ext(scan::kAlt9), KeyEvent::Ext(scan::kAlt0),
              KeyEvent::Ext(scan::kAltMinus), KeyEvent::Ext(scan::kAltEquals)}},
        Case{"CSI u Tab, Backspace and Enter with modifiers",
             "\x1b[9;5u\x1b[9;3u\x1b[127;5u\x1b[127;3u\x1b[13;3u",
             {KeyEvent::Ext(scan::kCtrlTab), KeyEvent::Ext(scan::kAltTab), KeyEvent::Char(key::kCtrlBackspace),
              KeyEvent::Ext(scan::kAltBackspace), KeyEvent::Ext(scan::kAltEnter)}},
        Case{"F11 and F12 in every set",
             "\x1b[23~\x1b[24~\x1b[23;2~\x1b[24;2~\x1b[23;5~\x1b[24;5~\x1b[23;3~\x1b[24;3~",
             {KeyEvent::Ext(scan::kF11), KeyEvent::Ext(scan::kF12), KeyEvent::Ext(scan::kShiftF11),
              KeyEvent::Ext(scan::kShiftF12), KeyEvent::Ext(scan::kCtrlF11), KeyEvent::Ext(scan::kCtrlF12),
              KeyEvent::Ext(scan::kAltF11), KeyEvent::Ext(scan::kAltF12)}},
        Case{"F1 to F10 with modifiers",
             "\x1b[1;5P\x1b[21;5~\x1b[1;3S\x1b[21;3~\x1b[1;2Q\x1b[21;2~",
             {KeyEvent::Ext(scan::kCtrlF1), KeyEvent::Ext(scan::kCtrlF10), KeyEvent::Ext(scan::kAltF4),
              KeyEvent::Ext(scan::kAltF10), KeyEvent::Ext(scan::kShiftF2), KeyEvent::Ext(scan::kShiftF10)}},
        Case{"CSI u keypad digits", "\x1b[57399u\x1b[57408u", {KeyEvent::Char('0'), KeyEvent::Char('9')}},
        Case{"overlong parameter dropped, not wrapped round to PgUp",
             "\x1b[4294967301~"
             "e",
             {KeyEvent::Char('e')}}),
    [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// Asked to, the decoder hands on characters that are no key, so that a
// prompt can take them or say why not; otherwise they are dropped.
TEST(KeyDecoder, ReportsCharactersWithoutAKeyOnlyWhenAsked) {
  const std::string bytes =
      "\xe2\x82\xac"
      "x"
      "\xc2\xa7"
      "\xc3\xa9";  // euro sign, x, section sign, e acute
  for (bool report : {false, true}) {
    KeyDecoder decoder;
    decoder.ReportTypedCharacters(report);
    std::vector<KeyEvent> want = {KeyEvent::Char('x'), KeyEvent::CharTyped(0x82, 0xE9)};
    if (report)
      want = {KeyEvent::Typed(0x20AC), KeyEvent::Char('x'), KeyEvent::Typed(0xA7), KeyEvent::CharTyped(0x82, 0xE9)};
    EXPECT_EQ(Describe(DecodeAll(decoder, {{bytes, 0}}, 1000)), Describe(want)) << report;
  }
}

// Text pasted as UTF-8 arrives a character at a time, each one key with
// its code point, whether it is one byte, two, three or four long, and
// whether it came in one read or split over several. Byte sequences that
// are no character (overlong forms, surrogates, values past U+10FFFF) are
// dropped, and the keys around them kept.
TEST(KeyDecoder, PastedUtf8IsOneKeyPerCharacter) {
  const std::string pasted =
      "\xd0\x9f\xd1\x80"  // Пр
      "e\xcc\x81"  // e and a combining acute
      "\xe6\x97\xa5"  // 日
      "\xf0\x9f\x98\x80"  // an emoji
      "\xc3\x9f";  // ß, which code page 437 has
  const std::vector<KeyEvent> want = {KeyEvent::Typed(0x41F),         KeyEvent::Typed(0x440),  KeyEvent::Char('e'),
                                      KeyEvent::Typed(0x301),         KeyEvent::Typed(0x65E5), KeyEvent::Typed(0x1F600),
                                      KeyEvent::CharTyped(0xE1, 0xDF)};
  KeyDecoder whole;
  whole.ReportTypedCharacters(true);
  EXPECT_EQ(Describe(DecodeAll(whole, {{pasted, 0}}, 1000)), Describe(want));
  // The same bytes a few at a time, cut inside characters.
  KeyDecoder split;
  split.ReportTypedCharacters(true);
  std::vector<std::pair<std::string, std::uint64_t>> reads;
  for (std::size_t at = 0; at < pasted.size(); at += 3) reads.push_back({pasted.substr(at, 3), at});
  EXPECT_EQ(Describe(DecodeAll(split, reads, 1000)), Describe(want));

  const std::string bad =
      "\xc1\xbf"  // overlong 7Fh
      "a"
      "\xe0\x80\xaf"  // overlong slash
      "b"
      "\xed\xa0\x80"  // a surrogate
      "c"
      "\xf4\x90\x80\x80"  // past U+10FFFF
      "d";
  KeyDecoder checked;
  checked.ReportTypedCharacters(true);
  EXPECT_EQ(Describe(DecodeAll(checked, {{bad, 0}}, 1000)),
            Describe({KeyEvent::Char('a'), KeyEvent::Char('b'), KeyEvent::Char('c'), KeyEvent::Char('d')}));
}

// The character a key stands for: the code point carried, an ASCII key's
// own, a code page 437 code's glyph; none for extended keys and controls.
TEST(KeyEvent, CodePointOfEveryKindOfKey) {
  EXPECT_EQ(KeyEvent::Typed(0x65E5).CodePoint(), 0x65E5u);
  EXPECT_EQ(KeyEvent::CharTyped(0x82, 0xE9).CodePoint(), 0xE9u);
  EXPECT_EQ(KeyEvent::Char('q').CodePoint(), U'q');
  EXPECT_EQ(KeyEvent::Char(0xE1).CodePoint(), 0xDFu);  // ß from a scripted key
  EXPECT_EQ(KeyEvent::Char(key::kEnter).CodePoint(), 0u);
  EXPECT_EQ(KeyEvent::Char(key::kCtrlBackspace).CodePoint(), 0u);
  EXPECT_EQ(KeyEvent::Ext(scan::kAltI).CodePoint(), 0u);
  EXPECT_FALSE(KeyEvent::CharTyped(0x82, 0xE9).IsTypedOnly());
  EXPECT_TRUE(KeyEvent::Typed(0x20AC).IsTypedOnly());
}

// With mouse reports on, the wheel scrolls three lines and a left click
// tells its cell; releases, motion and other buttons do nothing.
TEST(KeyDecoder, ReadsMouseReportsOnlyWhenAsked) {
  const std::string bytes =
      "\x1b[<65;10;5M"
      "\x1b[<64;1;1M"
      "\x1b[<0;12;7M"
      "\x1b[<0;12;7m"
      "\x1b[<32;3;3M"
      "\x1b[<2;4;4M"
      "\x1b[<16;80;50M"
      "z";
  const KeyEvent down = KeyEvent::Ext(scan::kDown), up = KeyEvent::Ext(scan::kUp);
  for (bool report : {false, true}) {
    KeyDecoder decoder;
    decoder.ReportMouse(report);
    std::vector<KeyEvent> want = {KeyEvent::Char('z')};
    if (report)
      want = {down, down, down, up, up, up, KeyEvent::Click(12, 7), KeyEvent::Click(80, 50), KeyEvent::Char('z')};
    EXPECT_EQ(Describe(DecodeAll(decoder, {{bytes, 0}}, 1000)), Describe(want)) << report;
  }
}

// The PC's scan codes follow the rows of its keyboard.
TEST(KeyDecoder, AltWithEveryLetterInEveryForm) {
  struct Row {
    std::string_view letters;
    std::uint8_t first_scan;
  };
  for (Row row : {Row{"QWERTYUIOP", scan::kAltQ}, Row{"ASDFGHJKL", scan::kAltA}, Row{"ZXCVBNM", scan::kAltZ}}) {
    for (std::size_t i = 0; i < row.letters.size(); ++i) {
      char upper = row.letters[i], lower = static_cast<char>(upper - 'A' + 'a');
      std::vector<KeyEvent> want(4, KeyEvent::Ext(static_cast<std::uint8_t>(row.first_scan + i)));
      std::string bytes =
          std::string("\x1b") + lower + "\x1b[" + std::to_string(lower) + ";3u\x1b[27;3;" + std::to_string(lower) + "~";
      KeyDecoder decoder;
      std::vector<KeyEvent> got = DecodeAll(decoder, {{bytes, 0}}, 1000);
      // Alt with Shift or Caps Lock: ESC and the capital, alone in its read.
      for (KeyEvent key : DecodeAll(decoder, {{std::string("\x1b") + upper, 2000}}, 3000)) got.push_back(key);
      EXPECT_EQ(Describe(got), Describe(want)) << upper;
    }
  }
}

TEST(KeyDecoder, SequenceSplitOverTwoReadsWithinTheTimeout) {
  struct Split {
    std::string first, second;
    KeyEvent key;
  };
  for (const Split& s : std::vector<Split>{{"\x1b", "[A", KeyEvent::Ext(scan::kUp)},
                                           {"\x1b[1;", "5D", KeyEvent::Ext(scan::kCtrlLeft)},
                                           {"\x1b[27;5;1", "3~", CtrlEnter()},
                                           {"\x1bO", "P", KeyEvent::Ext(scan::kF1)},
                                           {"\xe2\x96", "\x91", KeyEvent::CharTyped(0xB0, 0x2591)},
                                           {"\x1b", "c", KeyEvent::Ext(scan::kAltC)}}) {
    KeyDecoder decoder(25);
    decoder.Feed(s.first, 100);
    EXPECT_FALSE(decoder.Next(110)) << "held back: " << s.first;
    decoder.Feed(s.second, 120);
    EXPECT_EQ(Describe(DecodeAll(decoder, {}, 1000)), Describe({s.key})) << s.first << "|" << s.second;
  }
}

TEST(KeyDecoder, LoneEscOnlyAfterTheTimeoutOnTheClock) {
  KeyDecoder decoder(25);
  decoder.Feed("\x1b", 1000);
  EXPECT_FALSE(decoder.Next(1024));
  ASSERT_TRUE(decoder.Deadline());
  EXPECT_EQ(*decoder.Deadline(), 1025u);
  std::optional<KeyEvent> key = decoder.Next(1025);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ch, 27);
  EXPECT_FALSE(decoder.Deadline());
}

TEST(KeyDecoder, BytesAfterTheTimeoutStartANewKey) {
  KeyDecoder decoder(25);
  decoder.Feed("\x1b", 0);
  decoder.Feed("[A", 30);  // too late to belong to the Esc
  EXPECT_EQ(Describe(DecodeAll(decoder, {}, 1000)),
            Describe({KeyEvent::Char(key::kEsc), KeyEvent::Char('['), KeyEvent::Char('A')}));
}

TEST(KeyDecoder, CutOffSequenceIsDroppedAfterTheTimeout) {
  KeyDecoder decoder(25);
  decoder.Feed("\x1b[1;5", 0);
  EXPECT_FALSE(decoder.Next(10));
  EXPECT_FALSE(decoder.Next(100));
  decoder.Feed("q", 200);
  EXPECT_EQ(Describe(DecodeAll(decoder, {}, 1000)), Describe({KeyEvent::Char('q')}));
}

TEST(KeyDecoder, AddedSequenceWinsAndCanBeSplit) {
  KeyDecoder decoder(25);
  decoder.AddSequence("\x1b[200z", KeyEvent::Ext(scan::kF10));
  decoder.Feed("\x1b[20", 0);
  decoder.Feed("0z", 5);
  EXPECT_EQ(Describe(DecodeAll(decoder, {}, 1000)), Describe({KeyEvent::Ext(scan::kF10)}));
}

}  // namespace
}  // namespace platform

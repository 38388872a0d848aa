#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

KeyEvent CtrlEnter() {
  KeyEvent k = KeyEvent::Char(13);
  k.ctrl_enter = true;
  return k;
}
KeyEvent CtrlEsc() {
  KeyEvent k = KeyEvent::Char(27);
  k.ctrl_esc = true;
  return k;
}

std::string Describe(const std::vector<KeyEvent>& keys) {
  std::string out;
  for (const KeyEvent& k : keys) {
    out.append("{").append(std::to_string(k.ch)).append(",").append(std::to_string(k.scan));
    out.append(k.ctrl_enter ? ",ctrl_enter" : "").append(k.ctrl_esc ? ",ctrl_esc" : "").append("} ");
  }
  return out;
}

// One read at time 0, keys taken long after (every timeout has passed).
std::vector<KeyEvent> DecodeAll(KeyDecoder& decoder, const std::vector<std::pair<std::string, std::uint64_t>>& reads, std::uint64_t ask_at) {
  // Each read is drained at its own time before the next is fed, so an unfinished sequence stays
  // inside the decoder. The last loop asks at ask_at, when held-back bytes have to be settled.
  // With no reads only that last loop runs, which suits tests that call Feed themselves.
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
  // Built from a string literal, so a NUL byte would cut the input short; no case contains one.
  std::string bytes;
  // The expected keys in order of arrival; an empty list means that the input must vanish without
  // a key.
  std::vector<KeyEvent> keys;
};

class KeyTable : public testing::TestWithParam<Case> {};

TEST_P(KeyTable, DecodesToPcValues) {
  KeyDecoder decoder;
  // The bytes arrive at 0 and the last question comes at 1000, so a tail that could still grow,
  // such as a lone Esc or Esc O, is settled as well.
  std::vector<KeyEvent> keys = DecodeAll(decoder, {{GetParam().bytes, 0}}, 1000);
  EXPECT_EQ(Describe(keys), Describe(GetParam().keys)) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyTable,
    testing::Values(
        Case{"CSI arrows", "\x1b[A\x1b[B\x1b[D\x1b[C", {KeyEvent::Ext(0x48), KeyEvent::Ext(0x50), KeyEvent::Ext(0x4B), KeyEvent::Ext(0x4D)}},
        Case{"SS3 arrows", "\x1bOA\x1bOB\x1bOD\x1bOC", {KeyEvent::Ext(0x48), KeyEvent::Ext(0x50), KeyEvent::Ext(0x4B), KeyEvent::Ext(0x4D)}},
        Case{"Home and End variants", "\x1b[1~\x1b[H\x1bOH\x1b[7~\x1b[4~\x1b[F\x1bOF\x1b[8~",
             {KeyEvent::Ext(0x47), KeyEvent::Ext(0x47), KeyEvent::Ext(0x47), KeyEvent::Ext(0x47), KeyEvent::Ext(0x4F), KeyEvent::Ext(0x4F),
              KeyEvent::Ext(0x4F), KeyEvent::Ext(0x4F)}},
        Case{"editing block", "\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {KeyEvent::Ext(0x49), KeyEvent::Ext(0x51), KeyEvent::Ext(0x52), KeyEvent::Ext(0x53)}},
        Case{"xterm F1-F4 and F5-F10", "\x1bOP\x1bOS\x1b[15~\x1b[21~", {KeyEvent::Ext(0x3B), KeyEvent::Ext(0x3E), KeyEvent::Ext(0x3F), KeyEvent::Ext(0x44)}},
        Case{"Linux console F1-F5", "\x1b[[A\x1b[[E", {KeyEvent::Ext(0x3B), KeyEvent::Ext(0x3F)}},
        Case{"rxvt/screen F1", "\x1b[11~", {KeyEvent::Ext(0x3B)}},
        Case{"Shift-F1 and Shift-F10", "\x1b[1;2P\x1b[21;2~", {KeyEvent::Ext(0x54), KeyEvent::Ext(0x5D)}},
        Case{"Ctrl arrows and paging", "\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~",
             {KeyEvent::Ext(0x73), KeyEvent::Ext(0x74), KeyEvent::Ext(0x77), KeyEvent::Ext(0x75), KeyEvent::Ext(0x84), KeyEvent::Ext(0x76)}},
        Case{"Shift arrow is the arrow", "\x1b[1;2A", {KeyEvent::Ext(0x48)}},
        Case{"Shift-Tab of xterm and of the Linux console", "\x1b[Z\x1b\t", {KeyEvent::Ext(0x0F), KeyEvent::Ext(0x0F)}},
        Case{"Alt letters", "\x1b" "c\x1b" "a\x1bZ", {KeyEvent::Ext(0x2E), KeyEvent::Ext(0x1E), KeyEvent::Ext(0x2C)}},
        Case{"Esc O with nothing after is Alt-O", "\x1bO", {KeyEvent::Ext(0x18)}},
        Case{"Esc [ with nothing after is dropped", "\x1b[", {}},
        Case{"VT220 F13-F20 are Shift-F3..F10", "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[34~",
             {KeyEvent::Ext(0x56), KeyEvent::Ext(0x57), KeyEvent::Ext(0x58), KeyEvent::Ext(0x59), KeyEvent::Ext(0x5A), KeyEvent::Ext(0x5D)}},
        Case{"rxvt Ctrl paging, Home and End", "\x1b[5^\x1b[6^\x1b[7^\x1b[8^",
             {KeyEvent::Ext(0x84), KeyEvent::Ext(0x76), KeyEvent::Ext(0x77), KeyEvent::Ext(0x75)}},
        Case{"rxvt Ctrl arrows", "\x1bOd\x1bOc\x1bOa", {KeyEvent::Ext(0x73), KeyEvent::Ext(0x74), KeyEvent::Ext(0x8D)}},
        Case{"rxvt Shift keys", "\x1b[a\x1b[2$\x1b[23$\x1b[11^", {KeyEvent::Ext(0x48), KeyEvent::Ext(0x52), KeyEvent::Ext(0x87), KeyEvent::Ext(0x5E)}},
        Case{"Backspace as DEL and ^H, Tab, Enter", "\x7f\x08\t\r", {KeyEvent::Char(8), KeyEvent::Char(8), KeyEvent::Char(9), KeyEvent::Char(13)}},
        Case{"printable ASCII", "a Z~", {KeyEvent::Char('a'), KeyEvent::Char(' '), KeyEvent::Char('Z'), KeyEvent::Char('~')}},
        Case{"modifyOtherKeys Ctrl+Enter and Ctrl+Esc", "\x1b[27;5;13~\x1b[27;5;27~", {CtrlEnter(), CtrlEsc()}},
        Case{"modifyOtherKeys Shift-Tab and Ctrl+A", "\x1b[27;2;9~\x1b[27;5;97~", {KeyEvent::Ext(0x0F), KeyEvent::Char(1)}},
        Case{"CSI u Ctrl+Enter, Esc, Ctrl+Esc", "\x1b[13;5u\x1b[27u\x1b[27;5u", {CtrlEnter(), KeyEvent::Char(27), CtrlEsc()}},
        Case{"CSI u Alt+C and plain Enter", "\x1b[99;3u\x1b[13u", {KeyEvent::Ext(0x2E), KeyEvent::Char(13)}},
        Case{"UTF-8 with a code page 437 code", "\xc3\xa9\xe2\x96\x91", {KeyEvent::Char(0x82), KeyEvent::Char(0xB0)}},
        Case{"glyphs of control codes typed are dropped", "\xe2\x86\x90\xe2\x99\xaa\xe2\x97\x8b\xc2\xa7\xe2\x80\xa2\xe2\x8c\x82" "x",
             {KeyEvent::Char('x')}},
        Case{"UTF-8 without one is dropped", "\xe2\x82\xac" "x", {KeyEvent::Char('x')}},
        Case{"invalid UTF-8 is dropped", "\xff\x80" "y", {KeyEvent::Char('y')}},
        Case{"unknown CSI dropped whole", "\x1b[99;99X" "a", {KeyEvent::Char('a')}},
        Case{"replies and mouse reports dropped", "\x1b[?1;2c\x1b[<0;3;4M\x1b[?2026;2$y" "b", {KeyEvent::Char('b')}},
        Case{"focus report dropped", "\x1b[I\x1b[O" "c", {KeyEvent::Char('c')}},
        Case{"cursor report is not F3", "\x1b[12;40R" "d", {KeyEvent::Char('d')}},
        Case{"line feed is Ctrl+Enter", "\n", {CtrlEnter()}},
        Case{"Esc Esc then arrow", "\x1b\x1b[A", {KeyEvent::Char(27), KeyEvent::Ext(0x48)}},
        Case{"a lone Esc at the end", "x\x1b", {KeyEvent::Char('x'), KeyEvent::Char(27)}},
        Case{"application keypad", "\x1bOX\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo\x1bOp\x1bOy\x1bOM",
             {KeyEvent::Char('='), KeyEvent::Char('*'), KeyEvent::Char('+'), KeyEvent::Char(','), KeyEvent::Char('-'),
              KeyEvent::Char('.'), KeyEvent::Char('/'), KeyEvent::Char('0'), KeyEvent::Char('9'), KeyEvent::Char(13)}},
        Case{"Alt with the digit row", "\x1b" "1\x1b" "9\x1b" "0\x1b-\x1b=",
             {KeyEvent::Ext(0x78), KeyEvent::Ext(0x80), KeyEvent::Ext(0x81), KeyEvent::Ext(0x82), KeyEvent::Ext(0x83)}},
        Case{"CSI u Tab, Backspace and Enter with modifiers", "\x1b[9;5u\x1b[9;3u\x1b[127;5u\x1b[127;3u\x1b[13;3u",
             {KeyEvent::Ext(0x94), KeyEvent::Ext(0xA5), KeyEvent::Char(127), KeyEvent::Ext(0x0E), KeyEvent::Ext(0x1C)}},
        Case{"CSI u keypad digits", "\x1b[57399u\x1b[57408u", {KeyEvent::Char('0'), KeyEvent::Char('9')}},
        Case{"overlong parameter dropped, not wrapped round to PgUp", "\x1b[4294967301~" "e", {KeyEvent::Char('e')}}),
    [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// The PC's scan codes follow the rows of its keyboard.
TEST(KeyDecoder, AltWithEveryLetterInEveryForm) {
  struct Row {
    std::string_view letters;
    std::uint8_t first_scan;
  };
  for (Row row : {Row{"QWERTYUIOP", 0x10}, Row{"ASDFGHJKL", 0x1E}, Row{"ZXCVBNM", 0x2C}}) {
    for (std::size_t i = 0; i < row.letters.size(); ++i) {
      char upper = row.letters[i], lower = static_cast<char>(upper - 'A' + 'a');
      std::vector<KeyEvent> want(4, KeyEvent::Ext(static_cast<std::uint8_t>(row.first_scan + i)));
      std::string bytes = std::string("\x1b") + lower + "\x1b[" + std::to_string(lower) + ";3u\x1b[27;3;" + std::to_string(lower) + "~";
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
  for (const Split& s : std::vector<Split>{{"\x1b", "[A", KeyEvent::Ext(0x48)},
                                           {"\x1b[1;", "5D", KeyEvent::Ext(0x73)},
                                           {"\x1b[27;5;1", "3~", CtrlEnter()},
                                           {"\x1bO", "P", KeyEvent::Ext(0x3B)},
                                           {"\xe2\x96", "\x91", KeyEvent::Char(0xB0)},
                                           {"\x1b", "c", KeyEvent::Ext(0x2E)}}) {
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
  // One tick short of the timeout: 1000 + 25 = 1025, and at exactly that time the Esc must come
  // out.
  EXPECT_FALSE(decoder.Next(1024));
  // ASSERT ends the test here, since reading an empty optional on the next line would be
  // undefined.
  ASSERT_TRUE(decoder.Deadline());
  EXPECT_EQ(*decoder.Deadline(), 1025u);
  std::optional<KeyEvent> key = decoder.Next(1025);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ch, 27);
  // With the Esc taken nothing is held back, so there is no time left to wait for.
  EXPECT_FALSE(decoder.Deadline());
}

TEST(KeyDecoder, BytesAfterTheTimeoutStartANewKey) {
  KeyDecoder decoder(25);
  decoder.Feed("\x1b", 0);
  decoder.Feed("[A", 30);  // too late to belong to the Esc
  EXPECT_EQ(Describe(DecodeAll(decoder, {}, 1000)), Describe({KeyEvent::Char(27), KeyEvent::Char('['), KeyEvent::Char('A')}));
}

TEST(KeyDecoder, CutOffSequenceIsDroppedAfterTheTimeout) {
  KeyDecoder decoder(25);
  decoder.Feed("\x1b[1;5", 0);
  EXPECT_FALSE(decoder.Next(10));
  // The timeout has passed, yet no key may appear: unlike a lone Esc, a sequence cut off in its
  // parameters has no meaning as a key.
  EXPECT_FALSE(decoder.Next(100));
  // A letter could end a CSI sequence, so if the old bytes were still held, the q would be
  // swallowed as their last byte.
  decoder.Feed("q", 200);
  EXPECT_EQ(Describe(DecodeAll(decoder, {}, 1000)), Describe({KeyEvent::Char('q')}));
}

TEST(KeyDecoder, AddedSequenceWinsAndCanBeSplit) {
  KeyDecoder decoder(25);
  decoder.AddSequence("\x1b[200z", KeyEvent::Ext(0x44));
  decoder.Feed("\x1b[20", 0);
  decoder.Feed("0z", 5);
  EXPECT_EQ(Describe(DecodeAll(decoder, {}, 1000)), Describe({KeyEvent::Ext(0x44)}));
}

}  // namespace
}  // namespace platform

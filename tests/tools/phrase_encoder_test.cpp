#include "tools/docimage/phrase_encoder.h"

#include <random>

#include <gtest/gtest.h>

#include "image/phrase_table.h"

namespace docimage {
namespace {

ByteString Bytes(const std::string& s) { return ByteString(s.begin(), s.end()); }

std::string Expand(const ByteString& stored) {
  std::string out;
  for (std::uint8_t b : stored) {
    if (image::IsPhraseCode(b)) out += image::PhraseFor(b).Text();
    else out += static_cast<char>(b);
  }
  return out;
}

// The fewest bytes over every way of cutting the text into phrases and single
// bytes, tried one by one.
std::size_t FewestBytes(const std::string& text, std::size_t at = 0) {
  if (at == text.size()) return 0;
  std::size_t best = 1 + FewestBytes(text, at + 1);
  for (const image::PhraseEntry& e : image::PhraseTable)
    if (text.compare(at, e.length, e.Text()) == 0) best = std::min(best, 1 + FewestBytes(text, at + e.length));
  return best;
}

TEST(CompressOptimal, BeatsLongestFirstWhereItLoses) {
  EXPECT_EQ(CompressOptimal(Bytes("re of")), (ByteString{0xD6, 0xC6}));  // "re" " of"
  EXPECT_EQ(CompressGreedy(Bytes("re of")), (ByteString{0xBF, 'o', 'f'}));  // "re " o f
}

TEST(CompressOptimal, FewestBytesAndExactTextOnRandomLines) {
  const std::string pieces[] = {"the", " ", "re", "of", "you", "ing", "e", "a", "th", "er", ".", "  ", "will",
                                "\t", "\x06", "s", "on", "to", "ld", "here", "x"};
  std::mt19937 random(42);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // At most six pieces of up to four characters keep a text within 24 characters, since
    // FewestBytes takes exponential time.
    int n = static_cast<int>(random() % 7);
    for (int i = 0; i < n; ++i) text += pieces[random() % std::size(pieces)];
    ByteString optimal = CompressOptimal(Bytes(text));
    EXPECT_EQ(Expand(optimal), text);
    EXPECT_EQ(optimal.size(), FewestBytes(text)) << text;
    EXPECT_LE(optimal.size(), CompressGreedy(Bytes(text)).size()) << text;
    EXPECT_EQ(Expand(CompressGreedy(Bytes(text))), text);
  }
}

TEST(EncodeCellLine, EscapesWhatTheDecoderWouldMisread) {
  struct Case {
    ByteString values;
    ByteString bytes;
  } cases[] = {
      {{0x09, 0x0A, 0x0D}, {0x1B, 0, 0, '1', 0, 0, '2', 0, 0, '3'}},
      {{0x1A, 0x1B, 0x00}, {0x1B, 0, 0, '4', 0, 0, '5', 0x00}},
      {{0x00, 0x00, 0x00}, {0x1B, 0, 0, '0', 0, 0, '0', 0x00}},
      {{0x00, 0x09, 0x41}, {0x1B, 0, 0, '0', 0, 0, '1', 0x41}},
      {{0x00, 0x41, 0x00}, {0x1B, 0x00, 0x41, 0x00}},
  };
  // A zero needs the long form 00 00 '0' only when the byte stored after it is 00h. Before 41h it
  // stands alone; before 09h, whose own escape starts with 00h, it does not.
  for (const Case& c : cases) EXPECT_EQ(EncodeCellLine(c.values, true), c.bytes);
}

}  // namespace
}  // namespace docimage

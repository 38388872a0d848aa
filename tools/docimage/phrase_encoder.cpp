#include "tools/docimage/phrase_encoder.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include "image/image.h"
#include "image/line_decoder.h"
#include "image/phrase_table.h"

namespace docimage {
namespace {

// Phrase codes by their first two characters (every phrase has at least
// two), in table order (longest first): a position's candidates are those
// under its two characters, seldom more than a few.
class PhrasesByFirstChars {
 public:
  PhrasesByFirstChars() {
    std::array<std::uint8_t, image::kPhraseCount> order{};
    for (std::size_t i = 0; i < image::kPhraseCount; ++i)
      order[i] = static_cast<std::uint8_t>(image::kFirstPhraseCode + i);
    std::stable_sort(order.begin(), order.end(), [](std::uint8_t a, std::uint8_t b) {
      return Key(image::PhraseFor(a).chars) < Key(image::PhraseFor(b).chars);
    });
    for (std::uint8_t code : order) ++first_[Key(image::PhraseFor(code).chars) + 1];
    for (std::size_t k = 1; k < first_.size(); ++k) first_[k] = static_cast<std::uint8_t>(first_[k] + first_[k - 1]);
    codes_ = order;
  }
  // The codes of the phrases starting with chars[0] and chars[1].
  std::span<const std::uint8_t> At(const std::uint8_t* chars) const {
    const std::size_t key = Key(chars);
    return {codes_.data() + first_[key], static_cast<std::size_t>(first_[key + 1] - first_[key])};
  }

 private:
  static std::size_t Key(const std::uint8_t* chars) { return std::size_t{chars[0]} << 8 | chars[1]; }
  std::array<std::uint8_t, 65536 + 1> first_{};  // where each pair's codes start in codes_
  std::array<std::uint8_t, image::kPhraseCount> codes_{};
};

// The codes of the phrases that start text[at], longest first.
std::span<const std::uint8_t> PhrasesAt(const ByteString& text, std::size_t at) {
  static const PhrasesByFirstChars table;
  if (at + 1 >= text.size()) return {};
  return table.At(text.data() + at);
}

// Whether the phrase, whose first two characters are known to match, ends
// inside the text and matches the rest.
bool PhraseMatches(const ByteString& text, std::size_t at, std::uint8_t code) {
  const image::PhraseEntry& e = image::PhraseFor(code);
  if (at + e.length > text.size()) return false;
  for (std::size_t k = 2; k < e.length; ++k)
    if (text[at + k] != e.chars[k]) return false;
  return true;
}

bool HoldsPhraseBytes(const ByteString& text) {
  for (std::uint8_t b : text)
    if (image::IsPhraseCode(b)) return true;
  return false;
}

std::string Hex(std::uint8_t b) {
  const char* digits = "0123456789ABCDEF";
  return {digits[b >> 4], digits[b & 15]};
}

}  // namespace

ByteString CompressOptimal(const ByteString& text) {
  const std::size_t n = text.size();
  // cost[i]: fewest bytes for text[i..]; choice[i]: the code used at i (0: the byte itself).
  std::vector<std::size_t> cost(n + 1, 0);
  std::vector<std::uint8_t> choice(n + 1, 0);
  for (std::size_t i = n; i-- > 0;) {
    std::size_t best = std::numeric_limits<std::size_t>::max();
    for (std::uint8_t code : PhrasesAt(text, i)) {
      if (!PhraseMatches(text, i, code)) continue;
      std::size_t c = 1 + cost[i + image::PhraseFor(code).length];
      if (c < best) {
        best = c;
        choice[i] = code;
      }
    }
    if (1 + cost[i + 1] < best) {
      best = 1 + cost[i + 1];
      choice[i] = 0;
    }
    cost[i] = best;
  }
  ByteString out;
  for (std::size_t i = 0; i < n;) {
    if (choice[i] == 0) {
      out.push_back(text[i++]);
    } else {
      out.push_back(choice[i]);
      i += image::PhraseFor(choice[i]).length;
    }
  }
  return out;
}

ByteString CompressGreedy(const ByteString& text) {
  ByteString out;
  for (std::size_t i = 0; i < text.size();) {
    std::uint8_t used = 0;
    for (std::uint8_t code : PhrasesAt(text, i))
      if (PhraseMatches(text, i, code)) {
        used = code;
        break;
      }
    if (used == 0) {
      out.push_back(text[i++]);
    } else {
      out.push_back(used);
      i += image::PhraseFor(used).length;
    }
  }
  return out;
}

std::size_t PlainTextLength(const ByteString& text) {
  std::size_t length = 0;
  for (std::uint8_t b : text) length += b == image::kTab ? 8 : 1;
  return length;
}

EncodedLine EncodeTextLine(const ByteString& text, bool compressed, bool force_literal, Charset charset) {
  if (charset == Charset::kUtf8) {
    if (const std::size_t cells = CellsOf(text, charset); cells > image::kMaxLineText)
      return {{}, "the line is " + std::to_string(cells) + " cells wide (at most 255)"};
    compressed = false;
  }
  std::size_t length = charset == Charset::kUtf8 ? 0 : PlainTextLength(text);
  if (length > image::kMaxLineText)
    return {{}, "the line's plain text has " + std::to_string(length) + " characters (at most 255)"};
  if (text.size() > 0 && (text[0] == image::kColourCellMarker || text[0] == image::kPlainCellMarker))
    return {{}, "a text line cannot begin with byte " + Hex(text[0]) + "h: it would start a cell line"};
  for (std::uint8_t b : text)
    if (b == image::kLineEnd) return {{}, "byte 0Dh ends a line and cannot stand inside one"};
  if (!compressed) {
    if (force_literal) return {{}, "@literal needs @compress on"};
    return {text, {}};
  }
  bool literal = force_literal || HoldsPhraseBytes(text) || (!text.empty() && text[0] == image::kLiteralMarker);
  if (!literal) return {CompressOptimal(text), {}};
  ByteString bytes;
  bytes.reserve(text.size() + 1);
  bytes.push_back(image::kLiteralMarker);
  bytes.insert(bytes.end(), text.begin(), text.end());
  return {bytes, {}};
}

ByteString EncodeCellLine(const ByteString& values, bool with_colours) {
  ByteString out{with_colours ? image::kColourCellMarker : image::kPlainCellMarker};
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::uint8_t v = values[i];
    std::uint8_t digit = image::CellEscapeDigit(v);
    // A lone 00h must not be followed by another 00h, or the pair reads as an escape.
    bool next_starts_with_nul =
        i + 1 < values.size() && (values[i + 1] == 0 || image::CellEscapeDigit(values[i + 1]) != 0);
    if (digit == 0 && v == 0 && next_starts_with_nul) digit = '0';
    if (digit != 0) {
      out.insert(out.end(), {0x00, 0x00, digit});
    } else {
      out.push_back(v);
    }
  }
  return out;
}

}  // namespace docimage

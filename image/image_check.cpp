#include "image/image_check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "image/line_decoder.h"
#include "image/phrase_table.h"

namespace image {
namespace {

std::string Num(std::size_t n) { return std::to_string(n); }

// The lines are checked in a run of encoded text: a classic image's text
// area, or one line of a long image with its CR.
struct Text {
  std::span<const std::uint8_t> bytes;
  bool compressed = false;
};

Text TextOf(const DocumentImage& image) { return {TextAreaBytes(image), image.header.Compressed != 0}; }

// The offset of the first CR at or after start (the text's size when there
// is none).
std::size_t LineEndFrom(const Text& text, std::size_t start) {
  const void* cr = std::memchr(text.bytes.data() + start, kLineEnd, text.bytes.size() - start);
  return cr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - text.bytes.data()) : text.bytes.size();
}

// Walks the runs of a cell line whose marker is at offset marker and whose CR
// is at lineEnd. Empty when the runs end exactly at the CR; the total of the
// counts goes to width.
std::string CheckRuns(const Text& text, std::size_t marker, std::size_t line_end, std::size_t& width) {
  LineDecoderState state;
  NoteLineStart(state, text.bytes[marker]);
  std::size_t p = marker + 1;
  width = 0;
  while (p < line_end) {
    CellRun run = ReadRun(text.bytes, state, p, 0);
    if (p > line_end) return "a run of its cell line reads past its CR";
    width += run.count;
  }
  return {};
}

// How many characters each byte of an ordinary line stands for: a Tab
// eight, a phrase code its phrase (where phrases are on), any other byte,
// an emphasis code too, one (the longer form of the text); and the least
// and the most that any byte stands for.
using ByteWidths = std::array<std::uint8_t, 256>;
struct LineWidths {
  ByteWidths plain{}, phrased{};
  std::size_t least = 1, most = 1;
};

LineWidths MakeLineWidths() {
  LineWidths widths;
  for (std::size_t b = 0; b < widths.plain.size(); ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    widths.plain[b] = byte == kTab ? 8 : 1;
    widths.phrased[b] = IsPhraseCode(byte) ? PhraseFor(byte).length : widths.plain[b];
  }
  for (const ByteWidths* table : {&widths.plain, &widths.phrased}) {
    widths.least = std::min<std::size_t>(widths.least, *std::min_element(table->begin(), table->end()));
    widths.most = std::max<std::size_t>(widths.most, *std::max_element(table->begin(), table->end()));
  }
  return widths;
}

constexpr const char* kNoLineEnd = "no CR inside the text area";
constexpr const char* kTooLong = "plain text longer than 255 characters";

// The offset of the first CR in the `words` eight-byte words from p, each
// looked at in one go; the text's size when there is none in them, when
// they pass the end of the text or when the machine is not little-endian.
std::size_t LineEndInWords(const Text& text, std::size_t p, std::size_t words) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101, kLow = kOnes * 0x7F;
    for (std::size_t at = p; at < p + 8 * words && at + 8 <= text.bytes.size(); at += 8) {
      std::uint64_t x;
      std::memcpy(&x, text.bytes.data() + at, sizeof x);
      x ^= kOnes * kLineEnd;
      // The top bit of each byte that was a CR (and of no other).
      const std::uint64_t line_ends = ~(((x & kLow) + kLow) | x) & (kOnes << 7);
      if (line_ends != 0) return at + static_cast<std::size_t>(std::countr_zero(line_ends)) / 8;
    }
  }
  return text.bytes.size();
}

// The offset of the first CR at or after p (the text's size when there is
// none): most lines are short, and the first eight bytes are looked at
// without a call.
std::size_t OrdinaryLineEnd(const Text& text, std::size_t p) {
  const std::size_t near = LineEndInWords(text, p, 1);
  return near < text.bytes.size() ? near : LineEndFrom(text, p);
}

// Finds an ordinary line's CR and adds up its characters, unless the
// line has too few bytes to be too long, or too many to be short enough.
bool OrdinaryLineIsSound(const Text& text, const LineWidths& widths, std::size_t p, std::string& fault) {
  const ByteWidths* width = &widths.plain;
  if (text.compressed) {
    width = &widths.phrased;
    if (text.bytes[p] == kLiteralMarker) {
      width = &widths.plain;
      ++p;
    }
  }
  const std::size_t end = p < text.bytes.size() ? OrdinaryLineEnd(text, p) : text.bytes.size();
  if (end >= text.bytes.size()) return fault = kNoLineEnd, false;
  const std::size_t bytes = end - p;
  if (bytes * widths.most <= kMaxLineText) return true;
  std::size_t length = bytes * widths.least;
  if (length <= kMaxLineText) {
    length = 0;
    for (; p < end; ++p) length += (*width)[text.bytes[p]];
  }
  if (length > kMaxLineText) return fault = kTooLong, false;
  return true;
}

// The runs of a cell line whose marker is at marker, when they end at its CR.
bool CellLineIsSound(const Text& text, std::size_t marker, std::string& fault) {
  const std::size_t end = LineEndFrom(text, marker);
  if (end >= text.bytes.size()) return fault = kNoLineEnd, false;
  std::size_t width = 0;
  fault = CheckRuns(text, marker, end, width);
  if (fault.empty() && width > kMaxLineText) fault = kTooLong;
  return fault.empty();
}

bool IsCellMarker(std::uint8_t b) { return b == kColourCellMarker || b == kPlainCellMarker; }

// Most lines are ordinary and end within eight bytes, too few to be too
// long: those are told sound here at once; false leaves a line to
// LineIsSound.
bool ShortLineIsSound(const Text& text, const LineWidths& widths, std::size_t start) {
  if (start >= text.bytes.size()) return false;
  const std::uint8_t first = text.bytes[start];
  if (IsCellMarker(first) || (text.compressed && first == kLiteralMarker)) return false;
  const std::size_t end = LineEndInWords(text, start, 1);
  return end < text.bytes.size() && (end - start) * widths.most <= kMaxLineText;
}

// Is the line that starts at start sound? If not, its fault (without the
// line's number) goes to fault.
bool LineIsSound(const Text& text, const LineWidths& widths, std::size_t start, std::string& fault) {
  if (start >= text.bytes.size()) return fault = "starts at offset " + Num(start) + ", outside the text area", false;
  const std::uint8_t first = text.bytes[start];
  if (IsCellMarker(first)) return CellLineIsSound(text, start, fault);
  // The screen skips a literal marker before deciding on a cell line; the
  // text behind it is checked as an ordinary line as well.
  if (text.compressed && first == kLiteralMarker && start + 1 < text.bytes.size() &&
      IsCellMarker(text.bytes[start + 1]) && !CellLineIsSound(text, start + 1, fault))
    return false;
  return OrdinaryLineIsSound(text, widths, start, fault);
}

template <std::size_t N>
std::string CheckString(const ShortString<N>& field, const std::string& name) {
  if (field.length <= N) return {};
  return name + " has length " + Num(field.length) + " (at most " + Num(N) + ")";
}

std::string CheckCountsAndStrings(const ImageHeader& h) {
  if (h.BannerCount > kMaxBannerLines) return "banner count " + Num(h.BannerCount) + " (at most 3)";
  if (h.InfoCount > kMaxInfoLines) return "information line count " + Num(h.InfoCount) + " (at most 10)";
  if (h.SectionCount > kMaxSections) return "section count " + Num(h.SectionCount) + " (at most 56)";
  std::string fault = CheckString(h.Title, "the title");
  for (std::size_t i = 0; fault.empty() && i < h.BannerCount; ++i)
    fault = CheckString(h.BannerLines[i], "banner line " + Num(i + 1));
  for (std::size_t i = 0; fault.empty() && i < h.SectionCount; ++i)
    fault = CheckString(h.SectionTitles[i], "section title " + Num(i + 1));
  for (std::size_t i = 0; fault.empty() && i < h.InfoCount; ++i)
    fault = CheckString(h.InfoLines[i], "information line " + Num(i + 1));
  return fault;
}

std::string CheckSections(const ImageHeader& h, std::size_t line_count) {
  if (h.SectionStartCount != h.SectionCount)
    return "section start count " + Num(h.SectionStartCount) + " differs from section count " + Num(h.SectionCount);
  std::size_t previous = 1;
  for (std::size_t i = 0; i < h.SectionCount; ++i) {
    std::size_t s = h.SectionStarts[i].Value();
    if (s < 1 || s > line_count)
      return "section " + Num(i + 1) + " starts at line " + Num(s) + ", outside 1.." + Num(line_count);
    if (s < previous) return "section " + Num(i + 1) + " starts before section " + Num(i);
    previous = s;
  }
  return {};
}

}  // namespace

ImageFault FindImageFault(const DocumentImage& image) {
  const ImageHeader& h = image.header;
  std::size_t line_count = h.LineCount.Value();
  if (line_count < 1 || line_count > kMaxLines) return {"line count " + Num(line_count) + " is outside 1..16800"};
  std::string fault = CheckCountsAndStrings(h);
  if (fault.empty()) fault = CheckSections(h, line_count);
  if (!fault.empty()) return {fault};
  // Lines may share their bytes: a bit for each offset where a sound line starts.
  std::array<std::uint64_t, (kTextAreaSize + 63) / 64> sound_starts{};
  const LineWidths widths = MakeLineWidths();
  const Text text = TextOf(image);
  for (std::size_t line = 1; line <= line_count; ++line) {
    const std::size_t start = LineStart(image, static_cast<std::uint16_t>(line));
    if (start < kTextAreaSize) {
      const std::uint64_t bit = std::uint64_t{1} << (start % 64);
      if ((sound_starts[start / 64] & bit) != 0) continue;
      sound_starts[start / 64] |= bit;  // the check stops at the first fault
    }
    if (!ShortLineIsSound(text, widths, start) && !LineIsSound(text, widths, start, fault))
      return {"line " + Num(line) + ": " + fault, line};
  }
  return {};
}

std::string CheckImage(const DocumentImage& image) { return FindImageFault(image).message; }

std::string CheckLine(std::span<const std::uint8_t> line, bool compressed) {
  static const LineWidths widths = MakeLineWidths();
  const Text text{line, compressed};
  std::string fault;
  if (LineEndFrom(text, 0) + 1 != line.size()) fault = "a CR inside the line";
  else LineIsSound(text, widths, 0, fault);
  return fault;
}

}  // namespace image

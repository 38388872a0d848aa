#include "image/line_decoder.h"

#include "image/phrase_table.h"

namespace image {
namespace {

// The value of an escaped cell byte 00h 00h d.
std::uint8_t EscapedValue(std::uint8_t d) {
  // The digits are ASCII characters: 00h 00h 33h stands for 0Dh, a value that would read as the
  // line's end where a run starts. Other bytes give 00h.
  switch (d) {
    case '1': return 0x09;
    case '2': return 0x0A;
    case '3': return 0x0D;
    case '4': return 0x1A;
    case '5': return 0x1B;
    default: return 0x00;
  }
}

// The byte at an offset of a run of text; past its end it reads as CR, so a
// reader that stops at CR never runs outside it.
std::uint8_t ByteAt(std::span<const std::uint8_t> text, std::size_t offset) {
  return offset < text.size() ? text[offset] : kLineEnd;
}

// One value of a run: a byte, or 00h 00h d standing for one byte.
std::uint8_t ReadValue(std::span<const std::uint8_t> text, std::size_t& position, std::uint8_t& consumed) {
  std::uint8_t b = ByteAt(text, position);
  // A single 00h is the value zero; two in a row start an escape. The third byte may lie past the
  // end, so position can pass text.size(), which ByteAt allows for.
  if (b == 0x00 && position + 1 < text.size() && text[position + 1] == 0x00) {
    std::uint8_t value = EscapedValue(ByteAt(text, position + 2));
    position += 3;
    consumed = static_cast<std::uint8_t>(consumed + 3);
    return value;
  }
  position += 1;
  consumed = static_cast<std::uint8_t>(consumed + 1);
  return b;
}

void AppendCapped(std::string& text, std::string_view more) {
  // The subtraction would wrap if text were over the cap, so whatever adds to text must keep it at
  // or below kMaxLineText.
  std::size_t room = kMaxLineText - text.size();
  text.append(more.substr(0, room));
}

void AppendCapped(std::string& text, std::size_t count, char ch) {
  std::size_t room = kMaxLineText - text.size();
  text.append(count < room ? count : room, ch);
}

void CellLineText(std::string& text, std::span<const std::uint8_t> area, const LineDecoderState& state, std::size_t p) {
  ++p;  // the marker
  // Every run of a line that does not stop at CR consumes at least two bytes,
  // and past the area every byte reads as CR, so this loop ends.
  while (ByteAt(area, p) != kLineEnd) {
    // CR is looked for at a run's first byte; inside a run it is an ordinary value. The colour is
    // dropped here, so 0x07 has no effect on the text.
    CellRun run = ReadRun(area, state, p, 0x07);
    char shown = run.character < 0x20 ? ' ' : static_cast<char>(run.character);
    AppendCapped(text, run.count, shown);
  }
}

void OrdinaryLineText(std::string& text, std::span<const std::uint8_t> area, std::size_t p, bool compressed, bool keep_markers) {
  bool phrases = compressed;
  // The marker is skipped in compressed text alone; elsewhere 01h stays in the line as a
  // character.
  if (phrases && ByteAt(area, p) == kLiteralMarker) {
    phrases = false;
    ++p;
  }
  for (std::uint8_t b = ByteAt(area, p); b != kLineEnd && text.size() < kMaxLineText; b = ByteAt(area, ++p)) {
    if (b == kTab) {
      AppendCapped(text, 8, ' ');
    } else if (phrases && IsPhraseCode(b)) {
      AppendCapped(text, PhraseFor(b).Text());
    } else if (IsEmphasisCode(b)) {
      if (keep_markers) text += static_cast<char>(b);
    } else {
      text += static_cast<char>(b);
    }
  }
}

}  // namespace

void ResetLineDecoder(LineDecoderState& state) { state = LineDecoderState{}; }

bool NoteLineStart(LineDecoderState& state, std::uint8_t first_byte) {
  state.LineBeganWithEsc = first_byte == kColourCellMarker;
  state.LineBeganWithNul = first_byte == kPlainCellMarker;
  state.LastLineWasCellLine = state.LineBeganWithEsc || state.LineBeganWithNul;
  return state.LastLineWasCellLine;
}

std::string GetLineText(const DocumentImage& image, LineDecoderState& state, std::uint16_t line,
                        bool keep_markers) {
  if (line == 0 || line > image.header.LineCount.Value() || line > kMaxLines) return {};
  return DecodeLine(TextAreaBytes(image), LineStart(image, line), image.header.Compressed != 0, state, keep_markers);
}

std::string DecodeLine(std::span<const std::uint8_t> text, std::size_t start, bool compressed,
                       LineDecoderState& state, bool keep_markers) {
  std::string out;
  DecodeLineInto(out, text, start, compressed, state, keep_markers);
  return out;
}

bool DecodeLineInto(std::string& out, std::span<const std::uint8_t> text, std::size_t start, bool compressed,
                    LineDecoderState& state, bool keep_markers) {
  out.clear();
  const bool cell_line = NoteLineStart(state, ByteAt(text, start));
  if (cell_line) CellLineText(out, text, state, start);
  else OrdinaryLineText(out, text, start, compressed, keep_markers);
  return cell_line;
}

CellRun ReadRun(const DocumentImage& image, const LineDecoderState& state, std::size_t& position,
                std::uint8_t normal_attr) {
  return ReadRun(TextAreaBytes(image), state, position, normal_attr);
}

CellRun ReadRun(std::span<const std::uint8_t> text, const LineDecoderState& state, std::size_t& position,
                std::uint8_t normal_attr) {
  CellRun run;
  if (ByteAt(text, position) == kLineEnd) return run;
  // After a 1Bh marker, 1Fh 41h 03h is three of 'A' in colour 1Fh, consumed 3. After a 00h marker,
  // 41h 03h gives the same text in normal_attr, consumed 2.
  run.colour = state.LineBeganWithEsc ? ReadValue(text, position, run.consumed) : normal_attr;
  run.character = ReadValue(text, position, run.consumed);
  run.count = ReadValue(text, position, run.consumed);
  return run;
}

void AppendCellCharacter(std::string& out, std::uint8_t c, const TextTables& tables) {
  AppendUtf8(out, c < 0x20 ? U' ' : c < 0x80 ? c : tables.cp437 ? tables.cp437(c) : U'\uFFFD');
}

bool DecodeUtf8LineInto(std::string& out, std::span<const std::uint8_t> line, const TextTables& tables,
                        LineDecoderState& state, bool keep_markers) {
  out.clear();
  const bool cell_line = NoteLineStart(state, ByteAt(line, 0));
  if (cell_line) {
    std::size_t shown = 0;  // characters, at most 255 as in a code page 437 line
    for (std::size_t p = 1; ByteAt(line, p) != kLineEnd && shown < kMaxLineText;) {
      const CellRun run = ReadRun(line, state, p, 0x07);
      for (std::size_t i = 0; i < run.count && shown < kMaxLineText; ++i, ++shown)
        AppendCellCharacter(out, run.character, tables);
    }
    return true;
  }
  for (std::size_t p = 0; p < line.size();) {
    const std::uint8_t b = line[p];
    std::size_t size = 1;
    std::string_view piece;
    if (b == kTab) piece = "        ";
    else if (IsEmphasisCode(b) && !keep_markers) piece = {};
    else if (size = Utf8CharacterSize(line, p); size == 0) size = 1, piece = kReplacementUtf8;
    else piece = {reinterpret_cast<const char*>(line.data() + p), size};
    if (out.size() + piece.size() > kMaxUtf8LineText) break;
    out += piece;
    p += size;
  }
  return false;
}

std::uint16_t ProgramMarkerLength(std::string_view text) {
  if (text.size() < 2 || text[0] != '[' || text[1] != 'X') return 0;
  // The search starts at index 3, so "[X1]" gives 4, while "[X]" has no match and gives its length
  // + 1, also 4.
  std::size_t close = text.find(']', 3);
  if (close == std::string_view::npos) return static_cast<std::uint16_t>(text.size() + 1);
  return static_cast<std::uint16_t>(close + 1);
}

}  // namespace image

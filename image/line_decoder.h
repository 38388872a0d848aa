// Reading lines of a document image: the plain text of a line and the runs of
// a cell line. Standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "image/image.h"
#include "image/utf8_text.h"

namespace image {

// Line markers (first byte of a line).
inline constexpr std::uint8_t kColourCellMarker = 0x1B;
inline constexpr std::uint8_t kPlainCellMarker = 0x00;
inline constexpr std::uint8_t kLiteralMarker = 0x01;

// Emphasis codes and page-break characters of ordinary lines.
inline constexpr std::uint8_t kTab = 0x09;
inline constexpr std::uint8_t kUnderlineOn = 0x03;
inline constexpr std::uint8_t kUnderlineOff = 0x04;
inline constexpr std::uint8_t kBoldOn = 0x06;
inline constexpr std::uint8_t kBoldOff = 0x05;
inline constexpr std::uint8_t kItalicOn = 0x10;
inline constexpr std::uint8_t kItalicOff = 0x11;
inline constexpr std::uint8_t kFormFeed = 0x0C;
inline constexpr std::uint8_t kSoftPageBreak = 0x7E;

inline bool IsEmphasisCode(std::uint8_t b) {
  return b == kUnderlineOn || b == kUnderlineOff || b == kBoldOn || b == kBoldOff || b == kItalicOn ||
         b == kItalicOff;
}
// The digit d of the escape 00h 00h d that stands for a cell value the
// line's bytes cannot hold as itself; 0 for any other value.
inline std::uint8_t CellEscapeDigit(std::uint8_t value) {
  switch (value) {
    case 0x09: return '1';
    case 0x0A: return '2';
    case 0x0D: return '3';
    case 0x1A: return '4';
    case 0x1B: return '5';
    default: return 0;
  }
}

inline bool IsEmphasisOn(std::uint8_t b) { return b == kUnderlineOn || b == kBoldOn || b == kItalicOn; }

// What the line decoded last was (set by GetLineText and by the screen's line
// drawing through NoteLineStart).
struct LineDecoderState {
  bool LastLineWasCellLine = false;
  bool LineBeganWithEsc = false;
  bool LineBeganWithNul = false;
};

// A line's plain text, and whether the line is a cell line (its text then
// the characters of its runs).
struct LineText {
  std::string text;
  bool cell_line = false;
};

// One run of a cell line.
struct CellRun {
  std::uint8_t colour = 0;
  std::uint8_t character = 0;
  std::uint8_t count = 0;
  std::uint8_t consumed = 0;  // bytes of the text area read
};

void ResetLineDecoder(LineDecoderState& state);

// Records the facts behind LastLineWasCellLine from a line's first byte;
// true when the line is a cell line.
bool NoteLineStart(LineDecoderState& state, std::uint8_t first_byte);

// The plain text of a line (code page 437 bytes, at most 255). Line 0 and
// lines above LineCount give an empty text and leave the state unchanged.
std::string GetLineText(const DocumentImage& image, LineDecoderState& state, std::uint16_t line,
                        bool keep_markers);

// Reads the run of a cell line that starts at position (an offset of the text
// area) and advances position past it. Lines that began with NUL take
// normalAttr as their colour. At a CR nothing is read (consumed 0).
CellRun ReadRun(const DocumentImage& image, const LineDecoderState& state, std::size_t& position,
                std::uint8_t normal_attr);

// The same over any run of encoded text (a text area, or one line of a long
// image): start and position are offsets in text, and past its end every
// byte reads as CR.
std::string DecodeLine(std::span<const std::uint8_t> text, std::size_t start, bool compressed,
                       LineDecoderState& state, bool keep_markers);
// The same into `out` (emptied first), so that a caller decoding many lines
// reuses one buffer; true when the line is a cell line.
bool DecodeLineInto(std::string& out, std::span<const std::uint8_t> text, std::size_t start, bool compressed,
                    LineDecoderState& state, bool keep_markers);
CellRun ReadRun(std::span<const std::uint8_t> text, const LineDecoderState& state, std::size_t& position,
                std::uint8_t normal_attr);

// The plain text of one line of a UTF-8 image (its bytes without the CR)
// into `out`, in UTF-8: as DecodeLineInto gives it (a Tab as 8 blanks,
// emphasis codes only with keep_markers, "~" and the other codes as they
// are), with each byte that breaks the image's UTF-8 rules as U+FFFD and a
// cell line's code page 437 characters as their Unicode ones (by
// tables.cp437). It is never cut inside a character; a sound line (at most
// 255 cells) is never cut at all. True when the line is a cell line.
bool DecodeUtf8LineInto(std::string& out, std::span<const std::uint8_t> line, const TextTables& tables,
                        LineDecoderState& state, bool keep_markers);
// The most bytes DecodeUtf8LineInto gives for a damaged line.
inline constexpr std::size_t kMaxUtf8LineText = 3 * 8192;
// The UTF-8 of a cell line's character c (below 20h a blank, as in
// DecodeLineInto).
void AppendCellCharacter(std::string& out, std::uint8_t c, const TextTables& tables);

// 0 unless text begins with "[X"; otherwise the position (from 1) of the
// first "]" from the fourth character on, or the text's length + 1.
std::uint16_t ProgramMarkerLength(std::string_view text);

}  // namespace image

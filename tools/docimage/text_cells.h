// How docimage counts the cells of a line's author bytes: in code page 437
// a byte is a character, in UTF-8 (the text of a UTF-8 long image) the
// width table's clusters are, as the viewer lays the line out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/utf8_text.h"

namespace docimage {

using ByteString = std::vector<std::uint8_t>;

enum class Charset : std::uint8_t { kCp437, kUtf8 };

// A mark in a line's bytes: where a link begins or ends or an anchor
// stands, numbering an entry its maker keeps. It is a CR (which no line
// holds) and four bytes of the number; it is one piece of no cells, never
// broken, and is taken out before the line is stored.
inline constexpr std::uint8_t kMark = 0x0D;
inline constexpr std::size_t kMarkSize = 5;
void AppendMark(ByteString& out, std::size_t number);
// The number of the mark at bytes[at] (which is kMark).
std::size_t MarkNumber(const ByteString& bytes, std::size_t at);
// The bytes without their marks.
ByteString WithoutMarks(const ByteString& bytes);

// The width table's clusters and code page 437's characters, for the image code.
const image::TextTables& Utf8Tables();

// The piece of author bytes at i: one byte in code page 437 and for a code
// (below 20h) or "~", a mark whole, otherwise a cluster. A Tab takes 8 cells, an emphasis
// code none, anything else its cells (a code or "~" one).
struct Piece {
  std::size_t size = 1;
  std::size_t cells = 1;
};
Piece PieceAt(const ByteString& bytes, std::size_t i, Charset charset);
// The cells of author bytes, piece by piece.
std::size_t CellsOf(const ByteString& bytes, Charset charset);
std::size_t CellsOf(std::string_view bytes, Charset charset);

// True when a character has to be kept in UTF-8: it is no control and code
// page 437 has no code for it, or (with codes_count, for Markdown and plain
// text, which give a character whose code acts in a line a stand-in) its
// code acts as a code in a line. A source writes such a glyph as an escape.
bool NeedsUtf8(char32_t character, bool codes_count = true);
// The first such character of UTF-8 text and where it is (line and column
// from 1); none when code page 437 holds the whole text.
struct FirstCharacter {
  char32_t character = 0;
  std::size_t line = 0, column = 0;
};
std::optional<FirstCharacter> FirstOutsideCp437(std::string_view text, bool codes_count = true);
// The note of a document built as UTF-8 because of that character.
std::string Utf8Note(const FirstCharacter& first);

// UTF-8 author bytes in code page 437 (codes kept as they are), when it has
// a code for every character; none otherwise.
std::optional<ByteString> Cp437Of(const ByteString& utf8);
// The bytes with each "~" (a page break in a line) as U+223C, which shows.
ByteString WithTildeOperators(const ByteString& bytes);

}  // namespace docimage

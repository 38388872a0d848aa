// UTF-8 text in a long image of character set 1: the byte rules its lines
// keep, and what the image code needs of the caller's character tables.
// Standard library only: the image code keeps no table of widths or of
// code page 437 of its own; the viewer and docimage hand theirs in.
//
// The rules (docs/long-image.md): bytes below 20h are the line's codes
// (Tab, emphasis, form feed, markers) and 20h..7Eh are ASCII; every other
// byte is part of one character in its shortest form, none a surrogate,
// above U+10FFFF, a C1 control (U+0080..U+009F) or U+007F.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace image {

// The bytes and cells of one cluster (a character and the joining marks
// after it) at the start of UTF-8 text.
struct ClusterCells {
  std::size_t size = 1;  // bytes, at least 1
  int width = 1;  // cells: 0, 1 or 2
};

// The caller's tables, for the lines of a UTF-8 image. Either may be null:
// without `cluster` each character is a cluster of one cell, without
// `cp437` a cell line's characters from 80h on read as U+FFFD (the image
// code alone, as its tests and fuzz targets use it).
struct TextTables {
  // The cluster at the start of text (text not empty; it may hold bad bytes,
  // which the caller's table takes one by one).
  ClusterCells (*cluster)(std::string_view text) = nullptr;
  // The character a code page 437 byte stands for (a cell line's runs).
  char32_t (*cp437)(std::uint8_t byte) = nullptr;
};

// The size (1..4) of the sound character starting at bytes[at] (at <
// bytes.size()), by the rules above; 0 when the byte there starts none.
// A code (below 20h) and ASCII are characters of one byte.
std::size_t Utf8CharacterSize(std::span<const std::uint8_t> bytes, std::size_t at);
// The offset of the first byte that breaks the rules, or bytes.size().
std::size_t FirstBadUtf8(std::span<const std::uint8_t> bytes);
inline bool IsSoundUtf8(std::span<const std::uint8_t> bytes) { return FirstBadUtf8(bytes) == bytes.size(); }
// The code point of the sound character of `size` bytes at bytes[at].
char32_t Utf8CharacterAt(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size);
void AppendUtf8(std::string& out, char32_t character);
// The longest start of text of at most `room` bytes that does not end
// inside a character (text is UTF-8; a bad byte counts as a character).
std::string_view CutUtf8(std::string_view text, std::size_t room);

// The UTF-8 a bad byte of a damaged line reads as: U+FFFD.
inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// The cluster at the start of text (not empty) by the tables, or one
// character of one cell without them.
ClusterCells ClusterAt(const TextTables& tables, std::string_view text);
// The cells UTF-8 text (without codes) takes, cluster by cluster.
std::size_t TextCells(const TextTables& tables, std::string_view text);

// The piece of an ordinary UTF-8 line (its stored bytes) at `at`, as the
// line layout counts it: a code (below 20h) or "~" alone, a Tab taking 8
// cells, an emphasis code and "~" none, any other code one; otherwise the
// cluster there, which ends before the next code at the latest.
ClusterCells Utf8LinePiece(std::span<const std::uint8_t> line, std::size_t at, const TextTables& tables);
// The cells of a whole ordinary UTF-8 line, piece by piece.
std::size_t Utf8LineCells(std::span<const std::uint8_t> line, const TextTables& tables);

}  // namespace image

// Characters and escapes of document sources: UTF-8 text to code page 437
// bytes and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/docimage/line_filler.h"
#include "tools/docimage/transliteration.h"

namespace docimage {

enum class EscapeContext {
  TextLine,  // ordinary document lines: glyphs of meaning-carrying codes refused
  String,    // header strings
  CellChar,  // the character of a cell run
};

// A link's start (\l[TARGET]) or end (\L), or an anchor (\a[NAME]), as a
// text line writes it; the line's bytes hold a mark numbering it.
enum class MarkKind : std::uint8_t { kLinkStart, kLinkEnd, kAnchor };
struct SourceMark {
  MarkKind kind = MarkKind::kLinkStart;
  std::string text;  // the target or the anchor's name, UTF-8 as written
  std::size_t line = 0, column = 0;
};

// How characters without a code page 437 code are met while reading text,
// and what the text held.
struct TextReading {
  StandInTally* standIns = nullptr;  // null: such a character is an error
  std::size_t line = 0;              // source line of the text, for the tally
  std::size_t columnBase = 0;        // characters in front of the text on its line
  bool visibleTilde = false;         // set when the text used \~
  std::size_t errorColumn = 0;       // column of the character a failure names
  // The text of a UTF-8 image: characters are kept as their UTF-8, and an
  // escape \xHH from 7Fh on gives the character code page 437 has there.
  bool utf8 = false;
  std::vector<SourceMark>* marks = nullptr;  // text lines: links and anchors go here
};

// Reads one character or escape from text at pos (advancing pos) into byte;
// a character without a code page 437 code is an error. False with a message
// when it is not valid.
bool ReadSourceChar(std::string_view text, std::size_t& pos, EscapeContext context, std::uint8_t& byte,
                    std::string& error);
// A whole string of characters and escapes.
bool UnescapeSource(std::string_view text, EscapeContext context, ByteString& out, std::string& error,
                    TextReading* reading = nullptr);

inline constexpr const char* kNotUtf8 =
    "the text is not valid UTF-8 (for a Latin-1 or code page 437 file give --encoding latin1 or --encoding cp437)";

// Decodes one UTF-8 code point at pos (advancing pos); false on a
// malformed sequence.
bool ReadUtf8(std::string_view text, std::size_t& pos, char32_t& cp);
// Bytes that act as codes in a text line, so their glyphs cannot be written.
bool IsMeaningCode(std::uint8_t b);
// "U+2019".
std::string CodePointName(char32_t cp);

// The column (from 1) of the character at byte offset pos of a UTF-8 text.
std::size_t ColumnAt(std::string_view text, std::size_t pos);

// Bytes written back as source characters, so that UnescapeSource gives the
// same bytes. A text line starting with "@" gets "\@"; a last blank is "\s".
// With utf8 the bytes are the UTF-8 of a UTF-8 image (but a cell's
// character, which is code page 437 in either). Given marks, each mark in
// bytes is written as the text marks[number].
std::string EscapeBytes(const ByteString& bytes, EscapeContext context, bool utf8 = false,
                        const std::vector<std::string>* marks = nullptr);
// The written form of a link's start, its end and an anchor.
std::string LinkStartText(std::string_view target);
inline constexpr const char* kLinkEndText = "\\L";
std::string AnchorText(std::string_view name);

std::string HexByte(std::uint8_t b);

}  // namespace docimage

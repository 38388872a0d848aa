// Characters and escapes of document sources: UTF-8 text to code page 437
// bytes and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace docimage {

using ByteString = std::vector<std::uint8_t>;

enum class EscapeContext {
  TextLine,  // ordinary document lines: glyphs of meaning-carrying codes refused
  String,    // header strings
  CellChar,  // the character of a cell run
};

// Reads one character or escape from text at pos (advancing pos) into byte.
// False with a message when it is not valid.
bool ReadSourceChar(std::string_view text, std::size_t& pos, EscapeContext context, std::uint8_t& byte,
                    std::string& error);
// A whole string of characters and escapes.
bool UnescapeSource(std::string_view text, EscapeContext context, ByteString& out, std::string& error);

// Bytes written back as source characters, so that UnescapeSource gives the
// same bytes. A text line starting with "@" gets "\@"; a last blank is "\s".
std::string EscapeBytes(const ByteString& bytes, EscapeContext context);

std::string HexByte(std::uint8_t b);

}  // namespace docimage

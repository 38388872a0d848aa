#include "tools/docimage/text_cells.h"

#include <algorithm>
#include <string>

#include "platform/cp437.h"
#include "platform/unicode.h"
#include "tools/docimage/source_escapes.h"

namespace docimage {
namespace {

image::ClusterCells Cluster(std::string_view text) {
  const platform::unicode::Cluster c = platform::unicode::NextCluster(text);
  return {c.size, c.width};
}

}  // namespace

const image::TextTables& Utf8Tables() {
  static const image::TextTables tables{Cluster, platform::Cp437ToUnicode};
  return tables;
}

void AppendMark(ByteString& out, std::size_t number) {
  out.push_back(kMark);
  for (int shift = 18; shift >= 0; shift -= 6)
    out.push_back(static_cast<std::uint8_t>(0x80 + ((number >> shift) & 0x3F)));
}

std::size_t MarkNumber(const ByteString& bytes, std::size_t at) {
  std::size_t number = 0;
  for (std::size_t i = 1; i < kMarkSize && at + i < bytes.size(); ++i) number = number << 6 | (bytes[at + i] & 0x3F);
  return number;
}

ByteString WithoutMarks(const ByteString& bytes) {
  ByteString out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == kMark) at += kMarkSize - 1;
    else out.push_back(bytes[at]);
  }
  return out;
}

Piece PieceAt(const ByteString& bytes, std::size_t i, Charset charset) {
  const std::uint8_t b = bytes[i];
  if (b == kMark) return {std::min(kMarkSize, bytes.size() - i), 0};
  if (b == '~' || b < 0x80 || charset == Charset::kCp437) {
    const bool emphasis = b == 0x03 || b == 0x04 || b == 0x05 || b == 0x06 || b == 0x10 || b == 0x11;
    return {1, b == 0x09 ? 8u : emphasis ? 0u : 1u};
  }
  const image::ClusterCells c = image::Utf8LinePiece(bytes, i, Utf8Tables());
  return {c.size, static_cast<std::size_t>(c.width)};
}

std::size_t CellsOf(const ByteString& bytes, Charset charset) {
  std::size_t cells = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const Piece p = PieceAt(bytes, i, charset);
    cells += p.cells;
    i += p.size;
  }
  return cells;
}

std::size_t CellsOf(std::string_view bytes, Charset charset) {
  return CellsOf(ByteString(bytes.begin(), bytes.end()), charset);
}

bool NeedsUtf8(char32_t c, bool codes_count) {
  if (c < 0xA0) return false;  // ASCII, and the C1 controls, which no image holds
  const std::optional<std::uint8_t> code = platform::UnicodeToCp437(c);
  return !code || (codes_count && IsMeaningCode(*code));
}

std::optional<FirstCharacter> FirstOutsideCp437(std::string_view text, bool codes_count) {
  std::size_t line = 1, line_start = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      if (b == '\n') ++line, line_start = pos + 1;
      ++pos;
      continue;
    }
    const std::size_t at = pos;
    char32_t c = 0;
    if (!ReadUtf8(text, pos, c)) {
      ++pos;
      continue;
    }
    if (NeedsUtf8(c, codes_count)) return FirstCharacter{c, line, ColumnAt(text.substr(line_start), at - line_start)};
  }
  return std::nullopt;
}

std::string Utf8Note(const FirstCharacter& first) {
  return "it holds characters outside code page 437 (the first, " + CodePointName(first.character) + ", at " +
         std::to_string(first.line) + ":" + std::to_string(first.column) +
         "), so it is built as a UTF-8 long image (--cp437 writes them in code page 437)";
}

std::optional<ByteString> Cp437Of(const ByteString& utf8) {
  ByteString out;
  const std::string_view text(reinterpret_cast<const char*>(utf8.data()), utf8.size());
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = 0;
    if (!ReadUtf8(text, pos, c)) return std::nullopt;
    if (c < 0x80) {
      out.push_back(static_cast<std::uint8_t>(c));
      continue;
    }
    const std::optional<std::uint8_t> code = platform::UnicodeToCp437(c);
    if (!code || NeedsUtf8(c) || *code < 0x20) return std::nullopt;
    out.push_back(*code);
  }
  return out;
}

ByteString WithTildeOperators(const ByteString& bytes) {
  static constexpr std::uint8_t kTildeOperator[] = {0xE2, 0x88, 0xBC};
  ByteString out;
  for (std::uint8_t b : bytes) {
    if (b == '~') out.insert(out.end(), std::begin(kTildeOperator), std::end(kTildeOperator));
    else out.push_back(b);
  }
  return out;
}

}  // namespace docimage

#include "tools/docimage/text_import.h"

#include <algorithm>

#include "image/line_decoder.h"
#include "tools/docimage/cp437_text.h"

namespace docimage {
namespace {

constexpr std::uint8_t kTab = 0x09;
constexpr std::size_t kTabStop = 8;

// The bytes with each Tab turned into blanks up to the next stop, counted
// in cells.
ByteString ExpandTabs(const ByteString& bytes, Charset charset) {
  ByteString out;
  std::size_t cells = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const Piece piece = PieceAt(bytes, i, charset);
    if (bytes[i] != kTab) {
      out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                 bytes.begin() + static_cast<std::ptrdiff_t>(i + piece.size));
      cells += piece.cells;
    } else {
      do out.push_back(' ');
      while (++cells % kTabStop != 0);
    }
    i += piece.size;
  }
  return out;
}

// A line's pieces of at most the room the image gives a line.
std::vector<ByteString> Pieces(const ByteString& line, const CompileOptions& options, Charset charset) {
  const std::size_t cells = CellsOf(line, charset);
  const bool fill = options.wrap && (cells > image::kMaxLineText || (options.wrapAll && cells > options.width));
  if (fill) {
    std::size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ') ++indent;
    ByteString prefix(indent, ' ');
    return FillText(ByteString(line.begin() + static_cast<std::ptrdiff_t>(indent), line.end()), options.width, prefix,
                    {}, image::kMaxLineText, charset);
  }
  std::vector<ByteString> pieces;
  for (std::size_t at = 0; at < line.size() || pieces.empty();) {
    const ByteString rest(line.begin() + static_cast<std::ptrdiff_t>(at), line.end());
    const std::size_t end = at + BytesWithin(rest, image::kMaxLineText, charset);
    pieces.emplace_back(line.begin() + static_cast<std::ptrdiff_t>(at),
                        line.begin() + static_cast<std::ptrdiff_t>(end));
    if (end == at) break;
    at = end;
  }
  return pieces;
}

// Adds one piece as a line that shows it as it is: a line with a ~ is a
// cell line (which shows the ~, but cannot break a page, so a form feed in
// it gets a line of its own before it); one that would begin with a prefix
// of meaning is kept from it by an empty pair of emphasis codes.
void AddPiece(ByteString piece, std::size_t source_line, SourceDocument& doc, std::vector<Diagnostic>& out) {
  SourceLineItem item;
  item.sourceLine = source_line;
  if (doc.utf8 && std::find(piece.begin(), piece.end(), '~') != piece.end()) {
    // A cell line holds code page 437: a UTF-8 line shows its tildes as
    // U+223C when it holds characters code page 437 lacks.
    if (std::optional<ByteString> cp437 = Cp437Of(piece)) {
      piece = std::move(*cp437);
    } else {
      out.push_back({source_line, 1, false,
                     "a ~ in a line with characters outside code page 437 is written as \xE2\x88\xBC (U+223C)"});
      piece = WithTildeOperators(piece);
    }
  }
  if (std::find(piece.begin(), piece.end(), '~') != piece.end()) {
    if (std::find(piece.begin(), piece.end(), image::kFormFeed) != piece.end()) {
      SourceLineItem feed;
      feed.sourceLine = source_line;
      feed.bytes = {image::kFormFeed};
      doc.lines.push_back(std::move(feed));
      std::replace(piece.begin(), piece.end(), image::kFormFeed, std::uint8_t{' '});
    }
    item.kind = LineKind::Cells;
    item.width = piece.size();
    item.bytes = RunsOfText(piece);
    doc.lines.push_back(std::move(item));
    return;
  }
  std::string_view view(reinterpret_cast<const char*>(piece.data()), piece.size());
  if (view.starts_with("[X") || view.starts_with("-C-")) piece.insert(piece.begin(), {0x03, 0x04});
  item.bytes = std::move(piece);
  doc.lines.push_back(std::move(item));
}

}  // namespace

CompileResult CompileText(std::string_view text, const std::string& file_name, const CompileOptions& options) {
  std::vector<Diagnostic> diagnostics;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark some editors write
  CheckCharacters(text, diagnostics);
  if (HasError(diagnostics)) return CompileDocument({}, std::move(diagnostics), file_name, options);
  StandInTally stand_ins;
  SourceDocument doc;
  const TextCharsetChoice charset = ChooseTextCharset(text, options);
  doc.utf8 = charset.utf8;
  doc.utf8Note = charset.note;
  const Cp437Writer writer{options.strict, &stand_ins, &diagnostics, doc.utf8};
  const Charset cells = doc.utf8 ? Charset::kUtf8 : Charset::kCp437;
  std::size_t number = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    ++number;
    // Form feeds are kept as they stand; the rest is written in code page 437.
    ByteString bytes;
    for (std::size_t from = 0; from <= line.size();) {
      std::size_t feed = std::min(line.find('\f', from), line.size());
      ByteString part = writer.Write(line.substr(from, feed - from), number, true, from + 1);
      bytes.insert(bytes.end(), part.begin(), part.end());
      if (feed < line.size()) bytes.push_back(image::kFormFeed);
      from = feed + 1;
    }
    for (ByteString& piece : Pieces(ExpandTabs(bytes, cells), options, cells))
      AddPiece(std::move(piece), number, doc, diagnostics);
  }
  AddStandInWarnings(stand_ins, diagnostics);
  return CompileDocument(std::move(doc), std::move(diagnostics), file_name, options);
}

}  // namespace docimage

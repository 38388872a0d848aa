#include "tools/docimage/source_compiler.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "image/image_check.h"
#include "tools/docimage/phrase_encoder.h"
#include "tools/docimage/source_escapes.h"

namespace docimage {

const std::array<std::string_view, 9> kDefaultInfoLines = {
    "", "", "This document image was built with docimage,", "", "the image compiler of the docview package.", "",
    "docview and docimage are written and kept", "", "by the docview package authors.",
};

namespace {

enum class LineKind { Text, Cells, ColourCells, Raw };

struct SourceLineItem {
  std::size_t sourceLine = 0;
  LineKind kind = LineKind::Text;
  ByteString bytes;  // text: the author's bytes; cells: run values; raw: stored bytes
  std::size_t width = 0;  // cells: the sum of the counts
  bool literal = false;
  std::optional<std::size_t> at;
};

struct SectionItem {
  std::size_t sourceLine = 0;
  ByteString title;
  std::size_t firstLine = 0;
};

struct PatchItem {
  std::size_t sourceLine = 0;
  bool header = true;
  std::size_t offset = 0;
  ByteString bytes;
};

struct Document {
  std::optional<ByteString> title;
  std::optional<std::uint8_t> margin, scheme, menuStyle, output;
  std::optional<bool> compressed;
  std::vector<ByteString> banners;
  std::vector<ByteString> infos;
  bool noInfo = false;
  std::vector<SectionItem> sections;
  std::vector<SourceLineItem> lines;
  std::vector<PatchItem> patches;
  bool pendingLiteral = false;
  std::optional<std::size_t> pendingAt;
};

// A failure in the source: the message and the line it belongs to.
struct SourceError {
  std::size_t line = 0;
  std::string message;
};

class Parser {
 public:
  explicit Parser(Document& doc) : doc_(doc) {}

  std::optional<SourceError> Line(std::size_t number, std::string_view text) {
    line_ = number;
    std::string error;
    if (text.empty() || text[0] != '@') {
      if (!TextLine(text, error)) return SourceError{line_, error};
      return std::nullopt;
    }
    std::size_t blank = text.find(' ');
    std::string_view name = text.substr(1, blank == std::string_view::npos ? std::string_view::npos : blank - 1);
    std::string_view rest = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
    if (!name.empty() && name[0] == '#') return std::nullopt;
    if (!Directive(name, rest, error)) return SourceError{line_, error};
    return std::nullopt;
  }

 private:
  bool TextLine(std::string_view text, std::string& error) {
    SourceLineItem item;
    item.kind = LineKind::Text;
    if (!UnescapeSource(text, EscapeContext::TextLine, item.bytes, error)) return false;
    return AddLine(std::move(item), error);
  }

  bool AddLine(SourceLineItem item, std::string& error) {
    if (doc_.lines.size() >= kMaxLines) {
      error = "more than 16,800 lines";
      return false;
    }
    if (doc_.pendingLiteral && item.kind != LineKind::Text) {
      error = "@literal must be followed by a text line";
      return false;
    }
    item.sourceLine = line_;
    item.literal = doc_.pendingLiteral;
    item.at = doc_.pendingAt;
    doc_.pendingLiteral = false;
    doc_.pendingAt.reset();
    doc_.lines.push_back(std::move(item));
    return true;
  }

  template <typename T>
  bool Once(std::optional<T>& field, T value, std::string_view name, std::string& error) {
    if (field) {
      error = "@" + std::string(name) + " is given twice";
      return false;
    }
    field = value;
    return true;
  }

  static bool Number(std::string_view rest, std::size_t max, std::size_t& value, std::string& error) {
    value = 0;
    if (rest.empty() || rest.size() > 6) {
      error = "a number from 0 to " + std::to_string(max) + " is needed";
      return false;
    }
    for (char c : rest) {
      if (c < '0' || c > '9') {
        error = "a number from 0 to " + std::to_string(max) + " is needed";
        return false;
      }
      value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    if (value > max) {
      error = "the number " + std::to_string(value) + " is above " + std::to_string(max);
      return false;
    }
    return true;
  }

  static bool String(std::string_view rest, std::size_t room, std::string_view what, ByteString& out,
                     std::string& error) {
    if (!UnescapeSource(rest, EscapeContext::String, out, error)) return false;
    if (out.size() > room) {
      error = std::string(what) + " has " + std::to_string(out.size()) + " characters (at most " +
              std::to_string(room) + ")";
      return false;
    }
    return true;
  }

  bool ByteSetting(std::string_view name, std::string_view rest, std::optional<std::uint8_t>& field,
                   std::string& error) {
    std::size_t value = 0;
    return Number(rest, 255, value, error) && Once(field, static_cast<std::uint8_t>(value), name, error);
  }

  static bool HexBytes(std::string_view rest, ByteString& out, std::string& error) {
    out.clear();
    std::size_t pos = 0;
    while (pos < rest.size()) {
      if (rest[pos] == ' ') {
        ++pos;
        continue;
      }
      std::string escaped = "\\x" + std::string(rest.substr(pos, 2));
      std::size_t p = 0;
      std::uint8_t byte = 0;
      if (rest.size() - pos < 2 || (rest.size() - pos > 2 && rest[pos + 2] != ' ') ||
          !ReadSourceChar(escaped, p, EscapeContext::String, byte, error)) {
        error = "bytes are written as two hexadecimal digits each, separated by blanks";
        return false;
      }
      out.push_back(byte);
      pos += 2;
    }
    return true;
  }

  static bool Runs(std::string_view rest, bool withColours, ByteString& values, std::size_t& width,
                   std::string& error) {
    values.clear();
    width = 0;
    std::size_t pos = 0;
    while (pos < rest.size()) {
      std::size_t end = rest.find(' ', pos);
      if (end == std::string_view::npos) end = rest.size();
      std::string_view token = rest.substr(pos, end - pos);
      if (!Run(token, withColours, values, width, error)) {
        error = "run \"" + std::string(token) + "\": " + error;
        return false;
      }
      pos = end + 1;
      if (end + 1 == rest.size()) {
        error = "the runs end with a blank";
        return false;
      }
    }
    if (width > kMaxLineText) {
      error = "the cell line is " + std::to_string(width) + " characters wide (at most 255)";
      return false;
    }
    return true;
  }

  static bool Run(std::string_view token, bool withColours, ByteString& values, std::size_t& width,
                  std::string& error) {
    const char* form = withColours ? "write AA/C*N" : "write C*N";
    std::size_t pos = 0;
    if (withColours) {
      ByteString colour;
      if (token.size() < 3 || token[2] != '/' || !HexBytes(token.substr(0, 2), colour, error)) {
        error = form;
        return false;
      }
      values.push_back(colour[0]);
      pos = 3;
    }
    std::uint8_t character = 0;
    if (pos >= token.size() || !ReadSourceChar(token, pos, EscapeContext::CellChar, character, error)) {
      if (pos >= token.size()) error = form;
      return false;
    }
    std::size_t count = 0;
    if (pos >= token.size() || token[pos] != '*' || !Number(token.substr(pos + 1), 255, count, error)) {
      error = std::string(form) + ", N from 0 to 255";
      return false;
    }
    values.push_back(character);
    values.push_back(static_cast<std::uint8_t>(count));
    width += count;
    return true;
  }

  bool Directive(std::string_view name, std::string_view rest, std::string& error) {
    ByteString text;
    std::size_t number = 0;
    if (name == "title") {
      if (!String(rest, 30, "the title", text, error)) return false;
      return Once(doc_.title, text, name, error);
    }
    if (name == "margin") return ByteSetting(name, rest, doc_.margin, error);
    if (name == "scheme") return ByteSetting(name, rest, doc_.scheme, error);
    if (name == "menu-style") return ByteSetting(name, rest, doc_.menuStyle, error);
    if (name == "output") return ByteSetting(name, rest, doc_.output, error);
    if (name == "compress") {
      if (rest != "on" && rest != "off") {
        error = "write @compress on or @compress off";
        return false;
      }
      return Once(doc_.compressed, rest == "on", name, error);
    }
    if (name == "banner") {
      if (doc_.banners.size() == kMaxBannerLines) {
        error = "more than 3 banner lines";
        return false;
      }
      if (!String(rest, 40, "the banner line", text, error)) return false;
      doc_.banners.push_back(text);
      return true;
    }
    if (name == "info") {
      if (doc_.infos.size() == kMaxInfoLines) {
        error = "more than 10 information lines";
        return false;
      }
      if (!String(rest, 58, "the information line", text, error)) return false;
      doc_.infos.push_back(text);
      return true;
    }
    if (name == "no-info") {
      doc_.noInfo = true;
      return true;
    }
    if (name == "section") {
      if (doc_.sections.size() == kMaxSections) {
        error = "more than 56 sections";
        return false;
      }
      if (!String(rest, 40, "the section title", text, error)) return false;
      doc_.sections.push_back({line_, text, doc_.lines.size() + 1});
      return true;
    }
    if (name == "literal") {
      doc_.pendingLiteral = true;
      return true;
    }
    if (name == "at") {
      if (!Number(rest, kTextAreaSize - 1, number, error)) return false;
      doc_.pendingAt = number;
      return true;
    }
    if (name == "cells" || name == "colour-cells") {
      SourceLineItem item;
      item.kind = name == "cells" ? LineKind::Cells : LineKind::ColourCells;
      if (!Runs(rest, item.kind == LineKind::ColourCells, item.bytes, item.width, error)) return false;
      return AddLine(std::move(item), error);
    }
    if (name == "bytes") {
      SourceLineItem item;
      item.kind = LineKind::Raw;
      if (!HexBytes(rest, item.bytes, error)) return false;
      return AddLine(std::move(item), error);
    }
    if (name == "patch") return Patch(rest, error);
    error = "unknown directive @" + std::string(name) + " (a text line that begins with @ is written \\@)";
    return false;
  }

  bool Patch(std::string_view rest, std::string& error) {
    PatchItem patch;
    patch.sourceLine = line_;
    std::size_t blank1 = rest.find(' ');
    std::size_t blank2 = blank1 == std::string_view::npos ? blank1 : rest.find(' ', blank1 + 1);
    std::string_view where = rest.substr(0, blank1);
    if ((where != "header" && where != "text") || blank1 == std::string_view::npos) {
      error = "write @patch header OFFSET HH ... or @patch text OFFSET HH ...";
      return false;
    }
    patch.header = where == "header";
    std::size_t room = patch.header ? kHeaderSize : kTextAreaSize;
    std::string_view offset = rest.substr(blank1 + 1, blank2 == std::string_view::npos ? blank2 : blank2 - blank1 - 1);
    if (!Number(offset, room - 1, patch.offset, error)) return false;
    if (blank2 != std::string_view::npos && !HexBytes(rest.substr(blank2 + 1), patch.bytes, error)) return false;
    if (patch.offset + patch.bytes.size() > room) {
      error = "the patch reaches past the end of the " + std::string(where == "header" ? "header" : "text area");
      return false;
    }
    doc_.patches.push_back(std::move(patch));
    return true;
  }

  Document& doc_;
  std::size_t line_ = 0;
};

std::string Where(const std::string& file, std::size_t line) { return file + ":" + std::to_string(line) + ": "; }

// Lays the lines out in the text area; an error names the source line.
std::optional<SourceError> PlaceLines(const Document& doc, DocumentImage& image) {
  bool compressed = doc.compressed.value_or(false);
  // The line number that wrote each byte; zeroed in one go.
  auto owner = std::make_unique<std::uint32_t[]>(kTextAreaSize);
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    const SourceLineItem& item = doc.lines[i];
    ByteString bytes;
    switch (item.kind) {
      case LineKind::Text: {
        EncodedLine encoded = EncodeTextLine(item.bytes, compressed, item.literal);
        if (!encoded.error.empty()) return SourceError{item.sourceLine, encoded.error};
        bytes = std::move(encoded.bytes);
        break;
      }
      case LineKind::Cells:
      case LineKind::ColourCells:
        bytes = EncodeCellLine(item.bytes, item.kind == LineKind::ColourCells);
        break;
      case LineKind::Raw:
        bytes = item.bytes;
        for (std::uint8_t b : bytes)
          if (b == kLineEnd) return SourceError{item.sourceLine, "byte 0D ends a line and cannot stand inside one"};
        break;
    }
    bytes.push_back(kLineEnd);
    std::size_t start = item.at.value_or(cursor);
    if (start + bytes.size() > kTextAreaSize)
      return SourceError{item.sourceLine, "the text area would be over 64,512 bytes"};
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      std::uint32_t& who = owner[start + k];
      if (who != 0 && image.text.bytes[start + k] != bytes[k])
        return SourceError{item.sourceLine, "the line overlaps line " + std::to_string(who) + " with other bytes"};
      who = static_cast<std::uint32_t>(i + 1);
      image.text.bytes[start + k] = bytes[k];
    }
    image.header.LineStarts[i].Set(static_cast<std::uint16_t>(start));
    cursor = start + bytes.size();
  }
  return std::nullopt;
}

void FillHeader(const Document& doc, ImageHeader& h) {
  std::memset(&h, kSpareFiller, sizeof h);
  h.FirstByte = 1;
  h.Margin = doc.margin.value_or(0);
  h.ColourScheme = doc.scheme.value_or(0);
  auto text = [](const ByteString& b) { return std::string_view(reinterpret_cast<const char*>(b.data()), b.size()); };
  SetShortString(h.Title, text(doc.title.value_or(ByteString{})));
  h.BannerCount = static_cast<std::uint8_t>(doc.banners.size());
  for (std::size_t i = 0; i < doc.banners.size(); ++i) SetShortString(h.BannerLines[i], text(doc.banners[i]));
  h.MenuStyle = doc.menuStyle.value_or(1);
  h.SectionCount = h.SectionStartCount = static_cast<std::uint8_t>(doc.sections.size());
  for (std::size_t i = 0; i < doc.sections.size(); ++i) {
    SetShortString(h.SectionTitles[i], text(doc.sections[i].title));
    h.SectionStarts[i].Set(static_cast<std::uint16_t>(doc.sections[i].firstLine));
  }
  auto lineCount = static_cast<std::uint16_t>(doc.lines.size());
  h.SpareWords[0].Set(lineCount);
  for (std::size_t i = 1; i < 7; ++i) h.SpareWords[i].Set(0);
  h.LineCount.Set(lineCount);
  h.Compressed = doc.compressed.value_or(false) ? 1 : 0;
  if (doc.noInfo) {
    h.InfoCount = 0;
  } else if (doc.infos.empty()) {
    h.InfoCount = static_cast<std::uint8_t>(kDefaultInfoLines.size());
    for (std::size_t i = 0; i < kDefaultInfoLines.size(); ++i) SetShortString(h.InfoLines[i], kDefaultInfoLines[i]);
  } else {
    h.InfoCount = static_cast<std::uint8_t>(doc.infos.size());
    for (std::size_t i = 0; i < doc.infos.size(); ++i) SetShortString(h.InfoLines[i], text(doc.infos[i]));
  }
  h.OutputPermission = doc.output.value_or(3);
}

}  // namespace

CompileResult CompileSource(std::string_view source, const std::string& fileName) {
  Document doc;
  Parser parser(doc);
  std::size_t number = 0;
  if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);  // a byte-order mark some editors write
  for (std::size_t pos = 0; pos < source.size();) {
    std::size_t end = source.find('\n', pos);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    if (auto error = parser.Line(++number, line)) return {nullptr, Where(fileName, error->line) + error->message};
  }
  if (doc.pendingLiteral || doc.pendingAt)
    return {nullptr, Where(fileName, number) + "@literal or @at is not followed by a line"};
  if (doc.lines.empty()) return {nullptr, fileName + ": the document has no lines"};
  if (doc.noInfo && !doc.infos.empty())
    return {nullptr, fileName + ": @no-info and @info lines cannot be used together"};
  for (const SectionItem& s : doc.sections)
    if (s.firstLine > doc.lines.size())
      return {nullptr, Where(fileName, s.sourceLine) + "the section starts after the last line"};
  auto image = std::make_unique<DocumentImage>();
  std::memset(image->text.bytes, ' ', kTextAreaSize);
  FillHeader(doc, image->header);
  if (auto error = PlaceLines(doc, *image)) return {nullptr, Where(fileName, error->line) + error->message};
  for (const PatchItem& p : doc.patches) {
    std::uint8_t* base = p.header ? ImageBytes(*image) : image->text.bytes;
    if (!p.bytes.empty()) std::memcpy(base + p.offset, p.bytes.data(), p.bytes.size());
  }
  ImageFault fault = FindImageFault(*image);
  if (!fault.message.empty()) {
    // A line given as raw bytes is checked only here: name its source line.
    bool ofALine = fault.line >= 1 && fault.line <= doc.lines.size();
    std::string where = ofALine ? Where(fileName, doc.lines[fault.line - 1].sourceLine) : fileName + ": ";
    return {nullptr, where + "the finished image is not sound: " + fault.message};
  }
  return {std::move(image), {}};
}

}  // namespace docimage

#include <algorithm>
#include <cstring>

#include "image/image_check.h"
#include "image/line_decoder.h"
#include "tools/docimage/image_writers.h"
#include "tools/docimage/phrase_encoder.h"
#include "tools/docimage/source_escapes.h"

namespace docimage {

// The stored bytes of one line, CR included; an error when it cannot be stored.
ByteString StoredLine(const SourceLineItem& item, bool compressed, std::string& error, Charset charset) {
  ByteString bytes;
  switch (item.kind) {
    case LineKind::Text: {
      EncodedLine encoded = EncodeTextLine(item.bytes, compressed, item.literal, charset);
      error = encoded.error;
      bytes = std::move(encoded.bytes);
      break;
    }
    case LineKind::Cells:
    case LineKind::ColourCells: bytes = EncodeCellLine(item.bytes, item.kind == LineKind::ColourCells); break;
    case LineKind::Raw:
      bytes = item.bytes;
      if (std::find(bytes.begin(), bytes.end(), image::kLineEnd) != bytes.end())
        error = "byte 0D ends a line and cannot stand inside one";
      break;
  }
  bytes.push_back(image::kLineEnd);
  return bytes;
}

// The bytes the text needs when its lines are stored one after another.
std::size_t TextSize(const SourceDocument& doc, bool compressed) {
  std::size_t size = 0;
  std::string ignored;
  for (const SourceLineItem& item : doc.lines) size += StoredLine(item, compressed, ignored).size();
  return size;
}

std::string Thousands(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

namespace {

// Why the text does not fit the area, and what would make it fit.
std::string OverflowMessage(const SourceDocument& doc, bool compressed) {
  std::string message = "the text area would be over 64,512 bytes";
  std::size_t needed = TextSize(doc, compressed);
  if (needed <= image::kTextAreaSize) return message;  // lines placed with @at
  std::string over = " bytes, " + Thousands(needed - image::kTextAreaSize) + " too many";
  if (compressed) return message + ": the text needs " + Thousands(needed) + over + " even with compression";
  std::size_t squeezed = TextSize(doc, true);
  if (squeezed <= image::kTextAreaSize)
    return message + ": the text needs " + Thousands(needed) + " bytes (@compress on makes it fit)";
  return message + ": the text needs " + Thousands(needed) + " bytes, and " + Thousands(squeezed) +
         " with compression (" + Thousands(squeezed - image::kTextAreaSize) + " too many)";
}

// Lays the lines out in the text area; errors name the source line.
void PlaceLines(const SourceDocument& doc, bool compressed, image::DocumentImage& image, std::vector<Diagnostic>& out) {
  // The line number that wrote each byte (0: none yet), as far as the lines reach.
  std::vector<std::uint32_t> owner;
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    const SourceLineItem& item = doc.lines[i];
    std::string error;
    ByteString bytes = StoredLine(item, compressed, error);
    if (!error.empty()) {
      out.push_back({item.sourceLine, 1, true, error});
      continue;
    }
    std::size_t start = item.at.value_or(cursor);
    if (start + bytes.size() > image::kTextAreaSize) {
      out.push_back({item.sourceLine, 1, true, OverflowMessage(doc, compressed)});
      return;
    }
    if (owner.size() < start + bytes.size()) owner.resize(start + bytes.size());
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      std::uint32_t& who = owner[start + k];
      if (who != 0 && image.text.bytes[start + k] != bytes[k]) {
        out.push_back(
            {item.sourceLine, 1, true, "the line overlaps line " + std::to_string(who) + " with other bytes"});
        break;
      }
      who = static_cast<std::uint32_t>(i + 1);
      image.text.bytes[start + k] = bytes[k];
    }
    image.header.LineStarts[i].Set(static_cast<std::uint16_t>(start));
    cursor = start + bytes.size();
  }
}

// Compression is used when asked for, or when the text would not fit
// without it and the source does not say.
bool UsesCompression(const SourceDocument& doc) {
  if (doc.compressed) return *doc.compressed;
  bool placed =
      std::any_of(doc.lines.begin(), doc.lines.end(), [](const SourceLineItem& l) { return l.at.has_value(); });
  return !placed && TextSize(doc, false) > image::kTextAreaSize;
}

void FillHeader(const SourceDocument& doc, bool compressed, image::ImageHeader& h) {
  std::memset(&h, image::kSpareFiller, sizeof h);
  h.FirstByte = 1;
  h.Margin = doc.margin.value_or(0);
  h.ColourScheme = doc.scheme.value_or(0);
  auto text = [](const ByteString& b) { return std::string_view(reinterpret_cast<const char*>(b.data()), b.size()); };
  image::SetShortString(h.Title, text(doc.title.value_or(ByteString{})));
  h.BannerCount = static_cast<std::uint8_t>(doc.banners.size());
  for (std::size_t i = 0; i < doc.banners.size(); ++i) image::SetShortString(h.BannerLines[i], text(doc.banners[i]));
  h.MenuStyle = doc.menuStyle.value_or(1);
  h.SectionCount = h.SectionStartCount = static_cast<std::uint8_t>(doc.sections.size());
  for (std::size_t i = 0; i < doc.sections.size(); ++i) {
    image::SetShortString(h.SectionTitles[i], text(doc.sections[i].title));
    h.SectionStarts[i].Set(static_cast<std::uint16_t>(doc.sections[i].firstLine));
  }
  auto line_count = static_cast<std::uint16_t>(doc.lines.size());
  h.SpareWords[0].Set(line_count);
  for (std::size_t i = 1; i < 7; ++i) h.SpareWords[i].Set(0);
  h.LineCount.Set(line_count);
  h.Compressed = compressed ? 1 : 0;
  if (doc.noInfo) {
    h.InfoCount = 0;
  } else if (doc.infos.empty()) {
    h.InfoCount = static_cast<std::uint8_t>(kDefaultInfoLines.size());
    for (std::size_t i = 0; i < kDefaultInfoLines.size(); ++i)
      image::SetShortString(h.InfoLines[i], kDefaultInfoLines[i]);
  } else {
    h.InfoCount = static_cast<std::uint8_t>(doc.infos.size());
    for (std::size_t i = 0; i < doc.infos.size(); ++i) image::SetShortString(h.InfoLines[i], text(doc.infos[i]));
  }
  h.OutputPermission = doc.output.value_or(3);
}

}  // namespace

void WriteClassicImage(const SourceDocument& doc, image::DocumentImage& image, std::vector<Diagnostic>& out) {
  bool compressed = UsesCompression(doc);
  // Every byte is written below: the header by FillHeader, the text area blank.
  std::memset(image.text.bytes, ' ', image::kTextAreaSize);
  FillHeader(doc, compressed, image.header);
  PlaceLines(doc, compressed, image, out);
  if (HasError(out)) return;
  for (const PatchItem& p : doc.patches) {
    std::uint8_t* base = p.header ? image::ImageBytes(image) : image.text.bytes;
    if (!p.bytes.empty()) std::memcpy(base + p.offset, p.bytes.data(), p.bytes.size());
  }
  image::ImageFault fault = FindImageFault(image);
  if (!fault.message.empty()) {
    // A line given as raw bytes is checked only here: name its source line.
    bool of_a_line = fault.line >= 1 && fault.line <= doc.lines.size();
    out.push_back({of_a_line ? doc.lines[fault.line - 1].sourceLine : 0, 1, true,
                   "the finished image is not sound: " + fault.message});
  }
}

}  // namespace docimage

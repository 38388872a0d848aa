// Fuzzes the UTF-8 image decoder: the lines of a long image of character
// set 1 as the line decoder, the line layout and the full check read them,
// with the width table the viewer uses.
//
// Input: byte 0: bit 0 set makes the image's lines any bytes (built as code
// page 437, then marked UTF-8 with its header sealed again, as a faulty
// writer would leave it), clear builds a sound UTF-8 image (inputs that are
// not sound UTF-8 are skipped); bit 1 gives the lines a margin of 3. The
// rest: the lines, split at LF (a CR becomes a blank).
//
// Every decoded text must be sound UTF-8 of bounded size, the layout's plain
// text must be the decoder's, its columns must rise and its atoms must lie
// in their line; an image built as UTF-8 is never found to hold bad UTF-8,
// and one the full check passes reads every line as written, at most 255
// cells wide, and is never found damaged by reading.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "image/document.h"
#include "image/image_store.h"
#include "image/line_layout.h"
#include "image/long_image.h"
#include "platform/cp437.h"
#include "platform/unicode.h"

using namespace image;

namespace {

longimage::Digest ZeroDigest(std::span<const std::uint8_t>) { return {}; }

ClusterCells Cluster(std::string_view text) {
  const platform::unicode::Cluster c = platform::unicode::NextCluster(text);
  return {c.size, c.width};
}

const TextTables kTables{Cluster, platform::Cp437ToUnicode};

void Check(bool holds, int line) {
  if (holds) return;
  std::fprintf(stderr, "utf8_image_fuzz: the check on line %d failed\n", line);
  std::abort();
}
#define Require(holds) Check((holds), __LINE__)

longimage::Document DocumentOf(const std::uint8_t* data, std::size_t size, bool any_bytes) {
  longimage::Document d;
  std::string line;
  for (std::size_t i = 0; i <= size && d.lines.size() < 300; ++i) {
    if (i == size || data[i] == '\n') {
      d.lines.push_back(line);
      line.clear();
    } else {
      line += data[i] == '\r' ? ' ' : static_cast<char>(data[i]);
    }
  }
  d.sections.push_back({1, 1, "Start"});
  if (any_bytes) d.lineStyles.assign(d.lines.size(), 0);  // a table: version 2, with its character set byte
  else d.characterSet = longimage::kUtf8;
  return d;
}

// The decoded text and the layout of one line agree, and keep their bounds.
void CheckLine(const LineBytes& line, LineDecoderState& state, int margin) {
  std::string text;
  const bool cell = DecodeUtf8LineInto(text, line.text, kTables, state, false);
  Require(text.size() <= kMaxUtf8LineText && platform::unicode::IsValid(text));
  std::string marked;
  DecodeUtf8LineInto(marked, line.text, kTables, state, true);
  Require(marked.size() >= text.size());
  std::vector<std::uint8_t> stored(line.text.begin(), line.text.end());
  stored.push_back(kLineEnd);
  LineLayout layout;
  LayOutLine(LineBytes{stored, 0, &kTables}, false, margin, 0x07, state, layout);
  Require(layout.cell_line == cell && layout.plain == text && layout.column_of.size() == layout.plain.size());
  std::uint16_t last = 0;
  for (std::uint16_t column : layout.column_of) {
    if (column == kNoColumn) continue;
    Require(column >= last);
    last = column;
  }
  for (const LayoutAtom& atom : layout.atoms) {
    if (atom.kind != AtomKind::kCluster) continue;
    Require(atom.size >= 1 && atom.at + atom.size <= line.text.size() && atom.width <= 2);
  }
  const std::string visible = layout.Visible();
  Require(platform::unicode::IsValid(visible));
  LineLayout part;
  LayOutLine(LineBytes{stored, 0, &kTables}, false, margin, 0x07, state, part, LayoutParts::kVisible);
  Require(part.visible == visible);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool any_bytes = data[0] & 1;
  const int margin = data[0] & 2 ? 3 : 0;
  longimage::BuildResult built = longimage::BuildLongImage(DocumentOf(data + 1, size - 1, any_bytes), ZeroDigest);
  if (!built.error.empty()) return 0;
  std::vector<std::uint8_t>& bytes = built.bytes;
  if (any_bytes) {
    bytes[63] = longimage::kUtf8;
    const std::uint32_t crc = Crc32(bytes.data(), 252);
    for (int i = 0; i < 4; ++i) bytes[252 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
  }
  // The image alone in a block of its own size.
  auto exact = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[bytes.size()]);
  std::memcpy(exact.get(), bytes.data(), bytes.size());
  longimage::LongImage view;
  view.SetTextTables(kTables);
  Require(view.Open({exact.get(), bytes.size()}).empty());
  const std::string fault = view.CheckFully(ZeroDigest);
  const bool sound = fault.empty();
  // What was built as UTF-8 is UTF-8 (its cell lines' runs and its widths
  // are the input's to get wrong).
  Require(any_bytes || fault.find("UTF-8") == std::string::npos);
  Document document(std::move(view), exact);
  Require(document.IsUtf8());
  LineDecoderState state;
  for (LineNumber n = 1; n <= document.LineCount(); ++n) {
    const LineBytes line = document.Line(n);
    Require(line.utf8 != nullptr);
    CheckLine(line, state, margin);
    const bool cell = !line.text.empty() && (line.text[0] == kColourCellMarker || line.text[0] == kPlainCellMarker);
    if (sound && !cell) Require(IsSoundUtf8(line.text) && Utf8LineCells(line.text, kTables) <= kMaxLineText);
    std::string text;
    document.GetLineTextInto(text, n, state, true);
    Require(platform::unicode::IsValid(text));
  }
  Require(!sound || !document.Damaged());
  return 0;
}

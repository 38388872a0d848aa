// How a stored line lies on the screen's columns, before the window is
// shifted: what each column shows and which character of the line's plain
// text stands in which column. The text window draws a line from its
// layout, and the searches place their marks from the same layout.
//
// An ordinary line has the document's margin in front, does not show the
// hidden prefix of a screen-only ("-C-") or program ("[X ... ]") line, and
// gives "~" and emphasis codes no column; a Tab takes 8 columns and a phrase
// as many as its letters. A cell line shows its runs from the first column.
// Each character of the plain text takes one column at most; the layout is
// kept in atoms (a character, a Tab, a phrase, a run, a change of emphasis)
// so that a drawing can treat the pieces the window cuts as it does.
//
// A line of a UTF-8 image (LineBytes::utf8 set) is laid out by its tables'
// clusters: ASCII not followed by a joining character is a kChar as above;
// any other cluster is a kCluster of its cells (0, 1 or 2), whose bytes are
// the line's stored ones (a byte that breaks the image's UTF-8 rules is a
// kCluster of one cell, shown as U+FFFD). The plain text is then UTF-8 (as
// DecodeUtf8LineInto gives it) and column_of holds, for each of its bytes,
// the column its cluster starts in. A cell line's runs stay code page 437
// bytes in their atoms; their plain text is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/document.h"

namespace image {

enum class AtomKind : std::uint8_t {
  kChar,  // one column: value is the byte shown (a form feed shows as a blank)
  kTab,  // 8 blank columns
  kPhrase,  // value is the phrase code; as many columns as its letters
  kEmphasis,  // no column: value 1 turns emphasis on, 0 off
  kSoftBreak,  // "~": no column
  kRun,  // a run of a cell line: value is the character, colour its colour
  kCluster,  // a cluster of a UTF-8 line: width cells, its bytes at `at`, `size` of them
};

struct LayoutAtom {
  AtomKind kind = AtomKind::kChar;
  std::uint8_t value = 0;
  std::uint8_t colour = 0;
  std::uint16_t width = 0;  // columns
  // kCluster: the offset of its first byte from the line's start, and its
  // byte count.
  std::uint16_t at = 0;
  std::uint16_t size = 0;
};

// A plain-text character that takes no column.
inline constexpr std::uint16_t kNoColumn = 0xFFFF;

struct LineLayout {
  bool cell_line = false;
  // Layout columns before the first atom: the margin of an ordinary line.
  int text_column = 0;
  std::vector<LayoutAtom> atoms;
  // The line's plain text (as GetLineText gives it without emphasis codes)
  // and, for each of its characters, the layout column it stands in,
  // counted from 0 after text_column, or kNoColumn.
  std::string plain;
  std::vector<std::uint16_t> column_of;
  // Made only as LayoutParts::kVisible: what AppendVisible gives.
  std::string visible;

  // The plain text as the window shows it: the characters that take a
  // column, in column order (in a code page 437 line the visible character
  // i stands in column text_column + i; in a UTF-8 line it is the UTF-8 of
  // the clusters, each in the columns it takes).
  std::string Visible() const {
    std::string text;
    AppendVisible(text);
    return text;
  }
  void AppendVisible(std::string& out) const;
  // The screen column (from 1; off the screen below 1) of plain-text
  // character i (from 0) in a window shifted by offset; none when it takes
  // no column.
  std::optional<int> ScreenColumn(std::size_t i, int offset) const {
    if (i >= column_of.size() || column_of[i] == kNoColumn) return std::nullopt;
    return text_column + column_of[i] + 1 - offset;
  }
};

// What a layout is made of: the atoms a drawing needs, the plain text with
// its columns that a search needs, or both; or only the visible text that
// an index of the whole document is made of.
enum class LayoutParts : std::uint8_t { kAtoms = 1, kText = 2, kAll = 3, kVisible = 4 };

// Lays out one line (the parts asked for; the others are left empty). A cell line's runs take normal_colour when the
// line began with NUL. The decoder notes the line's kind, as drawing it does. Reuses out's room.
void LayOutLine(const LineBytes& line, bool compressed, int margin, std::uint8_t normal_colour,
                LineDecoderState& decoder, LineLayout& out, LayoutParts parts = LayoutParts::kAll);

}  // namespace image

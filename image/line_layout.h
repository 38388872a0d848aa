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
};

struct LayoutAtom {
  AtomKind kind = AtomKind::kChar;
  std::uint8_t value = 0;
  std::uint8_t colour = 0;
  std::uint16_t width = 0;  // columns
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
  // column, in column order (the visible character i stands in column
  // text_column + i).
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

// The text screen as the programs see it: an 80-column array of cells
// (a code page 437 character or Unicode text, attribute byte, text style)
// with a hardware-style cursor. A program may ask for cells across the
// display's whole width; the 80 columns of the PC's screens stay where they
// were.
// A back end owns the cells and shows them; nothing here knows terminals.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr int kColumns = 80;

// How a cell's character is drawn beyond its colours: bits of a cell's
// style. The PC screens never set them; a long image's emphasis does.
namespace text_style {
inline constexpr std::uint8_t kBold = 0x01;
inline constexpr std::uint8_t kItalic = 0x02;  // underlined where the terminal has no italic
inline constexpr std::uint8_t kUnderline = 0x04;
inline constexpr std::uint8_t kAll = kBold | kItalic | kUnderline;
}  // namespace text_style

// Which part of a character a cell of Unicode text shows: a character of
// one cell, or the lead (left) or trail (right) cell of a wide character.
// Both cells of a wide character hold the same text.
namespace cell_part {
inline constexpr std::uint8_t kWhole = 1;
inline constexpr std::uint8_t kLead = 2;
inline constexpr std::uint8_t kTrail = 3;
}  // namespace cell_part

// A cell shows `ch`, a code page 437 byte, when `text` is 0 (every classic
// screen). Otherwise it shows Unicode text the screen keeps (Screen::TextOf)
// by number: `ch` holds the number's low 8 bits, `text` its high 6 bits and
// (bits 6-7) the cell's part. Four bytes a cell, as for code page 437.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  std::uint8_t style = 0;  // text_style bits
  std::uint8_t text = 0;
  bool IsText() const { return text != 0; }
  // 0 for a code page 437 cell, else a cell_part value.
  std::uint8_t Part() const { return static_cast<std::uint8_t>(text >> 6); }
  std::uint16_t TextNumber() const { return static_cast<std::uint16_t>((text & 0x3F) << 8 | ch); }
  static Cell Text(std::uint16_t number, std::uint8_t part, std::uint8_t attr, std::uint8_t style = 0) {
    return Cell{static_cast<std::uint8_t>(number & 0xFF), attr, style,
                static_cast<std::uint8_t>(part << 6 | (number >> 8 & 0x3F))};
  }
  friend bool operator==(const Cell&, const Cell&) = default;
};
// How many texts a screen numbers at once.
inline constexpr std::size_t kMostTexts = 1 << 14;

// What bit 7 of an attribute means on the display.
enum class Bit7 { Blink, BrightBackground };

class Screen {
 public:
  virtual ~Screen() = default;

  // Rows of the current text mode (25 or more on a terminal).
  int Rows() const { return rows_; }
  // Video mode as the BIOS would report it: 3 (colour) or 7 (monochrome).
  virtual int VideoMode() const = 0;
  // Switch to text mode 3. On a terminal this only forgets a mode above 7.
  virtual void SetTextMode3() {}

  // Columns of cells: 80, or the display's width (at least 80) while the
  // program uses the whole width.
  int Columns() const { return columns_; }
  void UseWholeWidth(bool whole) {
    whole_width_ = whole;
    Resize(rows_);
  }
  bool WholeWidth() const { return whole_width_; }

  Cell& At(int column, int row) { return cells_[Index(column, row)]; }
  [[gnu::always_inline]] const Cell& At(int column, int row) const { return cells_[Index(column, row)]; }
  // Cell by linear index from the top left (0-based), as the video buffer is
  // addressed: 80 cells a row, writing past column 80 goes on at the next
  // row, whatever the width of the cells.
  Cell& Linear(int index) {
    if (columns_ == kColumns) return cells_[static_cast<std::size_t>(index)];
    return At(index % kColumns + 1, index / kColumns + 1);
  }
  // The cells the video buffer addresses: 80 a row.
  int CellCount() const { return kColumns * rows_; }

  void SetBit7(Bit7 mode) { bit7_ = mode; }
  Bit7 GetBit7() const { return bit7_; }

  // Cursor, 1-based. Shape (14, 0) hides it.
  void SetCursorPosition(int column, int row) { cursor_column_ = column; cursor_row_ = row; }
  int CursorColumn() const { return cursor_column_; }
  int CursorRow() const { return cursor_row_; }
  void SetCursorShape(int top, int bottom) { cursor_top_ = top; cursor_bottom_ = bottom; }
  int CursorTop() const { return cursor_top_; }
  int CursorBottom() const { return cursor_bottom_; }
  bool CursorVisible() const { return !(cursor_top_ == 14 && cursor_bottom_ == 0) && cursor_top_ <= cursor_bottom_; }

  // A hint that rows top..bottom (1-based) were just moved by `lines`
  // (positive: content moved down). The cells already hold the result;
  // a back end may use the terminal's own scrolling to show it.
  virtual void NoteScroll(int top, int bottom, int lines) { (void)top; (void)bottom; (void)lines; }

  // Make what the cells hold visible. Called before every wait.
  virtual void Present() {}
  // The bell character.
  virtual void Bell() {}

  // Hand the terminal back (normal screen and modes) and take it again.
  // Taking it again shows the cells in full at the next presentation.
  virtual void Suspend() {}
  virtual void Resume() {}
  // While the terminal is handed back: text (code page 437; 13 and 10 as
  // line ends) written after whatever the terminal shows, as a program
  // writing to it would, in attr's colours or, without one, in the
  // terminal's own. The cells are not touched; while the terminal is the
  // program's own, nothing is written.
  virtual void WriteHandedBack(std::string_view text, std::optional<std::uint8_t> attr) { (void)text; (void)attr; }
  // Puts UTF-8 text on the terminal's clipboard where the terminal offers
  // one to programs (OSC 52); false when it does not.
  virtual bool CopyToClipboard(std::string_view text) { (void)text; return false; }

  // The number of a cluster (UTF-8, as unicode::NextCluster shows it; not
  // empty), the same for the same cluster. When all numbers are taken, the
  // texts no cell shows are forgotten and their numbers given again: the
  // generation then changes (what was presented must be drawn afresh, and
  // cells copied away before show other text).
  std::uint16_t TextOf(std::string_view cluster);
  // The UTF-8 of a cell of Unicode text.
  std::string_view TextBytes(const Cell& cell) const { return texts_[cell.TextNumber()]; }
  std::uint32_t TextGeneration() const { return text_generation_; }
  // Puts a cluster of `width` cells (1 or 2) at a cell (printable ASCII as
  // a code page 437 cell); a wide one that does not fit before column 80
  // leaves a blank. The cells it takes.
  int PutText(int column, int row, std::string_view cluster, int width, std::uint8_t attr, std::uint8_t style = 0);
  // Blanks (keeping their colours) the halves of wide characters whose
  // other half was written over, and gives a trail its lead's colours;
  // presenting calls it first.
  void MendWideCharacters();

  // True once after the display changed size; Rows() then holds the new
  // count and the cells were kept where they fit.
  bool TakeResize() {
    bool r = resized_;
    resized_ = false;
    return r;
  }

 protected:
  explicit Screen(int rows) { Resize(rows); }
  // The cells kept where they fit.
  void Resize(int rows) {
    const int columns = whole_width_ ? std::max(kColumns, display_columns_) : kColumns;
    std::vector<Cell> next(static_cast<std::size_t>(columns * rows));
    const int kept_columns = std::min(columns, columns_), kept_rows = std::min(rows, rows_);
    for (int row = 1; row <= kept_rows; ++row)
      for (int column = 1; column <= kept_columns; ++column)
        next[static_cast<std::size_t>((row - 1) * columns + column - 1)] = At(column, row);
    if (!cells_.empty() && (rows != rows_ || columns != columns_)) resized_ = true;
    cells_ = std::move(next);
    rows_ = rows;
    columns_ = columns;
  }
  // The display's width, which the cells take while the whole width is used.
  void SetDisplayColumns(int columns) {
    if (columns == display_columns_) return;
    display_columns_ = columns;
    if (whole_width_) Resize(rows_);
  }

 private:
  int Index(int column, int row) const { return (row - 1) * columns_ + (column - 1); }

  std::vector<Cell> cells_;
  [[gnu::cold]] void ForgetUnusedTexts();
  // Where a text's number is kept in `text_index_` (by open addressing), or
  // where it would go.
  std::size_t TextSlot(std::string_view text) const;

  // The texts by number (number 0 unused: free numbers hold no text), and
  // their numbers by hash (0 for none).
  std::vector<std::string> texts_ = std::vector<std::string>(1);
  std::vector<std::uint16_t> text_index_;
  std::size_t texts_held_ = 0;
  std::uint32_t text_generation_ = 0;
  int rows_ = 0;
  int columns_ = kColumns;
  int display_columns_ = kColumns;
  bool whole_width_ = false;
  Bit7 bit7_ = Bit7::Blink;
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  int cursor_top_ = 6;
  int cursor_bottom_ = 7;
  bool resized_ = false;
};

}  // namespace platform

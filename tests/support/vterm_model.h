// A terminal emulator (libvterm) that a test feeds with what the terminal
// back end sends, and compares with the cell array it should show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen.h"
#include "platform/terminal/writer.h"

struct VTerm;
struct VTermScreen;

namespace platform {

class VtermModel {
 public:
  VtermModel(int columns, int rows);
  ~VtermModel();
  VtermModel(const VtermModel&) = delete;
  VtermModel& operator=(const VtermModel&) = delete;

  void Feed(std::string_view bytes);
  void Resize(int columns, int rows);

  // What Seen::ch is for the trail (right) cell of a wide character.
  static constexpr char32_t kTrail = 0xFFFFFFFF;
  struct Seen {
    char32_t ch = ' ';
    int fg = -1, bg = -1;  // palette index, -1 for the default colour
    bool bold = false, italic = false, underline = false, blink = false, reverse = false;
  };
  // 1-based like the cell array.
  Seen At(int column, int row) const;
  // What a cell holds: its characters (a base and the joining ones kept
  // with it) and its width, 0 for the second cell of a wide character.
  struct Held {
    std::u32string chars;
    int width = 1;
  };
  Held HeldAt(int column, int row) const;
  // A row's glyphs as UTF-8, trailing blanks kept.
  std::string RowText(int row) const;

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  bool alt_screen = false;
  bool cursor_visible = true;
  int cursor_column = 1, cursor_row = 1;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int columns_, rows_;
};

// What a cell should look like on the terminal; `italic` is whether the
// terminal has italic text (else an italic cell is underlined).
// `shown` is the character a cell of Unicode text shows (its first; kTrail
// for the trail of a wide character), 0 for a code page 437 cell.
VtermModel::Seen Expected(const Cell& cell, DisplayMode mode, bool italic = true, char32_t shown = 0);
// "" when the terminal shows the screen's cells (and blanks beyond column
// 80), a cluster's every character in its cell; otherwise the first
// differences, for the failure message.
std::string CompareWithScreen(const VtermModel& vt, const Screen& screen, DisplayMode mode, bool italic = true);

// The emulator erases in the current background colour. For a terminal
// without that (no bce), this copy of the bytes puts the default colours
// around every sequence that erases or scrolls, and after it the SGRs since
// the last complete one (`pen`, kept from call to call).
std::string WithoutBackgroundErase(std::string_view in, std::string& pen);

}  // namespace platform

// Pens: how attribute bytes are shown in a display mode. An attribute's
// pen is sent as an ECMA-48 SGR; attributes with the same SGR share a pen
// class (the first of them), and a blank's look is what the terminal
// shows of it (its background alone, for most blanks in colour). The
// tables are made once per display mode.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/screen.h"
#include "platform/terminal/caps.h"
#include "platform/terminal/cell_key.h"

namespace platform {

// How attributes are shown.
struct DisplayMode {
  bool monochrome = false;
  Bit7 bit7 = Bit7::Blink;
  friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

// A change from one pen class to another: the complete SGR, or only the
// colour numbers that differ.
struct PenChange {
  enum class Kind : std::uint8_t { kFull, kForeground, kBackground, kColours };
  Kind kind = Kind::kFull;
  int to = kDefaultPen;
};

class Pens {
 public:
  // The SGR that shows an attribute; also which attributes it hides.
  [[gnu::cold]] static std::string Sgr(std::uint8_t attr, DisplayMode mode);
  static bool Invisible(std::uint8_t attr, DisplayMode mode);

  // Makes the tables for a mode and the terminal's glyphs and erasing;
  // false when they were made for that mode already.
  [[gnu::cold]] bool SetUp(DisplayMode mode, const TerminalCaps& caps);
  bool Ready() const { return ready_; }
  const DisplayMode& Mode() const { return mode_; }

  // A cell's key: its glyph, pen class and style, a blank's look with it
  // (an underlined blank is known by its pen).
  [[gnu::always_inline]] CellKey KeyOf(const Cell& cell) const {
    if (invisible_[cell.attr]) return blank_key_[kDefaultPen];
    const int glyph = glyph_key_[cell.ch];
    if ((cell.style | cell.text) != 0) [[unlikely]]
      return StyledKeyOf(cell);
    return glyph == ' ' ? blank_key_[cell.attr] : CellKey::Glyph(glyph, pen_class_[cell.attr]);
  }
  // The text style bits the terminal shows a cell with: italic as
  // underline where it has no italic, and of a blank only its underline.
  [[gnu::always_inline]] std::uint8_t StyleOf(const Cell& cell) const { return cell.style == 0 ? 0 : ShownStyle(cell); }
  // The SGR from style `from` to style `to` in `pen`: the pen afresh when a
  // bit goes off, then the bits to turn on.
  [[gnu::noinline]] void AppendStyle(int pen, std::uint8_t from, std::uint8_t to, std::string& out) const;
  // A blank written or erased in `pen`.
  [[gnu::always_inline]] CellKey BlankKey(int pen) const { return blank_key_[static_cast<std::size_t>(pen)]; }
  // The pen class of a pen or attribute.
  [[gnu::always_inline]] int ClassOf(int pen) const { return pen_class_[static_cast<std::size_t>(pen)]; }
  // The pen class a cell is written in.
  [[gnu::always_inline]] int PenOf(const Cell& cell) const {
    return pen_class_[invisible_[cell.attr] ? kDefaultPen : cell.attr];
  }
  // The pen a cell is drawn in when `pen` was sent last: that pen for a
  // blank it shows the same, else the cell's own.
  [[gnu::always_inline]] int PenFor(const Cell& cell, int pen) const {
    const int own = PenOf(cell);
    return pen >= 0 && own != pen && KeyOf(cell).ByLook() &&
                   look_[static_cast<std::size_t>(pen)] == look_[static_cast<std::size_t>(own)]
               ? pen
               : own;
  }
  // The pen that erases a cell to the way it looks, kNoErase when none does.
  [[gnu::always_inline]] int ErasePen(const Cell& cell) const {
    if (invisible_[cell.attr]) return kDefaultPen;
    if (glyph_key_[cell.ch] != ' ') return kNoErase;
    if ((cell.style | cell.text) == 0) [[likely]]
      return erase_pen_[cell.attr];
    return !cell.IsText() && ShownStyle(cell) == 0 ? erase_pen_[cell.attr] : kNoErase;
  }
  // The first pen whose blanks look as `pen`'s (kNoErase when its blanks
  // are told apart by pen, or for no pen).
  int LookOf(int pen) const { return pen >= 0 ? look_[static_cast<std::size_t>(pen)] : kNoErase; }
  // Whether an attribute's text is hidden (shown as blanks).
  bool Hidden(std::uint8_t attr) const { return invisible_[attr]; }
  // The pen to erase blanks of `pen`'s look with: `sent` (the pen last
  // sent) when it erases them the same (no change), else `next` (the pen
  // of what is drawn after the erase) when it does, else `pen`.
  int ErasingPen(int pen, int sent, int next = kUnknown) const;

  // The shortest change from one pen class (kUnknown: not known) to another,
  // its size and its bytes.
  PenChange Change(int from, int to) const;
  std::size_t Size(const PenChange& change) const;
  void Append(const PenChange& change, std::string& out) const;
  std::size_t ChangeSize(int from, int to) const { return Size(Change(from, to)); }

 private:
  // In colour: a pen's SGR colour numbers and whether it blinks.
  struct Parts {
    int fg = 0, bg = 0;
    bool blink = false;
  };
  [[gnu::cold]] void SetUpLooks();
  // The key of a cell of Unicode text, or of one with a text style.
  [[gnu::cold]] CellKey StyledKeyOf(const Cell& cell) const;
  [[gnu::cold]] std::uint8_t ShownStyle(const Cell& cell) const;
  // A pen's SGR in this mode, made the first time it is asked for.
  const std::string& SgrOf(int pen) const;

  bool ready_ = false;
  DisplayMode mode_;
  // Per pen (the 256 attributes and kDefaultPen): its SGR (empty until
  // first needed), its class, its parts, its look and a blank's key in it.
  mutable std::array<std::string, 257> sgr_;
  std::array<int, 257> pen_class_{};
  std::array<Parts, 257> parts_{};
  std::array<int, 257> look_{};
  std::array<CellKey, 257> blank_key_{};
  // Per attribute: the pen that erases a blank of it, and whether it hides text.
  std::array<int, 256> erase_pen_{};
  std::array<bool, 256> invisible_{};
  std::array<int, 256> glyph_key_{};  // per byte, blanks as 20h
  std::array<std::uint8_t, 8> shown_style_{};  // per text style
};

}  // namespace platform

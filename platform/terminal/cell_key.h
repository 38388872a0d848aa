// A cell as the writer compares it with what the terminal shows: the
// glyph it is sent as (a code page 437 byte, or the screen's number of a
// Unicode text and the cell's part of it) and the class of its pen; a blank
// that shows its background alone carries its look too, so that blanks of
// one look match whatever pen they were written in.
#pragma once

#include <cstdint>

namespace platform {

// Values of a pen, a look or a place the writer does not know.
inline constexpr int kUnknown = -1;
// No pen: the cell cannot be erased to the way it looks.
inline constexpr int kNoErase = -2;
// A pen value no attribute byte has: the terminal's default colours.
inline constexpr int kDefaultPen = 256;

class CellKey {
 public:
  // Left unset, so that rows of keys are copied as plain memory.
  CellKey() = default;
  // A glyph (0-255, a blank as 20h) in a pen class (0-256), drawn in a
  // text style (text_style bits as the terminal shows them).
  static constexpr CellKey Glyph(int glyph, int pen, int style = 0) {
    return CellKey(glyph | pen << kPenShift | style << kStyleShift);
  }
  // A cell of Unicode text (Cell::TextNumber and Cell::Part) in a pen
  // class and style.
  static constexpr CellKey Text(int number, int part, int pen, int style = 0) {
    return CellKey(static_cast<int>(kTextBit | static_cast<unsigned>(number & 0x1FF) |
                                    static_cast<unsigned>(number >> 9 | part << 5) << kLookShift) |
                   pen << kPenShift | style << kStyleShift);
  }
  // What the terminal shows is not known: matches no cell.
  static constexpr CellKey Unknown() { return CellKey(kUnknownGlyph); }
  // The part of a wide character the key shows (a cell_part value), 0 for
  // a code page 437 glyph.
  constexpr int Part() const { return (bits_ & static_cast<int>(kTextBit)) != 0 ? bits_ >> (kLookShift + 5) & 3 : 0; }
  // A blank in a pen class; `look` is the pen that stands for the blanks
  // that look the same, kNoErase when blanks of this pen are told apart
  // by pen.
  static constexpr CellKey Blank(int pen, int look) {
    return CellKey(' ' | pen << kPenShift | (look >= 0 ? kLookBit | look << kLookShift : 0));
  }

  // A blank known by its look, which any pen of that look may write.
  constexpr bool ByLook() const { return (bits_ & kLookBit) != 0; }
  // The same key, or blanks of one look, whose foreground colours no one sees.
  constexpr bool Matches(CellKey other) const {
    return bits_ == other.bits_ ||
           ((bits_ & other.bits_ & kLookBit) != 0 && (bits_ >> kLookShift) == (other.bits_ >> kLookShift));
  }
  // The key with a blank's pen left out: equal for keys that match.
  constexpr CellKey Look() const { return ByLook() ? CellKey((bits_ & ~((1 << kLookShift) - 1)) | ' ') : *this; }
  // The key as one number, for hashing a row.
  constexpr std::uint32_t Bits() const { return static_cast<std::uint32_t>(bits_); }
  friend constexpr bool operator==(CellKey, CellKey) = default;

 private:
  // Bits 0-8 the glyph, 9-17 the pen class, 18-26 the look, 27 whether
  // the look decides, 28-30 the style. With bit 31 (text) bits 0-8 hold
  // the text's number's low bits, 18-22 its high bits and 23-24 the part.
  static constexpr int kPenShift = 9, kLookShift = 18, kStyleShift = 28;
  static constexpr int kLookBit = 1 << 27;
  static constexpr unsigned kTextBit = 1u << 31;
  // A glyph no byte is (a byte's is at most FFh).
  static constexpr int kUnknownGlyph = 0x1FF;
  constexpr explicit CellKey(int bits) : bits_(bits) {}
  int bits_;
};

}  // namespace platform

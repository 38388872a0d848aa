// Video detection, direct writes of characters and attributes, frames and
// panels.
#include <algorithm>

#include "toolkit/toolkit.h"

namespace toolkit {

namespace {

// Calls each(cell, offset) for the cells from the linear index first on,
// count of them, that lie on the screen; offset counts from first.
template <typename Each>
void ForCellsOnScreen(platform::Screen& screen, int first, int count, Each each) {
  // Clamping both ends drops cells off the screen while each kept cell still gets its own
  // character. With first = -2 and count = 5, indexes 0 to 2 are visited with offsets 2 to 4, so a
  // text loses its first two characters instead of shifting.
  const int end = std::min(first + count, screen.CellCount());
  for (int index = std::max(first, 0); index < end; ++index) each(screen.Linear(index), index - first);
}

// FrameStyle fills this by position, so the order of the fields must match its initialisers.
struct FrameChars {
  std::uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

// Style 0 is a frame of blanks, 1 single lines, 2 double lines, 3 single horizontals with double
// verticals, and 4 the reverse.
FrameChars FrameStyle(int style) {
  switch (style) {
    case 0: return {0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
    case 1: return {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
    case 2: return {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
    case 3: return {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA};
    case 4: return {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3};
    // Any other style is itself the character for all six parts, cut to a byte: 0x2A draws a frame
    // of asterisks.
    default: {
      auto c = static_cast<std::uint8_t>(style);
      return {c, c, c, c, c, c};
    }
  }
}

std::string_view Cut80(std::string_view s) { return s.substr(0, std::min<std::size_t>(s.size(), 80)); }

}  // namespace

Toolkit::Toolkit(platform::Platform& platform) : platform_(platform), cursor_(platform, windows) { Start(); }

void Toolkit::Start() {
  ScreenInit();
  // Saved windows are dropped without putting their cells back. ScreenInit has to come first,
  // because the cursor line below is chosen from the segment it sets.
  windows = WindowState{};
  windows.NormalCursorTop = screen_output.ScreenSegment == kMonoSegment ? 12 : 6;
  input.MonoDisplay = VideoMode() == 7;
  // The console's retrace wait and the system timer have no counterpart on
  // a terminal: nothing is set up for them.
}

void Toolkit::ScreenInit() { screen_output.ScreenSegment = VideoMode() == 7 ? kMonoSegment : kColourSegment; }

int Toolkit::VideoMode() const { return screen().VideoMode(); }

// Answers from the segment stored by the last ScreenInit, so a later change of video mode shows
// here only after that runs again.
bool Toolkit::IsColourScreen() const { return screen_output.ScreenSegment == kColourSegment; }

// A colour terminal behaves like a VGA: bright backgrounds, no snow.
bool Toolkit::IsEgaOrVga() const { return VideoMode() != 7; }

platform::Cell* Toolkit::CellAt(int index) const {
  if (index < 0 || index >= screen().CellCount()) return nullptr;
  return &screen().Linear(index);
}

void Toolkit::PutRow(int x, int y, std::uint8_t attr, std::string_view s, std::uint8_t style) {
  platform::Screen& cells = screen();
  if (y < 1 || y > cells.Rows()) return;
  const int last = std::min(cells.Columns(), x + static_cast<int>(s.size()) - 1);
  for (int column = std::max(x, 1); column <= last; ++column)
    cells.At(column, y) =
        platform::Cell{static_cast<std::uint8_t>(s[static_cast<std::size_t>(column - x)]), attr, style};
}

void Toolkit::FillRow(int x1, int x2, int y, std::uint8_t attr) {
  platform::Screen& cells = screen();
  if (y < 1 || y > cells.Rows()) return;
  for (int column = std::max(x1, 1), last = std::min(x2, cells.Columns()); column <= last; ++column)
    cells.At(column, y) = platform::Cell{' ', attr, 0};
}

void Toolkit::PutString(int x, int y, std::uint8_t attr, std::string_view s, std::uint8_t style) {
  ForCellsOnScreen(screen(), Index(x, y), static_cast<int>(s.size()), [&](platform::Cell& cell, int i) {
    cell = platform::Cell{static_cast<std::uint8_t>(s[static_cast<std::size_t>(i)]), attr, style};
  });
}

// Keeps the attribute of each cell, so the text takes on the colours already there.
void Toolkit::PutChars(int x, int y, std::string_view s) {
  ForCellsOnScreen(screen(), Index(x, y), static_cast<int>(s.size()),
                   [&](platform::Cell& cell, int i) { cell.ch = static_cast<std::uint8_t>(s[static_cast<std::size_t>(i)]); });
}

// The count is taken as 16 bits: 0 paints nothing, but -1 becomes 65535 and paints on towards the
// end of the screen.
void Toolkit::PutAttrs(int x, int y, std::uint8_t attr, int count) {
  ForCellsOnScreen(screen(), Index(x, y), static_cast<std::uint16_t>(count), [attr](platform::Cell& cell, int) { cell.attr = attr; });
}

void Toolkit::PutText(int x, int y, int fore, int back, std::string_view s) {
  PutString(x, y, MakeAttr(fore, back), Cut80(s));
}

void Toolkit::PutCentred(int left, int right, int y, int fore, int back, std::string_view s) {
  // The cut comes before measuring, so the centring uses the length that is really written.
  s = Cut80(s);
  const int width = right - left + 1;
  const int length = static_cast<int>(s.size());
  // An odd spare column goes to the right: 11 characters in columns 1 to 80 start at 1 + 69 / 2 =
  // 35. A text as wide as the field or wider starts at left and may run past right.
  const int x = length >= width ? left : left + (width - length) / 2;
  PutText(x, y, fore, back, s);
}

void Toolkit::PaintArea(int x1, int y1, int x2, int y2, int fore, int back) {
  for (int row = y1; row <= y2; ++row) PutAttrs(x1, row, MakeAttr(fore, back), x2 - x1 + 1);
}

void Toolkit::BlankArea(int x1, int y1, int x2, int y2, int fore, int back) {
  // RepeatChar returns a single character for counts above 80, and a longer row would carry on
  // into the next one.
  x2 = std::min(x2, 80);
  for (int row = y1; row <= y2; ++row) PutString(x1, row, MakeAttr(fore, back), RepeatChar(x2 - x1 + 1, ' '));
}

// Draws the border only and leaves the inside alone. It needs x2 > x1: for equal columns
// RepeatChar takes -1 as 255 and returns one character, which lands at x1 + 1.
void Toolkit::DrawFrame(int x1, int y1, int x2, int y2, int fore, int back, int style) {
  const FrameChars f = FrameStyle(style);
  const std::uint8_t attr = MakeAttr(fore, back);
  const std::string horizontal = RepeatChar(x2 - x1 - 1, f.horizontal);
  const std::string vertical(1, static_cast<char>(f.vertical));
  PutString(x1, y1, attr, std::string(1, static_cast<char>(f.top_left)));
  PutString(x1 + 1, y1, attr, horizontal);
  PutString(x2, y1, attr, std::string(1, static_cast<char>(f.top_right)));
  for (int row = y1 + 1; row <= y2 - 1; ++row) {
    PutString(x1, row, attr, vertical);
    PutString(x2, row, attr, vertical);
  }
  PutString(x1, y2, attr, std::string(1, static_cast<char>(f.bottom_left)));
  PutString(x1 + 1, y2, attr, horizontal);
  PutString(x2, y2, attr, std::string(1, static_cast<char>(f.bottom_right)));
}

// The blanking must come first, or it would wipe the frame. The frame sits one column in on each
// side, so a panel over columns 10 to 30 has its frame at 11 and 29 with a blank margin outside.
void Toolkit::DrawPanel(int x1, int y1, int x2, int y2, int fore, int back, int style) {
  BlankArea(x1, y1, x2, y2, fore, back);
  DrawFrame(x1 + 1, y1, x2 - 1, y2, fore, back, style);
}

// On a terminal both adapter classes that have the switch (2 and 3) set the
// meaning of bit 7 on the screen.
void UseBrightBackgrounds(platform::Screen& screen, int adapter_class) {
  if (adapter_class == 2 || adapter_class == 3) screen.SetBit7(platform::Bit7::BrightBackground);
}

void UseBlinking(platform::Screen& screen, int adapter_class) {
  if (adapter_class == 2 || adapter_class == 3) screen.SetBit7(platform::Bit7::Blink);
}

}  // namespace toolkit

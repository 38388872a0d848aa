#include "viewer/runner/viewer_swap_image.h"

#include <optional>

namespace runner {

namespace {

// Appends values in a fixed layout, low byte first, with no padding between them.
class ByteWriter {
 public:
  void U8(std::uint8_t v) { bytes.push_back(v); }
  // Only the low 16 bits are kept: 0x1234 becomes 0x34, 0x12.
  void U16(unsigned v) {
    U8(static_cast<std::uint8_t>(v & 0xFF));
    U8(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  // The length goes first, so the text may hold any byte, zero included.
  void Text(const std::string& s) {
    U32(static_cast<std::uint32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  // The prefix counts cells, not bytes: 2000 cells take 4 + 4000 bytes.
  void Cells(const std::vector<platform::Cell>& cells) {
    U32(static_cast<std::uint32_t>(cells.size()));
    for (const platform::Cell& cell : cells) {
      U8(cell.ch);
      U8(cell.attr);
    }
  }
  std::vector<std::uint8_t> bytes;
};

// Reads what ByteWriter wrote; once anything is missing every read gives 0
// and ok() turns false.
class ByteReader {
 public:
  // The span is borrowed, so the bytes must outlive the reader.
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t U8() {
    if (at_ >= bytes_.size()) {
      ok_ = false;
      return 0;
    }
    return bytes_[at_++];
  }
  unsigned U16() {
    // The low byte is read in a statement of its own because C++ does not fix the order in which
    // the operands of | are evaluated. U32 does the same with its halves.
    unsigned low = U8();
    return low | (static_cast<unsigned>(U8()) << 8);
  }
  std::uint32_t U32() {
    std::uint32_t low = U16();
    return low | (static_cast<std::uint32_t>(U16()) << 16);
  }
  bool Bool() { return U8() != 0; }
  std::string Text() {
    std::uint32_t size = U32();
    // The length is checked against what is left before anything is copied, so a bad prefix cannot
    // cause a read past the end. Comparing with the remainder also avoids a sum that could
    // overflow.
    if (size > bytes_.size() - std::min(at_, bytes_.size())) {
      ok_ = false;
      return {};
    }
    std::string s(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + size));
    at_ += size;
    return s;
  }
  std::vector<platform::Cell> Cells() {
    std::uint32_t count = U32();
    // Dividing the remainder by two avoids overflow in count * 2. With 7 bytes left, at most 3
    // cells are accepted. The check comes before the vector is allocated.
    if (count > (bytes_.size() - std::min(at_, bytes_.size())) / 2) {
      ok_ = false;
      return {};
    }
    std::vector<platform::Cell> cells(count);
    for (platform::Cell& cell : cells) {
      cell.ch = U8();
      cell.attr = U8();
    }
    return cells;
  }
  // Leftover bytes count as failure too, since they mean that the writer and the reader disagree
  // on the layout.
  bool ok() const { return ok_ && at_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// Holds a decoded screen until the rest of the image is checked; ReadScreen overwrites every
// default.
struct ScreenPart {
  std::vector<platform::Cell> cells;
  int cursor_column = 1, cursor_row = 1, cursor_top = 6, cursor_bottom = 7;
  platform::Bit7 bit7 = platform::Bit7::Blink;
  int window_left = 1, window_top = 1, window_right = 80, window_bottom = 25;
  std::uint8_t attr = 0x07;
};

// ReadScreen mirrors this order. Cursor and window values take one byte each, so they come back
// unchanged only within 0..255.
void SaveScreen(ByteWriter& out, platform::Platform& platform) {
  platform::Screen& screen = platform.screen;
  std::vector<platform::Cell> cells(static_cast<std::size_t>(screen.CellCount()));
  for (int i = 0; i < screen.CellCount(); ++i) cells[static_cast<std::size_t>(i)] = screen.Linear(i);
  out.Cells(cells);
  out.U8(static_cast<std::uint8_t>(screen.CursorColumn()));
  out.U8(static_cast<std::uint8_t>(screen.CursorRow()));
  out.U8(static_cast<std::uint8_t>(screen.CursorTop()));
  out.U8(static_cast<std::uint8_t>(screen.CursorBottom()));
  // The blink mode is stored as 0 or 1 rather than as the enum's own value, and is read back with
  // Bool.
  out.U8(screen.GetBit7() == platform::Bit7::BrightBackground ? 1 : 0);
  platform::Console& console = platform.console;
  out.U8(static_cast<std::uint8_t>(console.WindowLeft()));
  out.U8(static_cast<std::uint8_t>(console.WindowTop()));
  out.U8(static_cast<std::uint8_t>(console.WindowRight()));
  out.U8(static_cast<std::uint8_t>(console.WindowBottom()));
  out.U8(console.Attr());
}

ScreenPart ReadScreen(ByteReader& in) {
  ScreenPart part;
  part.cells = in.Cells();
  part.cursor_column = in.U8();
  part.cursor_row = in.U8();
  part.cursor_top = in.U8();
  part.cursor_bottom = in.U8();
  part.bit7 = in.Bool() ? platform::Bit7::BrightBackground : platform::Bit7::Blink;
  part.window_left = in.U8();
  part.window_top = in.U8();
  part.window_right = in.U8();
  part.window_bottom = in.U8();
  part.attr = in.U8();
  return part;
}

void PutScreenBack(const ScreenPart& part, platform::Platform& platform) {
  platform::Screen& screen = platform.screen;
  // The cells that still fit, should the screen have changed size meanwhile.
  for (int i = 0; i < screen.CellCount() && i < static_cast<int>(part.cells.size()); ++i)
    screen.Linear(i) = part.cells[static_cast<std::size_t>(i)];
  // The console's window first: setting it homes the cursor.
  platform.console.SetWindow(part.window_left, part.window_top, part.window_right, part.window_bottom);
  platform.console.SetAttr(part.attr);
  // The cursor position must follow SetWindow, which would otherwise move it home again.
  screen.SetCursorPosition(part.cursor_column, part.cursor_row);
  screen.SetCursorShape(part.cursor_top, part.cursor_bottom);
  screen.SetBit7(part.bit7);
}

// Only the slots below count are written, and each of them must hold a record because it is
// dereferenced. With no open windows the part is just two bytes.
void SaveWindows(ByteWriter& out, const toolkit::WindowState& windows) {
  out.U8(static_cast<std::uint8_t>(windows.count));
  out.U8(windows.NormalCursorTop);
  for (int n = 0; n < windows.count; ++n) {
    const toolkit::WindowRecord& record = *windows.slots[static_cast<std::size_t>(n)];
    // The eight values are stored as single bytes, in the order that ReadWindows lists their
    // addresses.
    for (int v : {record.X1, record.Y1, record.X2, record.Y2, record.CursorColumn, record.CursorRow, record.CursorTop,
                  record.CursorBottom})
      out.U8(static_cast<std::uint8_t>(v));
    out.Cells(record.cells);
  }
}

std::optional<toolkit::WindowState> ReadWindows(ByteReader& in) {
  toolkit::WindowState windows;
  windows.count = in.U8();
  windows.NormalCursorTop = in.U8();
  // The count is checked before it is used as an index, so a bad image cannot write outside the
  // slots. Giving up here leaves the reader in the middle of the data, so nothing read after it
  // may be used.
  if (windows.count > toolkit::kWindowSlots) return std::nullopt;
  for (int n = 0; n < windows.count; ++n) {
    toolkit::WindowRecord record;
    for (int* v : {&record.X1, &record.Y1, &record.X2, &record.Y2, &record.CursorColumn, &record.CursorRow, &record.CursorTop,
                   &record.CursorBottom})
      *v = in.U8();
    record.cells = in.Cells();
    windows.slots[static_cast<std::size_t>(n)] = std::move(record);
  }
  return windows;
}

void SaveViewerState(ByteWriter& out, const viewer::Viewer& v) {
  const viewer::ViewerState& s = v.state;
  out.U16(static_cast<unsigned>(s.ScreenRows));
  for (std::uint8_t b : {s.AdapterClass, s.StartAttr, s.CurrentKey, static_cast<std::uint8_t>(s.CurrentKeyExtended),
                         static_cast<std::uint8_t>(s.EnterRepeatsSearch), s.LastPromptKey})
    out.U8(b);
  const viewer::WindowViewState& w = v.window();
  out.U32(w.FirstLine);
  for (std::uint8_t b : {w.HorizontalOffset, w.NormalAttr, w.HighlightAttr, w.StatusAttr, w.MessageAttr, w.HitColour}) out.U8(b);
  out.Text(w.MarginText);
  out.U32(v.menu.SectionChoice);
  out.U8(v.menu.TitleWidth);
  const image::LineDecoderState& d = v.decoder;
  for (bool b : {d.LastLineWasCellLine, d.LineBeganWithEsc, d.LineBeganWithNul}) out.U8(b ? 1 : 0);
}

struct ViewerPart {
  viewer::ViewerState state;
  viewer::WindowViewState window;
  viewer::MenuState menu;
  image::LineDecoderState decoder;
};

ViewerPart ReadViewerState(ByteReader& in) {
  ViewerPart p;
  p.state.ScreenRows = static_cast<int>(in.U16());
  p.state.AdapterClass = in.U8();
  p.state.StartAttr = in.U8();
  p.state.CurrentKey = in.U8();
  p.state.CurrentKeyExtended = in.Bool();
  p.state.EnterRepeatsSearch = in.Bool();
  p.state.LastPromptKey = in.U8();
  p.window.FirstLine = in.U32();
  for (std::uint8_t* b : {&p.window.HorizontalOffset, &p.window.NormalAttr, &p.window.HighlightAttr, &p.window.StatusAttr,
                          &p.window.MessageAttr, &p.window.HitColour})
    *b = in.U8();
  p.window.MarginText = in.Text();
  p.menu.SectionChoice = in.U32();
  p.menu.TitleWidth = in.U8();
  p.decoder.LastLineWasCellLine = in.Bool();
  p.decoder.LineBeganWithEsc = in.Bool();
  p.decoder.LineBeganWithNul = in.Bool();
  return p;
}

}  // namespace

SwapImage ViewerSwapImage(viewer::Viewer& viewer) {
  return SwapImage{
      [&viewer] {
        ByteWriter out;
        SaveScreen(out, viewer.platform());
        SaveWindows(out, viewer.toolkit().windows);
        SaveViewerState(out, viewer);
        return std::move(out.bytes);
      },
      [&viewer](std::span<const std::uint8_t> bytes) {
        ByteReader in(bytes);
        ScreenPart screen = ReadScreen(in);
        std::optional<toolkit::WindowState> windows = ReadWindows(in);
        ViewerPart own = ReadViewerState(in);
        if (!windows || !in.ok()) return false;
        PutScreenBack(screen, viewer.platform());
        viewer.toolkit().windows = std::move(*windows);
        viewer.state = own.state;
        viewer.RestoreWindow(std::move(own.window));
        viewer.menu = own.menu;
        viewer.decoder = own.decoder;
        return true;
      }};
}

}  // namespace runner

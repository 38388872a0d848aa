// The one place that knows how cells look on a terminal. It keeps a copy of
// what the terminal shows ("last presented"), where the terminal's cursor is
// and which attribute it last sent, and appends to a byte buffer only what
// changed since. Where the bytes go (the tty, or memory for tests and
// benchmarks) is the caller's business.
//
// The writer drives the terminal with terminfo strings for cursor motion,
// scrolling regions, clearing and the cursor, but composes attributes
// itself as ECMA-48 SGR: terminfo's setaf/setab cannot give a bright
// background on 8-colour entries, its sgr has no colours, and one complete
// SGR per change is both shorter and stateless.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/parameterized.h"
#include "platform/screen.h"

namespace platform {

// How one code page 437 byte is sent: the bytes (at most four), and
// whether they need the terminal's line-drawing set.
struct Glyph {
  char code[4] = {};
  std::uint8_t size = 0;
  bool line_drawing = false;
  constexpr std::string_view bytes() const { return {code, size}; }
  constexpr bool Blank() const { return size == 1 && code[0] == ' ' && !line_drawing; }
};
using GlyphTable = std::array<Glyph, 256>;

// Every glyph as UTF-8 (00h and FFh are blanks), as constant data.
extern const GlyphTable kUtf8Glyphs;
// For a locale that is not UTF-8: ASCII as itself, box and block graphics
// through the terminal's line-drawing set (terminfo acsc) when it has them,
// other glyphs as the locale's own character when `local` gives one, and
// "+", "-", "|", "#" or "?" otherwise.
GlyphTable LegacyGlyphs(std::string_view acsc, const std::function<std::string(char32_t)>& local);

struct TerminalCaps {
  // 0-based row and column.
  Parameterized cursor_to;  // (row, column)
  // 0-based, inclusive; empty when the terminal has no scrolling region.
  Parameterized scroll_region;  // (top, bottom)
  bool region_homes_cursor = false;  // the cursor is at the top left after it (DECSTBM)
  std::string index;          // scroll up by one at the region's bottom
  std::string reverse_index;  // scroll down by one at the region's top
  // The region scrolled up or down by a count, the cursor anywhere in it
  // (each empty when there is none).
  Parameterized scroll_up, scroll_down;  // (count)
  std::string clear_all;      // clears and homes the cursor
  std::string hide_cursor;
  std::string show_cursor;
  // Cursor shape: 2 steady block, 4 steady underline; empty when none.
  Parameterized cursor_style;  // (style)
  std::string enter_line_drawing;
  std::string exit_line_drawing;
  // Synchronized output around full redraws.
  std::string begin_sync = "\x1b[?2026h";
  std::string end_sync = "\x1b[?2026l";
  const GlyphTable* glyphs = &kUtf8Glyphs;

  // Erasing (each empty when the terminal has none). With background
  // colour erase the erased cells take the current background colour,
  // without it the terminal's default colours.
  bool background_erase = false;
  std::string erase_line;  // to the end of the line, cursor stays
  Parameterized erase_cells;  // (count), cursor stays

  // Relative and one-axis cursor moves (each empty when there is none).
  // The one-step down move may scroll at the bottom margin (it is a line
  // feed on most terminals); the counted moves never scroll.
  std::string line_start;
  std::string left_one, right_one, up_one, down_one;
  Parameterized left, right, up, down;  // (count)
  Parameterized column_to;  // (column), 0-based
  Parameterized row_to;     // (row), 0-based

  // ECMA-48 as xterm, tmux and the Linux console understand it.
  static TerminalCaps Ansi();
};

// What one presentation sent, and its limit: the least that any of the
// plans the writer tried (drawing over what the terminal shows, or after
// scrolling or blanking a block of rows, each in either row order) could
// have sent for it. A plan's limit is its scrolling as sent, then for each
// run of changed cells the cheapest way in (a move from where the last run
// left the cursor, or rewriting the unchanged cells before it from there
// or from the row's start), its glyphs, each run of like blanks as the
// cheaper of its blanks and its erase, and a colour change wherever the
// colour changes. The cursor's own placement is not counted.
struct FrameCounters {
  int cells_sent = 0;     // cells written as glyphs
  int cells_erased = 0;   // cells cleared by an erase
  int cells_skipped = 0;  // cells that already showed what they should
  int moves = 0;
  int colour_changes = 0;
  int scrolls = 0;
  std::size_t bytes = 0;
  std::size_t limit = 0;
  FrameCounters& operator+=(const FrameCounters& more) {
    cells_sent += more.cells_sent;
    cells_erased += more.cells_erased;
    cells_skipped += more.cells_skipped;
    moves += more.moves;
    colour_changes += more.colour_changes;
    scrolls += more.scrolls;
    bytes += more.bytes;
    limit += more.limit;
    return *this;
  }
  // What was counted since `before`.
  friend FrameCounters operator-(const FrameCounters& now, const FrameCounters& before) {
    return FrameCounters{now.cells_sent - before.cells_sent,     now.cells_erased - before.cells_erased,
                         now.cells_skipped - before.cells_skipped, now.moves - before.moves,
                         now.colour_changes - before.colour_changes, now.scrolls - before.scrolls,
                         now.bytes - before.bytes,               now.limit - before.limit};
  }
};

// How attributes are shown.
struct DisplayMode {
  bool monochrome = false;
  Bit7 bit7 = Bit7::Blink;
  friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

class TerminalWriter {
 public:
  explicit TerminalWriter(TerminalCaps caps) : caps_(std::move(caps)) {}

  // Appends what makes the terminal show the screen's cells and cursor.
  // The terminal has `columns` x `rows`; columns beyond 80 stay blank.
  void Present(const Screen& screen, DisplayMode mode, int columns, int rows, std::string& out);
  // Rows top..bottom (1-based) moved by `lines` (positive: down) in the
  // cells; the next Present shows that with the terminal's scrolling.
  void NoteScroll(int top, int bottom, int lines);
  // The terminal's content is unknown: the next Present redraws it all.
  void Invalidate();
  // Clears the terminal (of `rows`) and shows one line of text at the top
  // left.
  void Notice(std::string_view text, int columns, int rows, std::string& out);
  // Appends text written where the terminal's cursor is, as a program
  // writing to a terminal in its normal mode would: 13 and 10 sent as they
  // are, every other byte as its glyph, in attr's colours (or the
  // terminal's own without one), and the terminal's default pen after it.
  // What the writer knows of the screen is not touched.
  void AppendFlowingText(std::string_view text, std::optional<std::uint8_t> attr, DisplayMode mode, std::string& out) const;
  // The SGR that shows an attribute; also which glyph hides it.
  static std::string Sgr(std::uint8_t attr, DisplayMode mode);
  static bool Invisible(std::uint8_t attr, DisplayMode mode);
  // Counts of the last Present; its limit only while CountLimits is on
  // (off by default: it costs as much as the drawing).
  const FrameCounters& LastFrame() const { return frame_; }
  void CountLimits(bool on) { count_limits_ = on; }

 private:
  struct Hint {
    int top, bottom, lines;
  };
  static constexpr int kUnknown = -1;
  static constexpr int kNoErase = -2;
  // A pen value no attribute byte has: the terminal's default colours.
  static constexpr int kDefaultPen = 256;

  void SetUpMode(DisplayMode mode);
  void SetUpLooks(DisplayMode mode);
  void FullClear(const Screen& screen, int screen_rows, std::string& out);
  void ResetScrollRegion(std::string& out);
  void SetScrollRegion(int top, int bottom, std::string& out);
  // Rows top..bottom (1-based) whose blanks erase to `pen`; none when top > bottom.
  struct Block {
    int top = 0, bottom = -1, pen = kNoErase;
  };
  Block LongestBlock(const Screen& screen, int screen_rows) const;
  // `drawn_from`: the first row drawn after the scroll.
  void ApplyScroll(const Screen& screen, const Hint& hint, int rows, int drawn_from, std::string& out);
  // Scrolls before the rows, and whether the rows they leave alone come first.
  struct Plan {
    std::vector<Hint> scrolls;
    bool outside_first = false;
  };
  void DrawRows(const Screen& screen, int first, int last, std::string& out);
  void DrawRowCheapest(const Screen& screen, int row, std::string& out);
  void DrawRowCheapestAnew(const Screen& screen, int row, std::string& out);
  // A row drawn in this presentation: what the writer knew as it began
  // (cursor, pen and the row's shown cells), what it sent and what it knew
  // after. The plans tried for a frame draw many rows from the same
  // knowledge; such a row is sent as it was the first time.
  struct RowState {
    int cursor_column, cursor_row;
    bool wrap_pending, line_drawing;
    int pen, region_top, region_bottom;
    std::array<int, kColumns> shown;
    friend bool operator==(const RowState&, const RowState&) = default;
  };
  struct DrawnRow {
    RowState before, after;
    std::string bytes;
    FrameCounters counted;  // what drawing the row added to the counters
  };
  RowState StateOfRow(int row) const;
  void SetStateOfRow(int row, const RowState& state);
  // Drawn rows by row, for the presentation under way; kept only while
  // several plans are tried (one plan draws each row once).
  std::vector<std::vector<DrawnRow>> drawn_rows_;
  bool keep_drawn_rows_ = false;
  // How many of a row's blanks each pen erases (the first few pens; more
  // are counted again when asked) and the row's commonest, found once in
  // a presentation.
  struct RowPens {
    bool known = false, overflow = false;
    int commonest = kNoErase, count = 0;
    std::array<std::pair<int, int>, 6> pens{};
  };
  const RowPens& PensOfRow(const Screen& screen, int row) const;
  mutable std::vector<RowPens> row_pens_;
  void DrawPlan(const Screen& screen, int screen_rows, const Plan& plan, std::string& out);
  void DrawCheapest(const Screen& screen, int screen_rows, std::vector<Hint> hints, std::string& out);
  std::vector<Hint> BlockPlans(const Screen& screen, int screen_rows) const;
  int RowErasePen(const Screen& screen, int row) const;
  int RowErasePenCounted(const Screen& screen, int row) const;
  // What the writer knows of the terminal, kept across a trial drawing:
  // the shown cells of the whole screen, or of one row.
  struct Known {
    std::vector<int> shown;
    std::size_t first_cell;  // where `shown` starts in shown_
    int cursor_column, cursor_row;
    bool wrap_pending;
    int pen;
    bool line_drawing;
    int cursor_visible, cursor_style, region_top, region_bottom;
    FrameCounters frame;
  };
  Known Save(int row = 0) const;  // row 0: the whole screen
  void Restore(Known known);
  void DrawRow(const Screen& screen, int row, std::string& out);
  bool EraseRun(const Screen& screen, int row, int& column, std::string& out);
  std::size_t EraseCost(const Screen& screen, int row, int column, int last, std::size_t erase_size, bool to_line_end) const;
  // In the cell's own pen, or (by default) in the pen last sent when that
  // shows the cell the same.
  void WriteCell(const Screen& screen, int column, int row, std::string& out, bool own_pen = false);
  enum class Cap : std::uint8_t { kCursorTo, kRight, kLeft, kUp, kDown, kColumnTo, kRowTo, kEraseCells, kScrollUp, kScrollDown };
  // The one-step moves, by name, so that a move keeps no pointer.
  enum class Step : std::uint8_t { kNone, kLineStart, kLeftOne, kRightOne, kUpOne, kDownOne };
  const std::string& StepText(Step step) const;
  // A cursor move as the pieces it is sent in, each a step sent a few
  // times or a capability with its numbers: its size is known without
  // building it, and only the move that is sent is built.
  struct Move {
    struct Piece {
      Step step = Step::kNone;  // kNone: the capability
      int repeat = 1;
      Cap cap = Cap::kCursorTo;
      int a = 0, b = 0;
    };
    std::array<Piece, 4> pieces{};
    int count = 0;
    std::size_t size = 0;
  };
  Move StepMove(Step step, int repeat = 1) const;
  Move CapMove(Cap cap, int a, int b = 0) const;
  static Move Joined(Move first, const Move& then);
  void AppendMove(const Move& move, std::string& out) const;
  Move CheapestMove(int from_column, int from_row, int column, int row) const;
  std::optional<Move> VerticalMove(int from_row, int row) const;
  std::optional<Move> HorizontalMove(int from_column, int column) const;
  template <typename Each>
  void EachVerticalMove(int from_row, int row, Each each) const;
  template <typename Each>
  void EachHorizontalMove(int from_column, int column, Each each) const;
  bool StaysClearOfMargins(int from_row, int row) const;
  // A capability with its numbers filled in; empty when the terminal has none.
  const Parameterized& CapString(Cap cap) const;
  std::string Expanded(Cap cap, int a, int b = 0) const { return CapString(cap)(a, b); }
  std::size_t ExpandedSize(Cap cap, int a, int b = 0) const { return CapString(cap).Size(a, b); }
  bool LineFeedSafe(int row) const;
  void MoveTo(int column, int row, std::string& out);
  std::size_t MoveCost(int column, int row) const;
  std::size_t RewriteCost(const Screen& screen, int row, int first, int column) const;
  [[gnu::always_inline]] int PenOf(const Cell& cell) const { return pen_class_[invisible_[cell.attr] ? kDefaultPen : cell.attr]; }
  Move MoveFrom(int from_column, int from_row, bool wrap, int column, int row) const;
  // The sizes of the moves those functions return, found without making
  // the moves (kNoMove where they return none).
  static constexpr std::size_t kNoMove = static_cast<std::size_t>(-1);
  std::size_t VerticalSize(int from_row, int row) const;
  std::size_t HorizontalSize(int from_column, int column) const;
  std::size_t CheapestSize(int from_column, int from_row, int column, int row) const;
  std::size_t MoveFromSize(int from_column, int from_row, bool wrap, int column, int row) const;
  std::size_t RepeatedSize(Step one, int n) const;
  // Those sizes as worked out, kept: along a row by the two columns (for
  // the writer's life), along a column by the two rows (for as long as the
  // scrolling region and the terminal's height stay).
  std::size_t VerticalSizeCounted(int from_row, int row) const;
  std::size_t HorizontalSizeCounted(int from_column, int column) const;
  static constexpr std::uint8_t kSizeUnknown = 0xFE, kSizeNone = 0xFF;
  // A size from a table, worked out by `counted` the first time.
  template <typename Counted>
  static std::size_t KeptSize(std::uint8_t& kept, Counted counted);
  mutable std::vector<std::uint8_t> horizontal_sizes_, vertical_sizes_;
  mutable int vertical_sizes_top_ = kUnknown, vertical_sizes_bottom_ = kUnknown, vertical_sizes_rows_ = 0;
  void SetPen(int pen, std::string& out);
  const std::string& SgrOf(int pen) const;
  std::string PenChange(int from, int to) const;
  std::size_t PenChangeSize(int from, int to) const;
  void PlaceCursor(const Screen& screen, std::string& out);
  // The commonest pen that erases blanks of rows first..last (1-based).
  int CommonestErasePen(const Screen& screen, int first, int last) const;
  // Adds to the limit what rows first..last cost at the least from here.
  void CountLimit(const Screen& screen, int first, int last);
  // A cell's key: its glyph and pen class; a blank that shows its
  // background alone also carries its look (kLookBit and the look above
  // bit 18), for Same.
  static constexpr int kLookBit = 1 << 27;
  [[gnu::always_inline]] int CellKey(const Cell& cell) const {
    if (invisible_[cell.attr]) return blank_key_[kDefaultPen];
    const int glyph = glyph_key_[cell.ch];
    return glyph == ' ' ? blank_key_[cell.attr] : glyph | (pen_class_[cell.attr] << 9);
  }
  // A blank written or erased in `pen`.
  [[gnu::always_inline]] int BlankKey(int pen) const { return blank_key_[static_cast<std::size_t>(pen)]; }
  // Two cells look the same: the same key, or blanks of one look, whose
  // foreground colours no one sees.
  [[gnu::always_inline]] static bool Same(int a, int b) { return a == b || ((a & b & kLookBit) != 0 && (a >> 18) == (b >> 18)); }
  // A key with a blank's pen left out: equal for keys that are Same.
  [[gnu::always_inline]] static int Looks(int key) { return key & kLookBit ? (key & ~((1 << 18) - 1)) | ' ' : key; }
  // The pen a cell is drawn in when `pen` was sent last: that pen for a
  // blank it shows the same, else the cell's own.
  [[gnu::always_inline]] int PenFor(const Cell& cell, int pen) const {
    const int own = PenOf(cell);
    return pen >= 0 && own != pen && (CellKey(cell) & kLookBit) && look_[static_cast<std::size_t>(pen)] == look_[static_cast<std::size_t>(own)] ? pen : own;
  }
  // The pen to erase blanks of `pen`'s look with: the pen last sent when
  // it erases them the same (no change), else `next` (the pen of what is
  // drawn after the erase) when it does, else `pen`.
  int ErasingPen(int pen, int next = kUnknown) const;
  // The pen of the first cell, from row `first` on, that differs from what
  // the terminal shows and is not a blank of `look`; kUnknown when none.
  int FirstDrawnPen(const Screen& screen, int first, int look) const;
  int LookOf(int pen) const { return pen >= 0 ? look_[static_cast<std::size_t>(pen)] : kNoErase; }
  // The pen that erases a cell to the way it looks, kNoErase when none does.
  [[gnu::always_inline]] int ErasePen(const Cell& cell) const {
    if (invisible_[cell.attr]) return kDefaultPen;
    return glyph_key_[cell.ch] == ' ' ? erase_pen_[cell.attr] : kNoErase;
  }

  TerminalCaps caps_;
  bool valid_ = false;
  bool mode_ready_ = false;
  DisplayMode mode_;
  int columns_ = 0, rows_ = 0, screen_rows_ = 0;
  // Per mode: each pen's SGR, the first pen with the same SGR, the pen
  // that erases a blank of each attribute, and which attributes hide text.
  mutable std::array<std::string, 257> sgr_;  // empty until first needed
  std::array<int, 257> pen_class_{};
  std::array<int, 256> erase_pen_{};
  // Per pen: the first pen whose blanks look the same (kNoErase when its
  // blanks are told apart by pen), and the key of a blank in it.
  std::array<int, 257> look_{};
  std::array<int, 257> blank_key_{};
  std::array<bool, 256> invisible_{};
  // In colour: each pen's SGR colour numbers and whether it blinks.
  struct PenParts {
    int fg = 0, bg = 0;
    bool blink = false;
  };
  std::array<PenParts, 257> parts_{};
  std::array<int, 256> glyph_key_{};  // blanks as 20h
  // Last presented cells as CellKey values, kUnknown where not known.
  std::vector<int> shown_;
  std::vector<Hint> hints_;
  int cursor_column_ = kUnknown, cursor_row_ = kUnknown;  // 0-based
  bool wrap_pending_ = false;  // a glyph went into the last column: the column is unknown, the row known
  int pen_ = kUnknown;  // class of the pen last sent
  bool line_drawing_ = false;
  int cursor_visible_ = kUnknown;
  int cursor_style_ = kUnknown;
  int region_top_ = kUnknown, region_bottom_ = kUnknown;  // 0-based
  FrameCounters frame_;
  bool count_limits_ = false;
  // The move last priced from where the cursor was, which is usually the
  // move then sent.
  struct PricedMove {
    int from_column = kUnknown, from_row = kUnknown;
    bool wrap = false;
    int column = kUnknown, row = kUnknown, region_top = kUnknown, region_bottom = kUnknown, rows = 0;
    Move move;
    friend bool operator==(const PricedMove& a, const PricedMove& b) {
      return a.from_column == b.from_column && a.from_row == b.from_row && a.wrap == b.wrap && a.column == b.column && a.row == b.row &&
             a.region_top == b.region_top && a.region_bottom == b.region_bottom && a.rows == b.rows;
    }
  };
  mutable PricedMove priced_;
  // The cheapest move from where the cursor is.
  const Move& MoveFromCursor(int column, int row) const;
};

}  // namespace platform

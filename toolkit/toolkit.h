// The screen-and-keyboard toolkit: direct writing of characters and
// attributes into the screen's cells, frames and panels, saved windows,
// cursor shape and position, the key reader, the one-line editor and the
// string helpers.
//
// Coordinates count from 1. Direct writes address the cells linearly, as a
// PC video buffer is addressed: a string that runs past column 80 carries on
// at the start of the next row, and nothing is clipped to a rectangle. Cells
// beyond the last one of the screen do not exist here; writes to them are
// dropped and reads of them give a blank cell.
//
// Strings are std::string holding code page 437 bytes. Where the system's
// strings have a length limit (255 characters, 80 for screen texts) the
// operations keep it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace toolkit {

// ---- String helpers -------------------------------------------------------

// back * 16 + fore, truncated to 8 bits. A background of 8..15 sets bit 7.
std::uint8_t MakeAttr(int fore, int back);
// count copies of ch; the count is taken as a byte. 0 gives "", a count
// above 80 gives a string of one ch.
std::string RepeatChar(int count, std::uint8_t ch);
// s with a..z turned into A..Z; everything else unchanged.
std::string UpperCase(std::string_view s);
void UpperCaseInPlace(std::string& s);
// count copies of ch (count taken as a byte, 0..255).
std::string CharString(std::uint8_t ch, int count);
// Position (from 1) of the first occurrence of pattern in text, exact byte
// comparison; 0 when there is none or when either string is empty.
int FindPos(std::string_view pattern, std::string_view text);

// How a title answers what a reader typed to name it, letters compared
// without regard to case, from the best: the title starts with the text;
// it does once its leading numbering ("6.", "2.3", "IV.", "A)") is set
// aside; one of its words starts the text.
enum class TitleMatch { None, Word, AfterNumbering, Start };
TitleMatch MatchTitle(std::string_view title, std::string_view typed);
// The first of the titles that matches best; titles.size() for none.
std::size_t FindTitle(const std::vector<std::string_view>& titles, std::string_view typed);
// How far typed is from naming the title by those rules: the least edit
// distance to the title whole, or to its start, its start after the
// numbering or a word's start, each as long as typed.
std::size_t TitleDistance(std::string_view title, std::string_view typed);
// The first of the titles nearest to typed; titles.size() for none.
std::size_t NearestTitle(const std::vector<std::string_view>& titles, std::string_view typed);

// text in at most width columns: a path in it (the longest word holding a
// slash) gives way first, from its start ("..." and the rest, its last
// name kept), and only then the end of the text, after its last whole word
// that fits ("..."). So a message keeps its reason whole.
std::string FitMessage(std::string_view text, std::size_t width);

// UTF-8 text as code page 437 shows it: a character it has as its code,
// any other as ? in each cell it takes.
std::string ShownInCodePage(std::string_view text);

// How common a byte is in running text, letters of both cases counted
// together: 0 for the rarest (control bytes, the upper half), up to 60 for
// the blank. A search looks first for its text's least common byte.
int CommonnessInText(std::uint8_t ch);
// The byte of text that CommonnessInText finds least common (a blank for an
// empty text).
std::uint8_t LeastCommonByte(std::string_view text);

// A pattern prepared once for finding it in many texts, each in time linear
// in its length (Boyer-Moore with the good-suffix rule).
class PatternFinder {
 public:
  explicit PatternFinder(std::string_view pattern);
  PatternFinder(const PatternFinder&) = delete;
  PatternFinder& operator=(const PatternFinder&) = delete;
  // As FindPos(pattern, text).
  int Find(std::string_view text) const;

 private:
  std::string pattern_;
  std::boyer_moore_searcher<std::string::const_iterator> searcher_;
};

// ---- State ----------------------------------------------------------------

constexpr std::uint16_t kMonoSegment = 0xB000;
constexpr std::uint16_t kColourSegment = 0xB800;
constexpr int kWindowSlots = 10;

// The screen-output module.
struct ScreenOutputState {
  // Where the video buffer would live: B000h in mode 7, B800h otherwise. It
  // tells a colour screen from a monochrome one. (A CGA's retrace wait has
  // no counterpart here: nothing waits on a terminal.)
  std::uint16_t ScreenSegment = kColourSegment;
};

// One saved window: the cells under it and the cursor as it was.
struct WindowRecord {
  std::vector<platform::Cell> cells;  // row after row, left to right
  int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  int CursorColumn = 1, CursorRow = 1, CursorTop = 6, CursorBottom = 7;
};

// The windows-and-cursor module.
struct WindowState {
  int count = 0;                                             // open windows
  std::array<std::optional<WindowRecord>, kWindowSlots> slots;  // slot n at [n - 1]
  std::uint8_t NormalCursorTop = 6;                          // 12 on a monochrome screen
};

// The key reader.
struct KeyReaderState {
  bool ExtendedKey = false;  // the latest key was an extended key
};

// The keyboard-and-input module.
struct InputState {
  bool InsertMode = true;    // editing mode of EditLine, kept for the whole run
  bool MonoDisplay = false;  // video mode 7
};

// The hardware cursor: position and scan lines.
struct CursorState {
  int column = 1, row = 1, top = 6, bottom = 7;
  friend bool operator==(const CursorState&, const CursorState&) = default;
};

// How an open line edit follows a change of the screen's size. Row gives
// the row the edit belongs on now; after each resize (once the program has
// redrawn its screen) the edit moves there: DrawLead draws what stands
// before the field on that row, then the field is drawn again with the text
// and the cursor as they were, and the keys that follow edit there. With no
// Row the edit stays where it started.
struct LineFollow {
  std::function<int()> Row;
  std::function<void(int row)> DrawLead;
};

// What an edit takes besides printable ASCII, and how wide its field is.
// The defaults are those of every prompt of the viewer's own.
struct LineEditOptions {
  // Also characters 80h..FEh, and typed glyphs of control codes (the section
  // sign, arrows) as their code page 437 codes; the keyboard reports typed
  // characters while the edit runs.
  bool any_code_page_character = false;
  // Runs for a typed character that cannot be taken (no code page 437 code,
  // or one the console would act on).
  std::function<void(char32_t typed)> refused;
  // Columns of the field when the text may be longer (it scrolls sideways
  // to keep the cursor in view, and may then be longer than 255
  // characters); 0: as many as the text may have.
  int view_width = 0;
  // Runs for a character refused because the text is full.
  std::function<void()> full;
  // The text is UTF-8 (the search of a UTF-8 image): any character typed or
  // pasted is taken but control characters, and the edit goes by grapheme
  // and by cells (Utf8Field), the field showing its characters as they are.
  bool utf8 = false;
};

// Blink/intensity switch of the screen, by adapter class (1 mono, 2 CGA,
// 3 EGA/VGA).
void UseBrightBackgrounds(platform::Screen& screen, int adapter_class);
void UseBlinking(platform::Screen& screen, int adapter_class);

// ---- The cursor -------------------------------------------------------------

// The hardware cursor, its shape and place on the screen, and the console's
// cursor in the coordinates of the console's text window.
class Cursor {
 public:
  Cursor(platform::Platform& platform, const WindowState& windows) : platform_(platform), windows_(windows) {}

  void SetCursorShape(int top, int bottom) { platform_.screen.SetCursorShape(top, bottom); }
  // The normal cursor line of the screen: lines 12-13 on a monochrome
  // screen, 6-7 otherwise.
  void ShowCursor() { SetCursorShape(windows_.NormalCursorTop, windows_.NormalCursorTop + 1); }
  void HideCursor() { SetCursorShape(14, 0); }
  CursorState ReadCursor() const;
  void PlaceCursor(int column, int row) { platform_.screen.SetCursorPosition(column, row); }
  void MoveCursor(int x, int y) { platform_.console.GotoXY(x, y); }
  int CursorX() const { return platform_.console.WhereX(); }
  int CursorY() const { return platform_.console.WhereY(); }

 private:
  platform::Platform& platform_;
  const WindowState& windows_;
};

// ---- The toolkit ----------------------------------------------------------

class Toolkit {
 public:
  // Starts the modules, in order: ScreenInit, the window module (empty
  // stack, normal cursor line), the input module (MonoDisplay).
  explicit Toolkit(platform::Platform& platform);

  ScreenOutputState screen_output;
  WindowState windows;
  KeyReaderState key_reader;
  InputState input;

  platform::Platform& platform() { return platform_; }
  Cursor& cursor() { return cursor_; }

  // Screen output.
  int VideoMode() const;
  bool IsColourScreen() const;
  bool IsEgaOrVga() const;
  void PutString(int x, int y, std::uint8_t attr, std::string_view s, std::uint8_t style = 0);
  // The same within row y alone, on a screen as wide as its cells: what
  // lies past the last column is left out.
  void PutRow(int x, int y, std::uint8_t attr, std::string_view s, std::uint8_t style = 0);
  // A cluster of Unicode text (as platform::unicode::NextCluster shows it)
  // of `width` cells at x, y (within the screen; see Screen::PutText).
  void PutText(int x, int y, std::uint8_t attr, std::string_view cluster, int width, std::uint8_t style = 0) {
    if (y >= 1 && y <= screen().Rows() && x >= 1 && x <= screen().Columns())
      screen().PutText(x, y, cluster, width, attr, style);
  }
  // Columns x1..x2 of row y (within the screen) in attr's blanks.
  void FillRow(int x1, int x2, int y, std::uint8_t attr);
  void PutChars(int x, int y, std::string_view s);
  void PutAttrs(int x, int y, std::uint8_t attr, int count);
  void PutText(int x, int y, int fore, int back, std::string_view s);
  void PutCentred(int left, int right, int y, int fore, int back, std::string_view s);
  void PaintArea(int x1, int y1, int x2, int y2, int fore, int back);
  void BlankArea(int x1, int y1, int x2, int y2, int fore, int back);
  void DrawFrame(int x1, int y1, int x2, int y2, int fore, int back, int style);
  void DrawPanel(int x1, int y1, int x2, int y2, int fore, int back, int style);

  // Windows and cursor.
  void FillRect(int x1, int y1, int x2, int y2, int fore, int back, std::uint8_t ch);
  platform::Cell ReadCell(int x, int y) const;
  std::uint8_t ReadScreenChar(int x, int y) const;
  // The buffer is resized to the rectangle.
  void SaveCells(int x1, int y1, int x2, int y2, std::vector<platform::Cell>& buffer) const;
  void RestoreCells(int x1, int y1, int x2, int y2, std::span<const platform::Cell> buffer);
  void PushWindow(int x1, int y1, int x2, int y2, int fore, int back, int style);
  void PopWindow();

  // Line editor and prompt, through the console.
  std::string EditLine(int x, int y, int max_len, std::string_view default_text, std::uint8_t& last_key,
                       const LineFollow& follow = {}, const LineEditOptions& options = {});
  // After a resize the prompt is drawn again before the field (after the
  // follow's own DrawLead), and the final rewrite lands on the row the edit
  // ended on.
  void PromptLine(int x, int y, int max_len, std::string_view prompt, std::string& answer, std::uint8_t& last_key,
                  const LineFollow& follow = {}, const LineEditOptions& options = {});

  // Key reader: the key as the keyboard gave it (a click, the launcher's
  // control keys, a typed character that is no key), key_reader.ExtendedKey
  // set as GetKey sets it.
  platform::KeyEvent ReadKey();
  // A character, or the scan code of an extended key with
  // key_reader.ExtendedKey set.
  std::uint8_t GetKey() { return ReadKey().Code(); }

 private:
  void Start();
  void ScreenInit();
  platform::Screen& screen() const { return platform_.screen; }
  platform::Console& console() const { return platform_.console; }
  // The cell at a linear index from the top left, or nullptr past the screen.
  platform::Cell* CellAt(int index) const;
  static int Index(int x, int y) { return (y - 1) * platform::kColumns + (x - 1); }

  platform::Platform& platform_;
  Cursor cursor_;
};

}  // namespace toolkit

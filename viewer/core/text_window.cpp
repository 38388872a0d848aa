// The text window between the title row and the status row: drawing a line
// from the image's bytes, scrolling, moving through the document and sideways,
// the colour schemes, the title and status rows and the position indicator.
#include <array>
#include <cstdio>

#include "image/phrase_table.h"
#include "viewer/core/viewer.h"

namespace viewer {

namespace {

using docimage::TextByte;

constexpr int kLastColumn = platform::kColumns;
constexpr int kMaxOffset = 193;
constexpr int kStepLimit = 185;  // the last offset from which a step right is allowed
constexpr std::uint8_t kRightMark = 0xAF;  // "»": the line goes on past the window
constexpr std::uint8_t kLeftMark = 0xAE;   // "«": the window is shifted

struct SchemeColours {
  std::uint8_t normal, highlight, status;
  std::uint8_t all_hits;  // the hits of a search that are not the current one
};

constexpr std::array<SchemeColours, 19> kSchemes = {{
    {0x07, 0x0E, 0x70, 0x60}, {0x07, 0x0C, 0x80, 0x60}, {0x07, 0x0C, 0x40, 0x60}, {0x07, 0x0E, 0x80, 0x60},
    {0x07, 0x0F, 0x1E, 0x60}, {0x0F, 0x0E, 0x4F, 0x2F}, {0x02, 0x03, 0x80, 0x60}, {0x0E, 0x0F, 0x1F, 0x20},
    {0x03, 0x0F, 0x90, 0x60}, {0x03, 0x0F, 0x30, 0x60}, {0x1F, 0x1E, 0x90, 0x6F}, {0x1F, 0x1E, 0x70, 0x6F},
    {0x1F, 0x1E, 0x30, 0x6F}, {0x1E, 0x1F, 0x70, 0x6F}, {0x1A, 0x1F, 0x90, 0x6F}, {0x9F, 0x9E, 0x70, 0x2F},
    {0x5E, 0x5F, 0x40, 0x2F}, {0x8F, 0x8E, 0x70, 0x60}, {0x6E, 0x6F, 0x40, 0x2F},
}};

// Where DrawLine is in a line: the text area offset and what kind of line.
struct LineCursor {
  std::size_t p = 0;
  bool cell = false;
  bool literal = false;
};

}  // namespace

void Viewer::ApplyColourScheme(int scheme) {
  const SchemeColours& c = kSchemes[static_cast<std::size_t>(scheme < 0 ? 0 : scheme > 18 ? 18 : scheme)];
  window.NormalAttr = c.normal;
  window.HighlightAttr = c.highlight;
  window.StatusAttr = c.status;
  window.AllHitsColour = c.all_hits;
}

void Viewer::SetMessageAttr() {
  std::uint8_t scheme = document_.ColourScheme();
  window.MessageAttr = (scheme == 4 || scheme == 7) ? 0x0F : 0x1F;
}

void Viewer::NextColourScheme() {
  if (!IsColourScreen()) return;
  std::uint8_t& scheme = document_.ColourScheme();
  scheme = scheme < 18 ? static_cast<std::uint8_t>(scheme + 1) : 0;
  ApplyColourScheme(scheme);
  SetMessageAttr();
  DrawStatusRows();
  RedrawWindow();
}

void Viewer::DrawLine(docimage::LineNumber line, int row) {
  toolkit::Toolkit& tk = toolkit_;
  const bool compressed = document_.Compressed();
  const int offset = window.HorizontalOffset;
  std::uint8_t textAttr = window.NormalAttr;
  std::uint8_t fillAttr = window.NormalAttr;
  std::uint8_t fillChar = ' ';

  if (line == 0 || line > LineCount()) {
    tk.PutString(1, row, window.NormalAttr, toolkit::CharString(' ', kLastColumn));
    return;
  }

  const docimage::LineBytes text = document_.Line(line);
  LineCursor at;
  at.p = text.start;
  if (compressed && TextByte(text, at.p) == docimage::kLiteralMarker) {
    at.literal = true;
    ++at.p;
  }
  docimage::NoteLineStart(decoder, TextByte(text, at.p));
  at.cell = decoder.LastLineWasCellLine;

  int layout = 0;
  if (at.cell) {
    ++at.p;
  } else {
    auto byteAt = [&](std::size_t i) { return TextByte(text, at.p + i); };
    if (byteAt(0) == '-' && byteAt(1) == 'C' && byteAt(2) == '-') {
      at.p += 3;
    } else if (byteAt(0) == '[' && byteAt(1) == 'X') {
      at.p += 2;
      while (TextByte(text, at.p) != docimage::kLineEnd && TextByte(text, at.p) != ']') ++at.p;
      if (TextByte(text, at.p) == ']') ++at.p;
    }
    layout = document_.Margin();
  }

  auto isPhrase = [&](std::uint8_t b) { return compressed && !at.literal && docimage::IsPhraseCode(b); };
  auto itemWidth = [&](std::uint8_t b) -> int {
    if (b == docimage::kTab) return 8;
    if (isPhrase(b)) return docimage::PhraseFor(b).length;
    if (docimage::IsEmphasisCode(b) || b == docimage::kSoftPageBreak) return 0;
    return 1;
  };

  int col = at.cell ? 1 : document_.Margin() + 1;
  bool wholeLineLeft = false;
  if (offset > 0) {
    while (TextByte(text, at.p) != docimage::kLineEnd && layout <= offset) {
      if (at.cell) {
        docimage::CellRun run = docimage::ReadRun(text, decoder, at.p, window.NormalAttr);
        layout += run.count;
        fillAttr = run.colour;
        fillChar = run.character;
      } else {
        layout += itemWidth(TextByte(text, at.p));
        ++at.p;
      }
    }
    if (TextByte(text, at.p) == docimage::kLineEnd && layout <= offset) {
      wholeLineLeft = true;
      col = 1;
    } else {
      col = layout - offset + 1;
    }
  }

  bool goesOn = false;
  if (!wholeLineLeft) {
    if (offset > 0 && col > 1) tk.PutString(1, row, fillAttr, toolkit::CharString(fillChar, std::min(col - 1, kLastColumn)));
    if (!at.cell && !window.MarginText.empty()) tk.PutString(1, row, window.NormalAttr, window.MarginText);

    for (std::uint8_t b = TextByte(text, at.p); b != docimage::kLineEnd; b = TextByte(text, at.p)) {
      if (at.cell) {
        docimage::CellRun run = docimage::ReadRun(text, decoder, at.p, window.NormalAttr);
        if (col <= kLastColumn && run.count > 0) {
          int n = std::min<int>(run.count, kLastColumn + 1 - col);
          tk.PutString(col, row, run.colour, toolkit::CharString(run.character, n));
          col += n;
        }
        continue;
      }
      if (docimage::IsEmphasisCode(b)) {
        textAttr = docimage::IsEmphasisOn(b) ? window.HighlightAttr : window.NormalAttr;
      } else if (b == docimage::kTab) {
        if (col <= kLastColumn) tk.PutString(col, row, textAttr, toolkit::CharString(' ', std::min(8, kLastColumn + 1 - col)));
        col += 8;
      } else if (isPhrase(b)) {
        std::string_view phrase = docimage::PhraseFor(b).Text();
        // A phrase that does not fit wholly means the line goes on past the
        // window: drawing the bytes after it from the same column would show
        // words that are not in the text.
        if (col + static_cast<int>(phrase.size()) - 1 > kLastColumn) {
          goesOn = true;
          break;
        }
        tk.PutString(col, row, textAttr, phrase);
        col += static_cast<int>(phrase.size());
      } else if (col > kLastColumn) {
        goesOn = true;
        break;
      } else if (b != docimage::kSoftPageBreak) {
        char shown = b == docimage::kFormFeed ? ' ' : static_cast<char>(b);
        tk.PutString(col, row, textAttr, std::string_view(&shown, 1));
        ++col;
      }
      ++at.p;
    }
  }

  if (col > kLastColumn + 1) col = kLastColumn + 1;
  if (col <= kLastColumn) tk.PutString(col, row, textAttr, toolkit::CharString(' ', kLastColumn + 1 - col));
  if (goesOn) tk.PutString(kLastColumn, row, textAttr, std::string(1, static_cast<char>(kRightMark)));
  if (offset > 0) tk.PutString(1, row, textAttr, std::string(1, static_cast<char>(kLeftMark)));
  if (DecorateLine) DecorateLine(line, row);
}

void Viewer::RedrawWindow() {
  for (int row = 2; row <= state.ScreenRows - 1; ++row)
    DrawLine(window.FirstLine + static_cast<docimage::LineNumber>(row - 2), row);
}

void Viewer::ScrollWindow(ScrollDirection direction) {
  platform::Console& console = platform_.console;
  console.SetAttr(window.NormalAttr);
  console.SetWindow(1, 2, kLastColumn, state.ScreenRows - 1);
  console.GotoXY(1, 1);
  if (direction == ScrollDirection::Down) {
    console.InsLine();
  } else {
    console.DelLine();
  }
  console.ResetWindow();
}

void Viewer::LineDown() {
  const docimage::LineNumber h = static_cast<docimage::LineNumber>(TextRows());
  if (window.FirstLine + h - 1 >= LineCount()) return;
  ScrollWindow(ScrollDirection::Up);
  ++window.FirstLine;
  DrawLine(window.FirstLine + h - 1, state.ScreenRows - 1);
}

void Viewer::LineUp() {
  if (window.FirstLine <= 1) return;
  ScrollWindow(ScrollDirection::Down);
  --window.FirstLine;
  DrawLine(window.FirstLine, 2);
}

void Viewer::PageForward() {
  const docimage::LineNumber h = static_cast<docimage::LineNumber>(TextRows());
  if (window.FirstLine + h - 1 >= LineCount()) return;
  window.FirstLine = window.FirstLine + h - 1;
  RedrawWindow();
}

void Viewer::PageBack() {
  const docimage::LineNumber h = static_cast<docimage::LineNumber>(TextRows());
  if (window.FirstLine <= 1) return;
  window.FirstLine = window.FirstLine < h ? 1 : window.FirstLine - (h - 1);
  RedrawWindow();
}

void Viewer::FirstPage() {
  const JumpPlace from = Here();
  window.FirstLine = 1;
  RedrawWindow();
  RememberJump(from);
}

void Viewer::LastPage() {
  const docimage::LineNumber h = static_cast<docimage::LineNumber>(TextRows());
  if (h >= LineCount()) return;
  const JumpPlace from = Here();
  window.FirstLine = LineCount() - h + 1;
  RedrawWindow();
  RememberJump(from);
}

void Viewer::ColumnLeft() {
  if (window.HorizontalOffset == 0) return;
  --window.HorizontalOffset;
  RedrawWindow();
}

void Viewer::ColumnRight() {
  if (window.HorizontalOffset > kStepLimit) return;
  ++window.HorizontalOffset;
  RedrawWindow();
}

void Viewer::ShiftLeft() {
  window.HorizontalOffset = window.HorizontalOffset <= 7 ? 0 : static_cast<std::uint8_t>(window.HorizontalOffset - 8);
  RedrawWindow();
}

void Viewer::ShiftRight() {
  if (window.HorizontalOffset > kStepLimit) return;
  window.HorizontalOffset = static_cast<std::uint8_t>(std::min(window.HorizontalOffset + 8, kMaxOffset));
  RedrawWindow();
}

void Viewer::DrawStatusRows() {
  std::string title(document_.Title());
  title.resize(64, ' ');
  title += SectionCount() > 0 ? " <I>nfo, <M>enu " : "         <I>nfo ";
  toolkit_.PutString(1, 1, window.StatusAttr, title);

  std::string permission;
  switch (document_.OutputPermission()) {
    case 1: permission = "<P>rint, "; break;
    case 2: permission = "<T>o file,"; break;
    case 3: permission = "<P>rint, <T>o file,"; break;
    default: break;
  }
  permission.resize(19, ' ');
  std::string status = " L: " + std::string(10, ' ') + "\x18/\x19" + ", " + "PgUp/Dn,Hm,End, <F>ind, <R>epeat, " +
                       permission + " <Q>uit ";
  CentreAt(1, kLastColumn, state.ScreenRows, window.StatusAttr, status);
  ShowPosition();
}

void Viewer::ShowPosition() {
  const int n = LineCount();
  int last = window.FirstLine + TextRows() - 1;
  if (last > n) last = n;
  // Rounded to the nearest whole percent, halves up.
  long percent = n > 0 ? (200L * last + n) / (2L * n) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%5d%4ld%%", last, percent);
  toolkit_.PutString(4, state.ScreenRows, window.StatusAttr, text);

  const int sections = SectionCount();
  if (sections == 0) return;
  int current = sections;
  for (int i = 1; i <= sections - 1; ++i) {
    if (SectionStart(i + 1) > window.FirstLine) {
      current = i;
      break;
    }
  }
  std::string name = "\x15-";
  name += SectionTitle(current);
  CentreAt(23, 64, 1, window.StatusAttr, name);
}

void Viewer::CentreAt(int x1, int x2, int row, std::uint8_t attr, std::string_view text) {
  const int width = x2 - x1 + 1;
  const int length = static_cast<int>(text.size());
  toolkit_.PutString(length >= width ? x1 : x1 + (width - length) / 2, row, attr, text);
}

void Viewer::WriteHere(std::string_view text) {
  const int x = toolkit_.CursorX();
  const int y = toolkit_.CursorY();
  toolkit_.PutString(x, y, platform_.console.Attr(), text);
  toolkit_.MoveCursor(x + static_cast<int>(text.size()), y);
}

void Viewer::ShowStatusMessage(std::string_view text) {
  constexpr int kMessageColumn = 15;  // behind the position indicator
  std::string shown = " " + std::string(text.substr(0, kLastColumn - kMessageColumn - 1));
  shown.resize(kLastColumn - kMessageColumn + 1, ' ');
  toolkit_.PutString(kMessageColumn, state.ScreenRows, window.MessageAttr, shown);
  status_message_shown_ = true;
}

void Viewer::RememberJump(const JumpPlace& from) {
  if (from == Here()) return;
  std::vector<JumpPlace>& places = jumps.Places;
  if (places.size() == kMaxJumpPlaces) places.erase(places.begin());
  places.push_back(from);
}

void Viewer::JumpBack() {
  std::vector<JumpPlace>& places = jumps.Places;
  if (places.empty()) {
    ShowStatusMessage("No earlier place to go back to");
    return;
  }
  const JumpPlace to = places.back();
  places.pop_back();
  window.FirstLine = to.FirstLine;
  window.HorizontalOffset = to.HorizontalOffset;
  RedrawWindow();
  ShowStatusMessage("Back to line " + std::to_string(to.FirstLine));
}

void Viewer::ClearStatusRow() {
  toolkit_.PutString(1, state.ScreenRows, window.NormalAttr, toolkit::CharString(' ', kLastColumn));
}

}  // namespace viewer

// The text window between the title row and the status row: drawing a line
// from the image's bytes, scrolling, moving through the document and sideways,
// the colour schemes, the title and status rows and the position indicator.
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "image/phrase_table.h"
#include "platform/unicode.h"
#include "viewer/core/viewer.h"

namespace viewer {

namespace {

using image::TextByte;

constexpr int kMaxOffset = 193;
constexpr int kStepLimit = 185;  // the last offset from which a step right is allowed
constexpr std::uint8_t kRightMark = 0xAF;  // "»": the line goes on past the window
constexpr std::uint8_t kLeftMark = 0xAE;   // "«": the window is shifted
constexpr std::uint8_t kCodeBar = 0xDD;  // "▌": a code block's line, in the left column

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

// Draws one document line on one row of the text window, shifted left by
// the window's offset: the line's kind marker is skipped, the part left of
// the window is stepped over, the rest drawn up to the last column, and the
// row is finished with blanks and the marks for a shifted window and a line
// that goes on.
// How a line shows its emphasis: all of it in the highlight colour (the
// classic images, and a long image's chapter and section headings), or
// strong emphasis bold, emphasis italic and underlined text (a long image's
// code) underlined in the highlight colour.
enum class EmphasisShown { Highlight, Styles };

// The text style bits a line style (of a long image's style table) gives a
// heading's characters from its first non-blank one: level 3 bold, levels
// 4 to 6 underlined (not bold); other lines keep their emphasis's bits.
std::uint8_t HeadingStyle(std::uint8_t line_style, std::uint8_t bits) {
  namespace ts = platform::text_style;
  if (line_style == 3) return bits | ts::kBold;
  if (line_style >= 4 && line_style <= image::longimage::kMaxHeadingStyle)
    return static_cast<std::uint8_t>((bits & ~ts::kBold) | ts::kUnderline);
  return bits;
}

class LineDrawer {
 public:
  LineDrawer(toolkit::Toolkit& tk, const WindowViewState& window, image::LineDecoderState& decoder,
             const image::LineBytes& text, bool compressed, int margin, int row, EmphasisShown emphasis,
             std::uint8_t line_style)
      : last_(window.LastColumn),
        tk_(tk),
        window_(window),
        decoder_(decoder),
        text_(text),
        compressed_(compressed),
        margin_(margin),
        row_(row),
        emphasis_(emphasis),
        line_style_(line_style),
        text_attr_(window_.NormalAttr),
        fill_attr_(window_.NormalAttr) {}

  void Draw() {
    const int offset = window_.HorizontalOffset;
    const int layout = SkipLineStart();
    int col = cell_ ? 1 : margin_ + 1;
    std::optional<int> shown = col;
    if (offset > 0) shown = SkipLeftOfWindow(layout, offset);
    bool goes_on = false;
    if (shown) {
      col = *shown;
      DrawLeftEdge(col, offset);
      if (cell_) {
        DrawCellRuns(col);
      } else {
        goes_on = DrawText(col);
      }
    } else {
      col = 1;
    }
    FinishRow(col, goes_on, offset);
  }

 private:
  std::uint8_t Byte(std::size_t ahead = 0) const { return TextByte(text_, p_ + ahead); }
  bool AtEnd() const { return Byte() == image::kLineEnd; }
  bool IsPhrase(std::uint8_t b) const { return compressed_ && !literal_ && image::IsPhraseCode(b); }

  // Columns a byte of an ordinary line takes.
  int ItemWidth(std::uint8_t b) const {
    if (b == image::kTab) return 8;
    if (IsPhrase(b)) return image::PhraseFor(b).length;
    if (image::IsEmphasisCode(b) || b == image::kSoftPageBreak) return 0;
    return 1;
  }

  // Reads the line's kind; the layout column its text starts at.
  int SkipLineStart() {
    p_ = text_.start;
    if (compressed_ && Byte() == image::kLiteralMarker) {
      literal_ = true;
      ++p_;
    }
    cell_ = image::NoteLineStart(decoder_, Byte());
    if (cell_) {
      ++p_;
      return 0;
    }
    SkipKindMarker();
    return margin_;
  }

  // "-C-" of a screen-only line, "[X ... ]" of a program line.
  void SkipKindMarker() {
    if (Byte(0) == '-' && Byte(1) == 'C' && Byte(2) == '-') {
      p_ += 3;
    } else if (Byte(0) == '[' && Byte(1) == 'X') {
      p_ += 2;
      while (!AtEnd() && Byte() != ']') ++p_;
      if (Byte() == ']') ++p_;
    }
  }

  // Steps over what lies left of the window; the column the rest starts
  // at, nullopt when the whole line lies left of it.
  std::optional<int> SkipLeftOfWindow(int layout, int offset) {
    while (!AtEnd() && layout <= offset) {
      if (cell_) {
        image::CellRun run = image::ReadRun(text_, decoder_, p_, window_.NormalAttr);
        layout += run.count;
        fill_attr_ = run.colour;
        fill_char_ = run.character;
      } else {
        // A long image's emphasis goes on into the window; the classic
        // image's colour starts afresh at the window's edge.
        if (emphasis_ == EmphasisShown::Styles && image::IsEmphasisCode(Byte())) ShowEmphasis(Byte());
        if (AtCluster()) {
          // A wide character the window's edge cuts leaves a blank.
          const platform::unicode::Cluster c = ClusterHere(nullptr);
          layout += c.width;
          p_ += c.size;
          continue;
        }
        layout += ItemWidth(Byte());
        ++p_;
      }
    }
    if (AtEnd() && layout <= offset) return std::nullopt;
    return layout - offset + 1;
  }

  // The part of a cell run or tab cut by the window's left edge, and the
  // margin.
  void DrawLeftEdge(int col, int offset) {
    if (offset > 0 && col > 1)
      tk_.PutRow(1, row_, fill_attr_, toolkit::CharString(fill_char_, std::min(col - 1, last_)));
    if (!cell_ && !window_.MarginText.empty()) tk_.PutRow(1, row_, window_.NormalAttr, window_.MarginText);
  }

  void DrawCellRuns(int& col) {
    while (!AtEnd()) {
      image::CellRun run = image::ReadRun(text_, decoder_, p_, window_.NormalAttr);
      if (col > last_ || run.count == 0) continue;
      int n = std::min<int>(run.count, last_ + 1 - col);
      tk_.PutRow(col, row_, run.colour, toolkit::CharString(run.character, n));
      col += n;
    }
  }

  // The bytes of an ordinary line; true when the line goes on past the
  // window.
  bool DrawText(int& col) {
    for (std::uint8_t b = Byte(); b != image::kLineEnd; b = Byte()) {
      if (AtCluster()) {
        if (col > last_) return true;
        if (!DrawCluster(col)) return true;
        continue;
      }
      if (image::IsEmphasisCode(b)) {
        ShowEmphasis(b);
      } else if (b == image::kTab) {
        if (col <= last_)
          tk_.PutRow(col, row_, text_attr_, toolkit::CharString(' ', std::min(8, last_ + 1 - col)), style_);
        col += 8;
      } else if (IsPhrase(b)) {
        std::string_view phrase = image::PhraseFor(b).Text();
        // A phrase that does not fit wholly means the line goes on past the
        // window: drawing the bytes after it from the same column would show
        // words that are not in the text.
        if (col + static_cast<int>(phrase.size()) - 1 > last_) return true;
        tk_.PutRow(col, row_, text_attr_, phrase, style_);
        col += static_cast<int>(phrase.size());
      } else if (col > last_) {
        return true;
      } else if (b != image::kSoftPageBreak) {
        char shown = b == image::kFormFeed ? ' ' : static_cast<char>(b);
        heading_ = heading_ || shown != ' ';
        tk_.PutRow(col, row_, text_attr_, std::string_view(&shown, 1),
                   heading_ ? HeadingStyle(line_style_, style_) : style_);
        ++col;
      }
      ++p_;
    }
    return false;
  }

  // A UTF-8 line's character (with the joining ones after it) at p_;
  // plain ASCII is drawn byte by byte.
  bool AtCluster() const { return text_.utf8 != nullptr && (Byte() >= 0x80 || (Byte() >= 0x20 && Byte(1) >= 0x80)); }
  // It, from its bytes up to the line's next code at the latest; its shown
  // form into `shown` when given.
  [[gnu::noinline]] platform::unicode::Cluster ClusterHere(std::string* shown) const {
    const std::span<const std::uint8_t> t = text_.text;
    std::size_t end = p_ + 1;
    while (end < t.size() && t[end] >= 0x80 && end - p_ < kMostClusterBytes) ++end;
    return platform::unicode::NextCluster({reinterpret_cast<const char*>(t.data()) + p_, end - p_}, shown);
  }
  // Draws the cluster at p_ in its cells; false when a wide one would
  // straddle the window's right edge (the cell shows a blank, and the line
  // goes on).
  [[gnu::noinline]] bool DrawCluster(int& col) {
    std::string shown;
    const platform::unicode::Cluster c = ClusterHere(&shown);
    const std::uint8_t style = HeadingStyle(line_style_, style_);
    if (col + c.width - 1 > last_) {
      tk_.PutRow(col, row_, text_attr_, " ", style_);
      return false;
    }
    if (c.width > 0) tk_.PutText(col, row_, text_attr_, shown, c.width, style);
    heading_ = true;
    col += c.width;
    p_ += c.size;
    return true;
  }

  void ShowEmphasis(std::uint8_t code) {
    const bool on = image::IsEmphasisOn(code);
    if (emphasis_ == EmphasisShown::Highlight) {
      text_attr_ = on ? window_.HighlightAttr : window_.NormalAttr;
      return;
    }
    namespace ts = platform::text_style;
    const std::uint8_t bit = code == image::kBoldOn || code == image::kBoldOff       ? ts::kBold
                             : code == image::kItalicOn || code == image::kItalicOff ? ts::kItalic
                                                                                     : ts::kUnderline;
    style_ = on ? static_cast<std::uint8_t>(style_ | bit) : static_cast<std::uint8_t>(style_ & ~bit);
    if (bit == ts::kUnderline) text_attr_ = on ? window_.HighlightAttr : window_.NormalAttr;
  }

  // Blanks after the text, in the colour the text ended in, and the marks.
  void FinishRow(int col, bool goes_on, int offset) {
    if (col > last_ + 1) col = last_ + 1;
    if (col <= last_) tk_.PutRow(col, row_, text_attr_, toolkit::CharString(' ', last_ + 1 - col));
    if (goes_on) tk_.PutRow(last_, row_, text_attr_, std::string(1, static_cast<char>(kRightMark)));
    if (offset > 0) tk_.PutRow(1, row_, text_attr_, std::string(1, static_cast<char>(kLeftMark)));
    // The bar takes the left column when it is a blank: the margin, or the
    // blank a code block's line starts with (not the mark of a wide line).
    const bool blank_first = margin_ > 0 || TextByte(text_, text_.start) == ' ';
    if (line_style_ == image::longimage::kStyleCode && offset == 0 && !cell_ && blank_first)
      tk_.PutRow(1, row_, window_.HighlightAttr, std::string(1, static_cast<char>(kCodeBar)));
  }

  // A cluster's bytes looked at: 32 characters of four bytes.
  static constexpr std::size_t kMostClusterBytes = 128;

  const int last_;  // the text window's last column
  toolkit::Toolkit& tk_;
  const WindowViewState& window_;
  image::LineDecoderState& decoder_;
  const image::LineBytes& text_;
  const bool compressed_;
  const int margin_;
  const int row_;
  const EmphasisShown emphasis_;
  const std::uint8_t line_style_;  // the line's style in a long image's style table
  bool heading_ = false;  // a heading's style has started (its first non-blank)
  std::uint8_t style_ = 0;  // text_style bits of the text, with EmphasisShown::Styles
  std::size_t p_ = 0;     // the text area offset being drawn
  bool cell_ = false;     // a cell line
  bool literal_ = false;  // a literal line: no phrase codes
  std::uint8_t text_attr_;
  std::uint8_t fill_attr_;
  std::uint8_t fill_char_ = ' ';
};

}  // namespace

void Viewer::ApplyColourScheme(int scheme) {
  const SchemeColours& c = kSchemes[static_cast<std::size_t>(scheme < 0 ? 0 : scheme > 18 ? 18 : scheme)];
  window_.NormalAttr = c.normal;
  window_.HighlightAttr = c.highlight;
  window_.StatusAttr = c.status;
  window_.AllHitsColour = c.all_hits;
}

void Viewer::SetMessageAttr() {
  std::uint8_t scheme = document_.ColourScheme();
  window_.MessageAttr = (scheme == 4 || scheme == 7) ? 0x0F : 0x1F;
}

void Viewer::NextColourScheme() {
  if (!IsColourScreen()) return;
  std::uint8_t& scheme = document_.ColourScheme();
  scheme = scheme < 18 ? static_cast<std::uint8_t>(scheme + 1) : 0;
  ApplyColourScheme(scheme);
  SetMessageAttr();
  status_.DrawStatusRows();
  RedrawWindow();
}

namespace {

// A long image shows its emphasis by kind, except on the heading lines of
// its chapters and sections, which keep the highlight colour.
EmphasisShown EmphasisOf(const image::Document& document, image::LineNumber line) {
  if (!document.IsLong()) return EmphasisShown::Highlight;
  // Text read from a pipe shows its headings as it wrote them.
  if (document.SectionCount() == 0 || document.Store() != nullptr) return EmphasisShown::Styles;
  const std::size_t section = document.SectionOf(line);
  return document.SectionStart(section) == line && document.SectionLevel(section) <= 2 ? EmphasisShown::Highlight
                                                                                       : EmphasisShown::Styles;
}

}  // namespace

void Viewer::DrawLine(image::LineNumber line, int row) {
  if (line == 0 || line > LineCount()) {
    toolkit_.FillRow(1, window_.LastColumn, row, window_.NormalAttr);
    return;
  }
  const image::LineBytes text = document_.Line(line);
  LineDrawer(toolkit_, window_, decoder, text, document_.Compressed(), document_.Margin(), row,
             EmphasisOf(document_, line), document_.LineStyleOf(line))
      .Draw();
  if (hooks.DecorateLine) hooks.DecorateLine(line, row);
}

void Viewer::RedrawWindow() {
  for (int row = 2; row <= state.ScreenRows - 1; ++row)
    DrawLine(window_.FirstLine + static_cast<image::LineNumber>(row - 2), row);
}

void Viewer::ScrollWindow(ScrollDirection direction) {
  platform::Console& console = platform_.console;
  console.SetAttr(window_.NormalAttr);
  console.SetWindow(1, 2, window_.LastColumn, state.ScreenRows - 1);
  console.GotoXY(1, 1);
  if (direction == ScrollDirection::Down) {
    console.InsLine();
  } else {
    console.DelLine();
  }
  console.ResetWindow();
}

void Viewer::LineDown() {
  const image::LineNumber h = static_cast<image::LineNumber>(TextRows());
  if (window_.FirstLine + h - 1 >= LineCount()) return;
  ScrollWindow(ScrollDirection::Up);
  ++window_.FirstLine;
  DrawLine(window_.FirstLine + h - 1, state.ScreenRows - 1);
}

void Viewer::LineUp() {
  if (window_.FirstLine <= 1) return;
  ScrollWindow(ScrollDirection::Down);
  --window_.FirstLine;
  DrawLine(window_.FirstLine, 2);
}

void Viewer::PageForward() {
  const image::LineNumber h = static_cast<image::LineNumber>(TextRows());
  if (window_.FirstLine + h - 1 >= LineCount()) return;
  window_.FirstLine = window_.FirstLine + h - 1;
  RedrawWindow();
}

void Viewer::PageBack() {
  const image::LineNumber h = static_cast<image::LineNumber>(TextRows());
  if (window_.FirstLine <= 1) return;
  window_.FirstLine = window_.FirstLine < h ? 1 : window_.FirstLine - (h - 1);
  RedrawWindow();
}

void Viewer::FirstPage() { JumpTo({1, window_.HorizontalOffset}); }

void Viewer::LastPage() {
  // Text still arriving: the window follows its end until it ends (or a key).
  if (document_.Store() != nullptr && !growth_.Ended) growth_.FollowingEnd = growth_.UntilEnded = true;
  const image::LineNumber h = static_cast<image::LineNumber>(TextRows());
  if (h >= LineCount()) return;
  JumpTo({LineCount() - h + 1, window_.HorizontalOffset});
}

void Viewer::NoteTextEnded() {
  NoteTextGrew();
  growth_.Ended = true;
  if (growth_.UntilEnded) growth_.FollowingEnd = growth_.UntilEnded = false;
}

void Viewer::FollowEnd() {
  growth_.FollowingEnd = true;
  growth_.UntilEnded = false;
  LastPage();
  status_.ShowStatusMessage("Following the end; Esc stops");
}

void Viewer::NoteTextGrew() {
  const image::LineNumber now = LineCount();
  const std::size_t sections = document_.SectionCount();
  if (now == growth_.KnownLines && sections == growth_.KnownSections) return;
  if (sections != growth_.KnownSections) PadSectionTitles();
  // Drawn later when something else shows now.
  if (shown_ != ViewShown::Text || hooks.RedrawOverlay) return;
  const image::LineNumber was = growth_.KnownLines;
  // The status row's hints move when sections come or the figure gains a digit.
  bool new_hints = (sections > 0) != (growth_.KnownSections > 0);
  for (std::uint64_t power = 10; power <= now; power *= 10) new_hints |= was < power;
  growth_.KnownLines = now;
  growth_.KnownSections = sections;
  const image::LineNumber h = static_cast<image::LineNumber>(TextRows());
  if (growth_.FollowingEnd && now > h && window_.FirstLine != now - h + 1) {
    window_.FirstLine = now - h + 1;
    RedrawWindow();
  } else {
    for (int row = 2; row <= state.ScreenRows - 1; ++row) {
      const image::LineNumber line = window_.FirstLine + static_cast<image::LineNumber>(row - 2);
      if (line > was && line <= now) DrawLine(line, row);
    }
  }
  if (new_hints) status_.DrawStatusRows();
  else status_.ShowPosition();
}

void Viewer::ColumnLeft() {
  if (window_.HorizontalOffset == 0) return;
  --window_.HorizontalOffset;
  RedrawWindow();
}

void Viewer::ColumnRight() {
  if (window_.HorizontalOffset > kStepLimit) return;
  ++window_.HorizontalOffset;
  RedrawWindow();
}

void Viewer::ShiftLeft() {
  window_.HorizontalOffset =
      window_.HorizontalOffset <= 7 ? 0 : static_cast<std::uint8_t>(window_.HorizontalOffset - 8);
  RedrawWindow();
}

void Viewer::ShiftRight() {
  if (window_.HorizontalOffset > kStepLimit) return;
  window_.HorizontalOffset = static_cast<std::uint8_t>(std::min(window_.HorizontalOffset + 8, kMaxOffset));
  RedrawWindow();
}

void Viewer::PlaceWindow(JumpPlace to) {
  window_.FirstLine = std::clamp<image::LineNumber>(to.FirstLine, 1, std::max<image::LineNumber>(LineCount(), 1));
  window_.HorizontalOffset = std::min<std::uint8_t>(to.HorizontalOffset, kMaxOffset);
  // From the section menu the whole text view comes back.
  if (shown_ == ViewShown::Text) {
    RedrawWindow();
  } else {
    DrawTextView();
  }
}

void Viewer::JumpTo(JumpPlace to) {
  const JumpPlace from = Here();
  PlaceWindow(to);
  RememberJump(from);
}

void Viewer::OpenAt(JumpPlace to) { PlaceWindow(to); }

void Viewer::RememberJump(const JumpPlace& from) {
  if (from == Here()) return;
  std::vector<JumpPlace>& places = jumps_.Places;
  if (places.size() == kMaxJumpPlaces) places.erase(places.begin());
  places.push_back(from);
  jumps_.Forward.clear();
}

void Viewer::JumpBack() {
  std::vector<JumpPlace>& places = jumps_.Places;
  if (places.empty()) {
    status_.ShowStatusMessage("No earlier place to go back to");
    return;
  }
  const JumpPlace to = places.back();
  places.pop_back();
  jumps_.Forward.push_back(Here());
  PlaceWindow(to);
  status_.ShowStatusMessage("Back to line " + std::to_string(to.FirstLine));
}

void Viewer::JumpForward() {
  std::vector<JumpPlace>& forward = jumps_.Forward;
  if (forward.empty()) {
    status_.ShowStatusMessage("No later place to go forward to");
    return;
  }
  const JumpPlace to = forward.back();
  forward.pop_back();
  jumps_.Places.push_back(Here());
  PlaceWindow(to);
  status_.ShowStatusMessage("Forward to line " + std::to_string(to.FirstLine));
}

}  // namespace viewer

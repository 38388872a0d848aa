#include "image/line_layout.h"

#include <algorithm>

#include "image/phrase_table.h"

namespace image {
namespace {

constexpr int kTabWidth = 8;

// Fills a layout from a line's bytes, one byte of an ordinary line or one
// run of a cell line at a time.
class LayoutBuilder {
 public:
  LayoutBuilder(const LineBytes& line, LineLayout& out, LayoutParts parts)
      : line_(line),
        out_(out),
        limit_(line.utf8 ? kMaxUtf8LineText : kMaxLineText),
        atoms_((static_cast<int>(parts) & static_cast<int>(LayoutParts::kAtoms)) != 0),
        text_((static_cast<int>(parts) & static_cast<int>(LayoutParts::kText)) != 0),
        visible_only_(parts == LayoutParts::kVisible) {}

  std::uint8_t Byte(std::size_t at) const { return TextByte(line_, at); }

  // A byte of the hidden prefix: its plain text takes no column.
  void AddHidden(std::uint8_t b, bool phrases) {
    if (b == kTab) {
      AddPlain(' ', kTabWidth, false);
    } else if (phrases && IsPhraseCode(b)) {
      AddPlain(PhraseFor(b).Text(), false);
    } else if (!IsEmphasisCode(b)) {
      AddPlain(static_cast<char>(b), 1, false);
    }
  }

  void AddByte(std::uint8_t b, bool phrases) {
    if (IsEmphasisCode(b)) {
      Atom(AtomKind::kEmphasis, IsEmphasisOn(b) ? 1 : 0, 0);
    } else if (b == kTab) {
      AddPlain(' ', kTabWidth, true);
      Atom(AtomKind::kTab, ' ', kTabWidth);
    } else if (phrases && IsPhraseCode(b)) {
      const std::string_view text = PhraseFor(b).Text();
      AddPlain(text, true);
      Atom(AtomKind::kPhrase, b, static_cast<std::uint16_t>(text.size()));
    } else if (b == kSoftPageBreak) {
      AddPlain(static_cast<char>(b), 1, false);
      Atom(AtomKind::kSoftBreak, b, 0);
    } else {
      AddPlain(static_cast<char>(b), 1, true);
      Atom(AtomKind::kChar, b == kFormFeed ? ' ' : b, 1);
    }
  }

  // A character of a UTF-8 line's hidden prefix: its plain text (a bad
  // byte as U+FFFD) takes no column. Gives the bytes it took.
  std::size_t AddHiddenUtf8(std::size_t p) {
    const std::uint8_t b = Byte(p);
    if (b < 0x7F) {  // DEL is a bad byte, as any from 80h that starts no character
      AddHidden(b, false);
      return 1;
    }
    const std::size_t size = Utf8CharacterSize(line_.text, p);
    AddPlain(size == 0 ? kReplacementUtf8 : Bytes(p, size), false, false);
    return size == 0 ? 1 : size;
  }

  // The cluster of a UTF-8 line at p, which ends by end at the latest: a
  // kChar for ASCII that nothing joins, a kCluster otherwise. Gives the
  // bytes it took.
  std::size_t AddCluster(std::size_t p, std::size_t end) {
    const std::uint8_t b = Byte(p);
    if (b < 0x7F && (p + 1 >= end || Byte(p + 1) < 0x80)) {
      AddByte(b, false);
      return 1;
    }
    const ClusterCells c = ClusterAt(*line_.utf8, Bytes(p, end - p));
    // A cluster ends before a bad byte, which is one of its own, shown as
    // U+FFFD in one cell.
    const std::size_t sound = FirstBadUtf8(line_.text.subspan(p, std::clamp<std::size_t>(c.size, 1, end - p)));
    const std::size_t size = sound == 0 ? 1 : sound;
    const int width = sound == 0 ? 1 : c.width;
    AddPlain(sound == 0 ? kReplacementUtf8 : Bytes(p, size), true, true);
    if (atoms_)
      out_.atoms.push_back(LayoutAtom{AtomKind::kCluster, 0, 0, static_cast<std::uint16_t>(width),
                                      static_cast<std::uint16_t>(p - line_.start), static_cast<std::uint16_t>(size)});
    column_ += static_cast<std::size_t>(width);
    return size;
  }

  void AddRun(const CellRun& run) {
    if (line_.utf8) {
      // At most 255 characters of plain text, as the decoder gives them.
      const std::size_t shown = std::min<std::size_t>(run.count, kMaxLineText - std::min(column_, kMaxLineText));
      std::string character;
      AppendCellCharacter(character, run.character, *line_.utf8);
      for (std::size_t i = 0; i < shown; ++i) {
        AddPlain(character, true, true);
        ++column_;
      }
      column_ -= shown;
    } else {
      AddPlain(run.character < 0x20 ? ' ' : static_cast<char>(run.character), run.count, true);
    }
    if (atoms_) out_.atoms.push_back(LayoutAtom{AtomKind::kRun, run.character, run.colour, run.count});
    column_ += run.count;
  }

 private:
  void Atom(AtomKind kind, std::uint8_t value, std::uint16_t width) {
    if (atoms_) out_.atoms.push_back(LayoutAtom{kind, value, 0, width});
    column_ += width;
  }

  // Plain text as the line decoder gives it, at most kMaxLineText
  // characters; shown ones stand in the columns from the current one on.
  std::string_view Bytes(std::size_t p, std::size_t n) const {
    return {reinterpret_cast<const char*>(line_.text.data() + p), n};
  }

  void AddPlain(char ch, std::size_t count, bool shown) {
    if (visible_only_) {
      const std::size_t n = std::min(count, limit_ - plain_size_);
      plain_size_ += n;
      if (shown) out_.visible.append(n, ch);
      return;
    }
    if (!text_) return;
    const std::size_t n = std::min(count, limit_ - out_.plain.size());
    out_.plain.append(n, ch);
    for (std::size_t i = 0; i < n; ++i)
      out_.column_of.push_back(shown ? static_cast<std::uint16_t>(column_ + i) : kNoColumn);
  }
  // Text whose characters take a column each (a phrase's letters), or,
  // whole, the one column of a cluster; a UTF-8 line's text is never cut
  // inside a character, so a cluster goes whole or not at all.
  void AddPlain(std::string_view text, bool shown, bool one_column = false) {
    const std::size_t used = visible_only_ ? plain_size_ : out_.plain.size();
    if (line_.utf8 && text.size() > limit_ - used) return;
    if (visible_only_) {
      const std::size_t n = std::min(text.size(), limit_ - plain_size_);
      plain_size_ += n;
      if (shown) out_.visible.append(text.substr(0, n));
      return;
    }
    if (!text_) return;
    for (std::size_t i = 0; i < text.size() && out_.plain.size() < limit_; ++i) {
      out_.plain.push_back(text[i]);
      const std::size_t column = column_ + (one_column ? 0 : i);
      out_.column_of.push_back(shown ? static_cast<std::uint16_t>(column) : kNoColumn);
    }
  }

  const LineBytes& line_;
  LineLayout& out_;
  const std::size_t limit_;  // the most bytes of plain text
  const bool atoms_, text_, visible_only_;  // the parts made
  std::size_t plain_size_ = 0;  // the plain text's length, when only the visible text is made
  std::size_t column_ = 0;
};

// Bytes of the hidden prefix at p: "-C-" of a screen-only line, "[X ... ]"
// of a program line (to its first "]" from the third byte on, or the
// whole line).
std::size_t HiddenPrefix(const LayoutBuilder& b, std::size_t p) {
  if (b.Byte(p) == '-' && b.Byte(p + 1) == 'C' && b.Byte(p + 2) == '-') return 3;
  if (b.Byte(p) != '[' || b.Byte(p + 1) != 'X') return 0;
  std::size_t end = p + 2;
  while (b.Byte(end) != kLineEnd && b.Byte(end) != ']') ++end;
  if (b.Byte(end) == ']') ++end;
  return end - p;
}

}  // namespace

void LineLayout::AppendVisible(std::string& out) const {
  for (std::size_t i = 0; i < plain.size(); ++i)
    if (column_of[i] != kNoColumn) out.push_back(plain[i]);
}

void LayOutLine(const LineBytes& line, bool compressed, int margin, std::uint8_t normal_colour,
                LineDecoderState& decoder, LineLayout& out, LayoutParts parts) {
  out.atoms.clear();
  out.plain.clear();
  out.column_of.clear();
  out.visible.clear();
  LayoutBuilder builder(line, out, parts);
  std::size_t p = line.start;
  bool phrases = compressed;
  if (compressed && builder.Byte(p) == kLiteralMarker) {
    phrases = false;
    ++p;
  }
  out.cell_line = NoteLineStart(decoder, builder.Byte(p));
  if (out.cell_line) {
    out.text_column = 0;
    for (++p; builder.Byte(p) != kLineEnd;) builder.AddRun(ReadRun(line, decoder, p, normal_colour));
    return;
  }
  out.text_column = margin;
  if (line.utf8) {
    for (const std::size_t text = p + HiddenPrefix(builder, p); p < text;) p += builder.AddHiddenUtf8(p);
    // Clusters lie between the codes (and "~"); a code is laid out as in a
    // code page 437 line.
    for (std::uint8_t b = builder.Byte(p); b != kLineEnd; b = builder.Byte(p)) {
      if (b < 0x20 || b == kSoftPageBreak) {
        builder.AddByte(b, false);
        ++p;
        continue;
      }
      std::size_t end = p;
      while (builder.Byte(end) >= 0x20 && builder.Byte(end) != kSoftPageBreak) ++end;
      while (p < end) p += builder.AddCluster(p, end);
    }
    return;
  }
  for (const std::size_t text = p + HiddenPrefix(builder, p); p < text; ++p)
    builder.AddHidden(builder.Byte(p), phrases);
  for (std::uint8_t b = builder.Byte(p); b != kLineEnd; b = builder.Byte(++p)) builder.AddByte(b, phrases);
}

}  // namespace image

#include "tools/docimage/markdown_import.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include "image/long_image.h"
#include "platform/cp437.h"
#include "tools/docimage/cp437_text.h"
#include "tools/docimage/html_text.h"
#include "tools/docimage/image_writers.h"
#include "tools/docimage/line_filler.h"
#include "tools/docimage/link_builder.h"
#include "tools/docimage/markdown_parts.h"
#include "tools/docimage/source_escapes.h"
#include "tools/docimage/transliteration.h"

namespace docimage {
namespace {

constexpr std::size_t kSectionRoom = 40;     // characters of a section title
constexpr std::size_t kTitleRoom = 30;       // characters of the document title
constexpr std::size_t kBannerRoom = 40;      // characters of a banner line
constexpr std::size_t kMaxSectionCount = 56;
constexpr std::size_t kLineRoom = 255;       // characters of a line
constexpr std::size_t kMaxDepth = 1000;      // nesting of blocks and inlines
constexpr std::size_t kMinTextRoom = 20;     // columns kept for text however deep the nesting
constexpr std::uint8_t kHardBreak = 0x0A;    // inside inline text: a line break

// Emphasis codes of the document format.
constexpr std::uint8_t kUnderlineOn = 0x03, kUnderlineOff = 0x04;
// Here the on code is the higher of the two, the reverse of the other pairs. These values must
// agree with the tables in the line filler, which carries emphasis over line ends.
constexpr std::uint8_t kBoldOn = 0x06, kBoldOff = 0x05;
constexpr std::uint8_t kItalicOn = 0x10, kItalicOff = 0x11;

bool IsEmphasis(std::uint8_t b) {
  return b == kUnderlineOn || b == kUnderlineOff || b == kBoldOn || b == kBoldOff || b == kItalicOn || b == kItalicOff;
}

ByteString Text(std::string_view ascii) { return ByteString(ascii.begin(), ascii.end()); }

ByteString Repeat(std::uint8_t b, std::size_t n) { return ByteString(n, b); }
ByteString Repeat(const ByteString& piece, std::size_t n) {
  ByteString out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

ByteString Cat(ByteString a, const ByteString& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Adds b to the end of a in place: inline text grows by its pieces without
// being copied again for each one.
void Append(ByteString& a, const ByteString& b) { a.insert(a.end(), b.begin(), b.end()); }

ByteString WithoutEmphasis(const ByteString& bytes) {
  ByteString out;
  for (std::uint8_t b : bytes)
    if (!IsEmphasis(b)) out.push_back(b);
  return out;
}

// Cuts bytes to at most room bytes (a record's room) at a word, marking
// the cut with "..."; UTF-8 is cut before a character.
ByteString CutAtWord(const ByteString& bytes, std::size_t room, Charset charset) {
  if (bytes.size() <= room) return bytes;
  std::size_t cut = room - 3;
  while (charset == Charset::kUtf8 && cut > 0 && (bytes[cut] & 0xC0) == 0x80) --cut;
  std::size_t blank = cut;
  while (blank > 0 && bytes[blank] != ' ') --blank;
  if (blank > cut / 2) cut = blank;
  ByteString out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return Cat(out, Text("..."));
}

struct CmarkDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};

// Node types added by extensions get their numbers at registration, so they cannot be case labels
// and are told apart by name.
std::string_view TypeName(cmark_node* n) {
  const char* name = cmark_node_get_type_string(n);
  return name ? name : "";
}

// The line of a node in the text its parser was given.
std::size_t PartLine(cmark_node* n) {
  for (; n; n = cmark_node_parent(n))
    if (cmark_node_get_start_line(n) > 0) return static_cast<std::size_t>(cmark_node_get_start_line(n));
  return 1;
}

// Tests the start line, not the column, so that line and column come from the same node.
std::size_t NodeColumn(cmark_node* n) {
  for (; n; n = cmark_node_parent(n))
    if (cmark_node_get_start_line(n) > 0) return static_cast<std::size_t>(std::max(cmark_node_get_start_column(n), 1));
  return 1;
}

class Layout {
 public:
  Layout(const MarkdownOptions& options, ImportedSource& out)
      : options_(options), out_(out), utf8_(options.utf8), charset_(utf8_ ? Charset::kUtf8 : Charset::kCp437) {
    width_ = options.compile.width;
  }

  // One part of the text, parsed alone; its lines follow line_offset lines
  // of the text. Its blocks go on from those of the part before.
  void Part(cmark_node* doc, std::size_t line_offset) {
    line_offset_ = line_offset;
    cmark_node* first = cmark_node_first_child(doc);
    if (first && parts_begun_) Blank({}, NodeLine(first));
    parts_begun_ = parts_begun_ || first;
    Blocks(doc, {}, {});
  }

  void Finish() {
    ListLinks();
    CheckAnchors();
    if (!title_.empty()) {
      Prepend("@banner " + EscapeBytes(CutAtWord(title_, kBannerRoom, charset_), EscapeContext::String, utf8_), 1);
      Prepend("@title " + EscapeBytes(CutAtWord(title_, kTitleRoom, charset_), EscapeContext::String, utf8_), 1);
    }
    if (utf8_) Prepend("@utf-8", 1);
    AddStandInWarnings(stand_ins_, out_.diagnostics);
  }

  // Headings of level 1 and 2 start sections, or only those of level 1 when
  // that is too many, or none when even those are too many; with section
  // levels, headings of levels 1 to 3.
  void ChooseSectionLevel(std::size_t ones, std::size_t twos) {
    if (options_.sectionLevels) {
      section_level_ = 3;
      return;
    }
    section_level_ = ones + twos <= kMaxSectionCount ? 2 : 1;
    if (ones > kMaxSectionCount) section_level_ = 1;  // the first 56 start sections, a warning names the next
  }

 private:
  // A heading at the top of the document, of a level that starts sections.
  bool OfSectionLevel(cmark_node* heading) const {
    return cmark_node_parent(heading) && cmark_node_get_type(cmark_node_parent(heading)) == CMARK_NODE_DOCUMENT &&
           cmark_node_get_heading_level(heading) <= section_level_;
  }

  // True when the heading starts a section; the first one past the most an
  // image holds is named in a warning.
  bool StartsSection(cmark_node* heading, const ByteString& title) {
    if (!OfSectionLevel(heading)) return false;
    const std::size_t most = options_.sectionLevels ? image::longimage::kMaxSections : kMaxSectionCount;
    if (sections_ < most) return true;
    if (!warned_sections_) {
      std::string shown;
      if (utf8_) shown.assign(title.begin(), title.end());
      else
        for (std::uint8_t b : title) platform::AppendUtf8(shown, platform::Cp437ToUnicode(b));
      Warn(NodeLine(heading), NodeColumn(heading),
           "more than " + Thousands(most) + " headings start sections: from \"" + shown +
               "\" on they are bold lines, not in the section menu");
    }
    warned_sections_ = true;
    return false;
  }

  void Section(const ByteString& title, std::size_t origin, int level) {
    static constexpr const char* k_directive[] = {"@section ", "@section ", "@subsection ", "@subsubsection "};
    if (!links_.empty()) {
      ListLinks();
      Blank({}, origin);
    }
    if (sections_ == 0 && text_lines_ > 0) {
      // Text in front of the first heading gets a section of its own.
      const ByteString start = title_.empty() ? Text("Start") : title_;
      Insert(first_text_line_,
             "@section " + EscapeBytes(CutAtWord(start, kSectionRoom, charset_), EscapeContext::String, utf8_),
             out_.origins.empty() ? 1 : out_.origins[first_text_line_]);
      KeepFullTitle(first_text_line_ + 1, start);
      ++sections_;
    }
    const char* directive = options_.sectionLevels ? k_directive[std::clamp(level, 1, 3)] : k_directive[1];
    Emit(directive + EscapeBytes(CutAtWord(title, kSectionRoom, charset_), EscapeContext::String, utf8_), origin);
    KeepFullTitle(out_.origins.size(), title);
    ++sections_;
  }

  // The title of the directive on source line `line`, when cut to fit.
  void KeepFullTitle(std::size_t line, const ByteString& title) {
    if (title.size() <= kSectionRoom) return;
    const ByteString full = CutAtWord(title, image::longimage::kMaxFullTitle, charset_);
    out_.sectionTitles[line] = std::string(full.begin(), full.end());
  }

  // ---- blocks ----

  void Blocks(cmark_node* parent, const ByteString& first, const ByteString& next) {
    bool tight_list = cmark_node_get_type(parent) == CMARK_NODE_ITEM && cmark_node_parent(parent) &&
                     cmark_node_get_list_tight(cmark_node_parent(parent));
    bool first_block = true;
    for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
      if (ShowsNothing(n)) continue;
      if (!first_block && !tight_list) Blank(next, NodeLine(n));
      Block(n, first_block ? first : next, next);
      first_block = false;
    }
    if (first_block && !first.empty()) Line(first, NodeLine(parent));  // an empty item keeps its bullet
  }

  void Block(cmark_node* n, const ByteString& first, const ByteString& next) {
    std::size_t line = NodeLine(n);
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_PARAGRAPH:
        Paragraph(Inlines(n), first, next, line);
        return;
      case CMARK_NODE_HEADING:
        Heading(n, first, next);
        return;
      case CMARK_NODE_BLOCK_QUOTE: {
        const ByteString bar = Cat(Glyph(U'\u2502'), Text(" "));
        Blocks(n, Nested(first, bar, n), Nested(next, bar, n));
        return;
      }
      case CMARK_NODE_LIST:
        List(n, first, next);
        return;
      case CMARK_NODE_CODE_BLOCK: Code(n, first, next); return;
      case CMARK_NODE_HTML_BLOCK: Html(n, first, next); return;
      case CMARK_NODE_FOOTNOTE_DEFINITION: {
        // cmark puts the notes that are referred to at the end, numbered in order.
        // Its number links back to the first reference to it.
        const std::string note = std::to_string(++footnotes_);
        ByteString number;
        Anchor(number, "fn-" + note);
        LinkTo(number, "#fnref-" + note, Text("[" + note + "]"), n);
        number.push_back(' ');
        Blocks(n, Nested(first, number, n), Nested(next, ByteString(ShownWidth(number), ' '), n));
        return;
      }
      case CMARK_NODE_THEMATIC_BREAK: {
        std::size_t used = Width(first);
        Line(Cat(first, Repeat(Glyph(U'\u2500'), used < width_ ? width_ - used : 3)), line);
        return;
      }
      default:
        if (TypeName(n) == "table") {
          Table(n, first, next);
          return;
        }
        Blocks(n, first, next);  // anything else: its content
    }
  }

  // An HTML block that is only comments, or tags without text.
  static bool ShowsNothing(cmark_node* n) {
    if (cmark_node_get_type(n) != CMARK_NODE_HTML_BLOCK) return false;
    const char* literal = cmark_node_get_literal(n);
    return HtmlText(literal ? literal : "").empty();
  }

  // Block HTML shows its text without the tags, a line for each block in it.
  void Html(cmark_node* n, const ByteString& first, const ByteString& next) {
    const char* literal = cmark_node_get_literal(n);
    bool first_line = true;
    for (const std::string& text : HtmlText(literal ? literal : "")) {
      Paragraph(Convert(text, NodeLine(n), false, NodeColumn(n)), first_line ? first : next, next, NodeLine(n));
      first_line = false;
    }
  }

  // A prefix one level deeper, unless that would leave too little room.
  ByteString Nested(const ByteString& prefix, const ByteString& more, cmark_node* n) {
    if (Width(prefix) + Width(more) + kMinTextRoom > width_) {
      if (!warned_depth_)
        Warn(NodeLine(n), NodeColumn(n), "nesting this deep leaves too little room: deeper levels keep this indentation");
      warned_depth_ = true;
      return prefix;
    }
    return Cat(prefix, more);
  }

  void Paragraph(const ByteString& text, const ByteString& first, const ByteString& next, std::size_t line) {
    ByteString part;
    bool first_part = true;
    auto flush = [&] {
      std::vector<ByteString> lines = FillText(part, width_, first_part ? first : next, next, kLineRoom, charset_);
      for (ByteString& l : lines) Line(l, line);
      first_part = false;
      part.clear();
    };
    for (std::uint8_t b : text) {
      if (b == kHardBreak) {
        flush();
      } else {
        part.push_back(b);
      }
    }
    flush();
  }

  void Heading(cmark_node* n, const ByteString& first, const ByteString& next) {
    ByteString text = Inlines(n);
    std::replace(text.begin(), text.end(), kHardBreak, std::uint8_t{' '});
    const std::string anchor = HeadingAnchor(n, text);
    ByteString plain = WithoutMarks(WithoutEmphasis(text));
    std::size_t line = NodeLine(n);
    if (cmark_node_get_heading_level(n) == 1 && title_.empty()) title_ = plain;
    if (StartsSection(n, plain)) Section(plain, line, cmark_node_get_heading_level(n));
    const StyleScope heading(style_, static_cast<std::uint8_t>(cmark_node_get_heading_level(n)));
    ByteString shown;
    Anchor(shown, anchor);
    shown.push_back(kBoldOn);
    Paragraph(Cat(Cat(shown, WithoutEmphasis(text)), ByteString{kBoldOff}), first, next, line);
  }

  // The heading's anchor: an explicit "{#id}" at its end (taken out of
  // text), or the one GitHub makes of its text, numbered when made before.
  std::string HeadingAnchor(cmark_node* n, ByteString& text) {
    const auto close = text.end() - (text.empty() || text.back() != '}' ? 0 : 1);
    const ByteString opening = Text("{#");
    const auto open = std::find_end(text.begin(), close, opening.begin(), opening.end());
    if (close != text.end() && open != close && std::find(open, close, ' ') == close) {
      std::string id(open + 2, close);
      auto cut = open;
      while (cut != text.begin() && cut[-1] == ' ') --cut;
      text.erase(cut, text.end());
      if (!id.empty()) return id;
    }
    std::string slug;
    for (char c : PlainText(n)) {
      const auto u = static_cast<unsigned char>(c);
      if (std::isalnum(u) || c == '-' || c == '_' || u >= 0x80) slug += static_cast<char>(std::tolower(u));
      else if (c == ' ') slug += '-';
    }
    // Numbered past the names taken, an explicit one's too.
    for (std::size_t& made = slugs_[slug];; ++made) {
      std::string name = made == 0 ? slug : slug + "-" + std::to_string(made);
      if (anchors_.count(name) == 0) return ++made, name;
    }
  }

  // The UTF-8 text of a node's inlines, as GitHub reads a heading.
  static std::string PlainText(cmark_node* parent) {
    std::string out;
    for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
      const cmark_node_type type = cmark_node_get_type(n);
      const char* literal = cmark_node_get_literal(n);
      if ((type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE) && literal) out += literal;
      else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) out += ' ';
      else out += PlainText(n);
    }
    return out;
  }

  void List(cmark_node* list, const ByteString& first, const ByteString& next) {
    bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
    int number = cmark_node_get_list_start(list);
    bool tight = cmark_node_get_list_tight(list);
    std::size_t items = 0;
    for (cmark_node* i = cmark_node_first_child(list); i; i = cmark_node_next(i)) ++items;
    std::size_t number_width = std::to_string(number + static_cast<int>(items) - 1).size();
    bool first_item = true;
    for (cmark_node* item = cmark_node_first_child(list); item; item = cmark_node_next(item), ++number) {
      if (!first_item && !tight) Blank(next, NodeLine(item));
      ByteString marker;
      if (ordered) {
        std::string digits = std::to_string(number);
        marker = Text(std::string(number_width - digits.size(), ' ') + digits + ". ");
      } else {
        marker = Text("- ");
      }
      if (TypeName(item) == "tasklist")
        marker = Cat(marker, Text(cmark_gfm_extensions_get_tasklist_item_checked(item) ? "[x] " : "[ ] "));
      ByteString hang(Width(marker), ' ');
      Blocks(item, Nested(first_item ? first : next, marker, item), Nested(next, hang, item));
      first_item = false;
    }
  }

  void Code(cmark_node* n, const ByteString& first, const ByteString& next) {
    const char* literal = cmark_node_get_literal(n);
    std::string_view text = literal ? literal : "";
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    std::size_t line = NodeLine(n);
    int length = 0, offset = 0;
    char fence = 0;
    bool fenced = cmark_node_get_type(n) == CMARK_NODE_CODE_BLOCK && cmark_node_get_fenced(n, &length, &offset, &fence);
    std::size_t origin = line + (fenced ? 1 : 0);
    bool first_line = true;
    const StyleScope code(style_, image::longimage::kStyleCode);
    for (std::size_t pos = 0; pos <= text.size();) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      ByteString bytes = Convert(text.substr(pos, end - pos), origin, true);
      const ByteString& prefix = first_line ? first : next;
      // A line the screen cuts is marked in its gutter; sideways scrolling shows it whole.
      constexpr std::size_t kGutter = 2;  // cells
      ByteString gutter = Text("  ");
      const std::size_t prefix_width = Width(prefix), width = Width(bytes);
      std::size_t room = kLineRoom - prefix_width - kGutter;
      if (prefix_width + kGutter + width > kScreenColumns) gutter = Cat(Glyph(U'\u00BB'), Text(" "));
      // A line over the room goes on in the lines after it, each marked
      // with an arrow in its gutter; the text is walked once.
      std::size_t from = 0;
      while (width > room && from < bytes.size()) {
        std::size_t to = from, used = 0;
        for (Piece p; to < bytes.size() && used + (p = PieceAt(bytes, to, charset_)).cells <= room; to += p.size)
          used += p.cells;
        if (to == from) to += PieceAt(bytes, to, charset_).size;  // a Tab wider than the room still moves on
        if (to == bytes.size()) break;
        Line(Cat(Cat(prefix, gutter), ByteString(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                                 bytes.begin() + static_cast<std::ptrdiff_t>(to))),
             origin);
        from = to;
        gutter = Cat(Glyph(U'\u2192'), Text(" "));
      }
      bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(from));
      Line(Cat(Cat(prefix, gutter), bytes), origin);
      first_line = false;
      ++origin;
      pos = end + 1;
    }
  }

  // ---- tables ----

  struct TableRow {
    std::vector<ByteString> cells;
    bool header = false;
    std::size_t line = 0;
  };

  void Table(cmark_node* table, const ByteString& first, const ByteString& next) {
    std::size_t columns = cmark_gfm_extensions_get_table_columns(table);
    const std::uint8_t* align = cmark_gfm_extensions_get_table_alignments(table);
    std::size_t room = kLineRoom - std::min(kLineRoom, Width(next));
    std::size_t max_columns = room < 2 ? 0 : (room - 1) / 4;  // each column takes "│ x " at least
    if (columns > max_columns) {
      Error(NodeLine(table), NodeColumn(table),
            "the table has " + std::to_string(columns) + " columns: at most " + std::to_string(max_columns) +
                " fit in a line of 255 characters");
      return;
    }
    std::vector<TableRow> rows;
    std::vector<std::size_t> widths(columns, 1);
    for (cmark_node* r = cmark_node_first_child(table); r; r = cmark_node_next(r)) {
      TableRow row;
      row.header = cmark_gfm_extensions_get_table_row_is_header(r);
      row.line = NodeLine(r);
      for (cmark_node* c = cmark_node_first_child(r); c && row.cells.size() < columns; c = cmark_node_next(c)) {
        ByteString cell = WithoutMarks(WithoutEmphasis(Inlines(c)));
        std::replace(cell.begin(), cell.end(), kHardBreak, std::uint8_t{' '});
        std::replace(cell.begin(), cell.end(), std::uint8_t{0x09}, std::uint8_t{' '});
        widths[row.cells.size()] = std::max(widths[row.cells.size()], Width(cell));
        row.cells.push_back(cell);
      }
      row.cells.resize(columns);
      rows.push_back(std::move(row));
    }
    // Narrow the widest columns until a row fits a line; none is wider than
    // the line to begin with, so that this takes steps by the line's room,
    // not by the longest cell.
    for (std::size_t& w : widths) w = std::min(w, room);
    auto total = [&] {
      std::size_t t = 1;
      for (std::size_t w : widths) t += w + 3;
      return t;
    };
    while (total() > room) --*std::max_element(widths.begin(), widths.end());
    auto rule = [&](char32_t left, char32_t cross, char32_t right) {
      ByteString line = Glyph(left);
      for (std::size_t c = 0; c < columns; ++c) {
        ByteString dash = Repeat(Glyph(U'\u2500'), widths[c] + 2);
        line = Cat(line, dash);
        Append(line, Glyph(c + 1 < columns ? cross : right));
      }
      return line;
    };
    std::size_t line = NodeLine(table);
    Line(Cat(first, rule(U'\u250C', U'\u252C', U'\u2510')), line);
    for (const TableRow& row : rows) {
      ByteString text = Glyph(U'\u2502');
      for (std::size_t c = 0; c < columns; ++c) {
        ByteString cell = row.cells[c];
        if (Width(cell) > widths[c]) {
          cell.resize(BytesWithin(cell, widths[c] - 1, charset_));
          Append(cell, Glyph(U'\u00BB'));
        }
        std::size_t pad = widths[c] - std::min(widths[c], Width(cell));
        std::size_t left = align && align[c] == 'r' ? pad : align && align[c] == 'c' ? pad / 2 : 0;
        text = Cat(text, Cat(Cat(Text(" ") , Repeat(' ', left)), cell));
        text = Cat(text, Repeat(' ', pad - left + 1));
        Append(text, Glyph(U'\u2502'));
      }
      Line(Cat(next, text), row.line);
      if (row.header) Line(Cat(next, rule(U'\u251C', U'\u253C', U'\u2524')), row.line);
    }
    Line(Cat(next, rule(U'\u2514', U'\u2534', U'\u2518')), line);
  }

  // ---- inlines ----

  ByteString Inlines(cmark_node* parent) {
    ByteString out;
    for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) Inline(n, out);
    return out;
  }

  void Inline(cmark_node* n, ByteString& out) {
    std::size_t line = NodeLine(n);
    auto literal = [&] {
      const char* l = cmark_node_get_literal(n);
      return std::string_view(l ? l : "");
    };
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_TEXT: Append(out, Convert(literal(), line, false, NodeColumn(n))); return;
      case CMARK_NODE_SOFTBREAK:
        out.push_back(' ');
        return;
      case CMARK_NODE_LINEBREAK:
        out.push_back(kHardBreak);
        return;
      case CMARK_NODE_CODE:
        out.push_back(kUnderlineOn);
        Append(out, Convert(literal(), line, false));
        out.push_back(kUnderlineOff);
        return;
      case CMARK_NODE_HTML_INLINE:
        if (literal().starts_with("<br")) out.push_back(kHardBreak);
        if (literal().starts_with("<a ") || literal().starts_with("<A ")) Anchor(out, HtmlAnchor(literal()));
        if (literal().starts_with("<img") || literal().starts_with("<IMG"))
          for (const std::string& text : HtmlText(literal())) Append(out, Convert(text, line, false));
        return;  // other tags and comments carry no text
      case CMARK_NODE_EMPH:
        Wrapped(n, kItalicOn, kItalicOff, out);
        return;
      case CMARK_NODE_STRONG:
        Wrapped(n, kBoldOn, kBoldOff, out);
        return;
      case CMARK_NODE_LINK:
        Link(n, out);
        return;
      case CMARK_NODE_IMAGE: {
        const ByteString alt = WithoutMarks(WithoutEmphasis(Inlines(n)));
        Append(out, Text(ImageText(std::string(alt.begin(), alt.end()))));
        return;
      }
      case CMARK_NODE_FOOTNOTE_REFERENCE: {
        // cmark numbers them; the first reference is where the note links back to.
        const std::string note(literal());
        if (referred_.insert(note).second) Anchor(out, "fnref-" + note);
        LinkTo(out, "#fn-" + note, Text("[" + note + "]"), n);
        return;
      }
      default:
        // Struck-out text between ~~, as plain text writes it; the rest: their text.
        if (TypeName(n) == "strikethrough") Append(out, Text("~~"));
        Append(out, Inlines(n));
        if (TypeName(n) == "strikethrough") Append(out, Text("~~"));
    }
  }

  void Wrapped(cmark_node* n, std::uint8_t on, std::uint8_t off, ByteString& out) {
    out.push_back(on);
    Append(out, Inlines(n));
    out.push_back(off);
  }

  void Link(cmark_node* n, ByteString& out) {
    ByteString text = Inlines(n);
    const char* u = cmark_node_get_url(n);
    std::string url = u ? u : "";
    ByteString address = Convert(url, NodeLine(n), false);
    ByteString plain = WithoutMarks(WithoutEmphasis(text));
    bool self_named = plain == address || (url.starts_with("mailto:") && Cat(Text("mailto:"), plain) == address);
    // The link is data: its text shows, its target goes in the link table.
    LinkTo(out, url, text, n);
    if (self_named || url.empty() || url[0] == '#' || !options_.linksAtEnd) return;
    links_.push_back(address);
    Append(out, Text("[" + std::to_string(links_.size()) + "]"));
  }

  // ---- links and anchors ----

  std::size_t Mark(std::string text) {
    mark_texts_.push_back(std::move(text));
    return mark_texts_.size() - 1;
  }

  // text as a link to target, when the target can be one (no control
  // character, not too long; a link in a link keeps only the outer one).
  void LinkTo(ByteString& out, const std::string& target, const ByteString& text, cmark_node* n) {
    const bool sound = !target.empty() && target.size() <= image::longimage::kMaxTargetText &&
                       std::none_of(target.begin(), target.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    if (!sound || std::find(text.begin(), text.end(), kMark) != text.end()) {
      Append(out, text);
      return;
    }
    if (target[0] == '#') internal_links_.push_back({target.substr(1), NodeLine(n), NodeColumn(n)});
    AppendMark(out, Mark(LinkStartText(target)));
    Append(out, text);
    AppendMark(out, Mark(kLinkEndText));
  }

  void Anchor(ByteString& out, const std::string& name) {
    if (name.empty() || name.size() > image::longimage::kMaxAnchorName ||
        std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }) ||
        !anchors_.insert(name).second)
      return;
    AppendMark(out, Mark(AnchorText(name)));
  }

  // The id (or name) of an <a id="..."> tag.
  static std::string HtmlAnchor(std::string_view tag) {
    for (std::string_view key : {" id=\"", " name=\""}) {
      const std::size_t at = tag.find(key);
      if (at == std::string_view::npos) continue;
      const std::size_t end = tag.find('"', at + key.size());
      if (end != std::string_view::npos) return std::string(tag.substr(at + key.size(), end - at - key.size()));
    }
    return {};
  }

  // A link to an anchor the document lacks is named, with the nearest ones.
  void CheckAnchors() {
    std::vector<std::string> names(anchors_.begin(), anchors_.end());
    for (const InternalLink& l : internal_links_) {
      if (anchors_.count(l.anchor)) continue;
      Warn(l.line, l.column,
           "the link's target #" + l.anchor + " is no anchor of this document" +
               (names.empty() ? std::string() : " (the nearest: " + NearestAnchors(l.anchor, names) + ")"));
    }
  }

  // The numbered references gathered since the last section.
  void ListLinks() {
    if (links_.empty()) return;
    std::size_t origin = out_.origins.empty() ? 1 : out_.origins.back();
    if (!last_line_empty_) Blank({}, origin);
    for (std::size_t i = 0; i < links_.size(); ++i) {
      ByteString number = Text(std::string("[").append(std::to_string(i + 1)).append("] "));
      for (ByteString& l : FillText(links_[i], width_, number, ByteString(number.size(), ' '), kLineRoom, charset_))
        Line(l, origin);
    }
    links_.clear();
  }

  // Markdown text (UTF-8) as code page 437 bytes. Characters without a
  // code get their stand-ins, or are errors with --strict.
  ByteString Convert(std::string_view text, std::size_t line, bool keep_tabs, std::size_t column = 1) {
    const Cp437Writer writer{options_.compile.strict, &stand_ins_, &out_.diagnostics, utf8_};
    return writer.Write(text, line, keep_tabs, column);
  }

  std::size_t NodeLine(cmark_node* n) const { return line_offset_ + PartLine(n); }

  // The columns bytes take on the screen, counted in the work measured.
  std::size_t Width(const ByteString& bytes) {
    out_.measured += bytes.size();
    return ShownWidth(bytes, charset_);
  }

  // A character the layout draws (a bar, a rule, a mark) in the text's
  // character set.
  ByteString Glyph(char32_t cp) const {
    if (!utf8_) return {*platform::UnicodeToCp437(cp)};
    std::string character;
    platform::AppendUtf8(character, cp);
    return ByteString(character.begin(), character.end());
  }

  // ---- output ----

  void Blank(const ByteString& prefix, std::size_t origin) {
    // A quote's bar stays on the blank line, while plain indentation vanishes and leaves the line
    // empty.
    ByteString trimmed = prefix;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    Line(trimmed, origin);
  }

  // One document line from its bytes: a line that would begin with a
  // prefix of meaning is kept from it, and one with a ~ is written so that
  // the ~ shows (without emphasis, which such a line cannot carry).
  void Line(ByteString bytes, std::size_t origin) {
    if (text_lines_++ == 0) first_text_line_ = out_.origins.size();
    last_line_empty_ = bytes.empty();
    std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    bool cell_marker = !bytes.empty() && (bytes[0] == 0x1B || bytes[0] == 0x00);
    if (view.starts_with("[X") || view.starts_with("-C-") || cell_marker) bytes.insert(bytes.begin(), {kUnderlineOn, kUnderlineOff});
    bool tilde = std::find(bytes.begin(), bytes.end(), '~') != bytes.end();
    if (tilde) bytes = WithoutMarks(WithoutEmphasis(bytes));
    std::string line = EscapeBytes(bytes, EscapeContext::TextLine, utf8_, &mark_texts_);
    if (tilde) {
      std::string shown;
      for (char c : line) shown += c == '~' ? std::string("\\~") : std::string(1, c);
      line = shown;
    }
    Emit(line, origin);
  }

  void Emit(const std::string& line, std::size_t origin) {
    out_.source += line + "\n";
    out_.origins.push_back(origin);
    out_.styles.push_back(style_);
  }

  // The style the lines emitted while it lasts get.
  struct StyleScope {
    StyleScope(std::uint8_t& style, std::uint8_t value) : style(style), before(style) { style = value; }
    ~StyleScope() { style = before; }
    std::uint8_t& style;
    std::uint8_t before;
  };

  void Insert(std::size_t index, const std::string& line, std::size_t origin) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < index; ++i) at = out_.source.find('\n', at) + 1;
    out_.source.insert(at, line + "\n");
    out_.origins.insert(out_.origins.begin() + static_cast<std::ptrdiff_t>(index), origin);
    out_.styles.insert(out_.styles.begin() + static_cast<std::ptrdiff_t>(index), image::longimage::kStyleProse);
    std::map<std::size_t, std::string> titles;  // the lines past it move down
    for (auto& [line, title] : out_.sectionTitles) titles[line > index ? line + 1 : line] = std::move(title);
    out_.sectionTitles = std::move(titles);
  }

  void Prepend(const std::string& line, std::size_t origin) { Insert(0, line, origin); }

  void Warn(std::size_t line, std::size_t column, const std::string& message) {
    out_.diagnostics.push_back({line, column, false, message});
  }
  void Error(std::size_t line, std::size_t column, const std::string& message) {
    out_.diagnostics.push_back({line, column, true, message});
  }


  static constexpr std::size_t kScreenColumns = 80;

  const MarkdownOptions& options_;
  ImportedSource& out_;
  const bool utf8_;  // the text is laid out in UTF-8, for a UTF-8 image
  const Charset charset_;
  std::size_t width_ = 78;
  std::uint8_t style_ = image::longimage::kStyleProse;
  int section_level_ = 2;
  std::size_t sections_ = 0;
  std::size_t text_lines_ = 0;
  std::size_t first_text_line_ = 0;
  bool warned_depth_ = false;
  bool warned_sections_ = false;
  std::size_t footnotes_ = 0;
  std::size_t line_offset_ = 0;
  bool parts_begun_ = false;
  bool last_line_empty_ = false;
  ByteString title_;
  std::vector<ByteString> links_;
  StandInTally stand_ins_;
  // What each mark in the lines' bytes is written as in the source.
  std::vector<std::string> mark_texts_;
  std::set<std::string> anchors_, referred_;
  std::map<std::string, std::size_t> slugs_;
  struct InternalLink {
    std::string anchor;
    std::size_t line, column;
  };
  std::vector<InternalLink> internal_links_;
};

// Headings of levels 1 and 2 at the top of a parsed text, added to the counts.
void CountHeadings(cmark_node* doc, std::size_t& ones, std::size_t& twos) {
  for (cmark_node* n = cmark_node_first_child(doc); n; n = cmark_node_next(n)) {
    if (cmark_node_get_type(n) != CMARK_NODE_HEADING) continue;
    int level = cmark_node_get_heading_level(n);
    if (level == 1) ++ones;
    if (level == 2) ++twos;
  }
}

// One part of the text parsed, behind the link definitions of the whole
// text and a blank line.
std::unique_ptr<cmark_node, CmarkDeleter> ParsePart(std::string_view markdown, const MarkdownParts& cut,
                                                    const MarkdownPart& part) {
  cmark_gfm_core_extensions_ensure_registered();
  std::unique_ptr<cmark_parser, CmarkDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT | CMARK_OPT_FOOTNOTES));
  for (const char* name : {"table", "tasklist", "strikethrough", "autolink"})
    if (cmark_syntax_extension* e = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), e);
  if (!cut.definitions.empty()) {
    cmark_parser_feed(parser.get(), cut.definitions.data(), cut.definitions.size());
    cmark_parser_feed(parser.get(), "\n", 1);
  }
  cmark_parser_feed(parser.get(), markdown.data() + part.begin, part.end - part.begin);
  return std::unique_ptr<cmark_node, CmarkDeleter>(cmark_parser_finish(parser.get()));
}

// The parse of a part takes a node or two for each of its marks, up to 420
// bytes a mark, and time that may grow faster than its marks: the text is
// cut into parts of about MarkdownOptions::marksPerPart marks, and a part
// that cannot be cut may hold kMaxMarks (about 40 MB of nodes).
constexpr std::size_t kMaxMarks = 100'000;

// False, with an error, when a part holds more marks than it may.
bool PartsFit(const MarkdownParts& cut, std::string_view markdown, std::vector<Diagnostic>& out) {
  const std::size_t most = kMaxMarks;
  for (const MarkdownPart& part : cut.parts) {
    if (part.marks <= most) continue;
    const auto from = markdown.begin() + static_cast<std::ptrdiff_t>(part.begin);
    const auto to = markdown.begin() + static_cast<std::ptrdiff_t>(part.end) - 1;
    const std::size_t last = part.firstLine + static_cast<std::size_t>(std::count(from, to, '\n'));
    out.push_back({part.firstLine, 1, true,
                   "lines " + std::to_string(part.firstLine) + " to " + std::to_string(last) + " hold " +
                       std::to_string(part.marks) +
                       " marks of Markdown (punctuation, line ends, w) with no place between them to read them in "
                       "parts: at most " +
                       std::to_string(most) +
                       " are read at once (part the text with headings or with blank lines before paragraphs)"});
    return false;
  }
  return true;
}

// The deepest nesting of the tree, found without recursion.
std::size_t Depth(cmark_node* doc) {
  // Holds only nodes with children, since no other is looked up as a parent. The iterator enters a
  // parent before its children, so the entry is there in time.
  std::unordered_map<cmark_node*, std::size_t> depths{{doc, 0}};
  std::size_t deepest = 0;
  cmark_iter* it = cmark_iter_new(doc);
  for (cmark_event_type e; (e = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    cmark_node* n = cmark_iter_get_node(it);
    if (e != CMARK_EVENT_ENTER || n == doc) continue;
    std::size_t depth = depths[cmark_node_parent(n)] + 1;
    if (cmark_node_first_child(n)) depths[n] = depth;
    deepest = std::max(deepest, depth);
  }
  cmark_iter_free(it);
  return deepest;
}

}  // namespace

ImportedSource ImportMarkdown(std::string_view markdown, const MarkdownOptions& options) {
  ImportedSource out;
  CheckCharacters(markdown, out.diagnostics);
  if (!out.diagnostics.empty()) return out;
  const MarkdownParts cut = CutMarkdown(markdown, options.marksPerPart);
  if (!PartsFit(cut, markdown, out.diagnostics)) return out;
  Layout layout(options, out);
  std::unique_ptr<cmark_node, CmarkDeleter> only;  // a text of one part is parsed once
  std::size_t ones = 0, twos = 0;
  if (!options.sectionLevels) {
    for (const MarkdownPart& part : cut.parts) {
      std::unique_ptr<cmark_node, CmarkDeleter> doc = ParsePart(markdown, cut, part);
      CountHeadings(doc.get(), ones, twos);
      if (cut.parts.size() == 1) only = std::move(doc);
    }
  }
  layout.ChooseSectionLevel(ones, twos);
  for (const MarkdownPart& part : cut.parts) {
    std::unique_ptr<cmark_node, CmarkDeleter> doc = only ? std::move(only) : ParsePart(markdown, cut, part);
    std::size_t depth = Depth(doc.get());
    if (depth > kMaxDepth) {
      out.diagnostics.push_back({0, 0, true,
                                 "the text is nested " + std::to_string(depth) + " levels deep; at most " +
                                     std::to_string(kMaxDepth) + " are read"});
      return out;
    }
    const std::size_t behind = cut.definitions.empty() ? 0 : cut.definitionLines + 1;
    layout.Part(doc.get(), part.firstLine - 1 - behind);
  }
  layout.Finish();
  return out;
}

namespace {
CompileResult CompileMarkdownAs(std::string_view markdown, const std::string& file_name, const MarkdownOptions& options);
}  // namespace

CompileResult CompileMarkdown(std::string_view markdown, const std::string& file_name, const MarkdownOptions& given) {
  MarkdownOptions options = given;
  const TextCharsetChoice charset = ChooseTextCharset(markdown, options.compile);
  if (charset.utf8) {
    // A UTF-8 image is a long one: laid out once, with section levels.
    options.utf8 = options.sectionLevels = options.compile.large = true;
    CompileResult result = CompileMarkdownAs(markdown, file_name, options);
    result.note = charset.note;
    return result;
  }
  options.sectionLevels = options.sectionLevels || options.compile.large;
  CompileResult result = CompileMarkdownAs(markdown, file_name, options);
  if (result.longImage.empty() || options.sectionLevels) return result;
  // Too large for the classic image: laid out again with its heading levels
  // as the long image's section levels.
  std::string note = result.note;
  result = {};  // the first image is let go before the second is made
  options.sectionLevels = true;
  options.compile.large = true;
  result = CompileMarkdownAs(markdown, file_name, options);
  result.note = note;
  return result;
}

namespace {

// The Markdown laid out with the options given, then compiled.
CompileResult CompileMarkdownAs(std::string_view markdown, const std::string& file_name, const MarkdownOptions& options) {
  ImportedSource imported = ImportMarkdown(markdown, options);
  bool failed = std::any_of(imported.diagnostics.begin(), imported.diagnostics.end(), [](const Diagnostic& d) { return d.error; });
  CompileResult result;
  if (!failed) {
    CompileOptions compile = options.compile;
    compile.wrap = false;  // the layout has filled every line
    compile.lineStyles = std::move(imported.styles);
    compile.sectionTitles = std::move(imported.sectionTitles);
    compile.warnMissingAnchors = false;  // named with their Markdown columns
    result = CompileSource(imported.source, file_name, compile);
    for (Diagnostic& d : result.diagnostics) {
      if (d.line == 0 || d.line > imported.origins.size()) continue;
      d.line = imported.origins[d.line - 1];
      d.column = 1;
    }
  }
  result.diagnostics.insert(result.diagnostics.begin(), imported.diagnostics.begin(), imported.diagnostics.end());
  SortDiagnostics(result.diagnostics);
  result.error.clear();
  for (const Diagnostic& d : result.diagnostics)
    if (d.error && result.error.empty()) result.error = FormatDiagnostic(file_name, d);
  if (!result.error.empty()) {
    result.image.reset();
    result.longImage.clear();
  }
  return result;
}

}  // namespace

}  // namespace docimage

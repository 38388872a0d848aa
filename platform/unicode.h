// The one table of how Unicode text takes screen cells, used by docimage's
// layout, the viewer's line layout, the screen cells, the terminal writer
// and the tests. Widths and grapheme breaks come from utf8proc.
//
// Words:
//   character  a Unicode code point (char32_t).
//   cluster    what a terminal keeps in one cell, or in two for a wide
//              character: one character that takes cells, and the joining
//              characters after it (combining marks, zero-width joiner and
//              non-joiner, variation selectors). A terminal (libvterm, tmux,
//              xterm) places text cluster by cluster, so the screen does too:
//              an emoji sequence joined by U+200D, or a flag's two regional
//              indicators, takes the cells of its parts.
//   grapheme   an extended grapheme cluster of UAX #29 (one or more
//              clusters): the unit of a cursor move, a deletion or the edge
//              of a search hit.
//
// Widths: East Asian Wide and Fullwidth, and emoji shown in emoji
// presentation by themselves, take 2 cells; ambiguous width takes 1;
// combining marks (a spacing mark, Mc, takes 1 as terminals place it),
// U+200C/U+200D and variation selectors take none. U+FE0F does not widen a
// character that is narrow by itself: libvterm and tmux keep it in one cell.
// Control characters (C0, U+007F, C1) and the line and paragraph separators
// are never sent: they show as a visible character of one cell (see
// `Visible`). Other format characters that show nothing (bidi controls,
// U+200B, U+2060, U+FEFF, tags) are hidden: they take no cell and are not
// drawn, since terminals disagree about their width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::unicode {

inline constexpr char32_t kReplacement = 0xFFFD;
// A cluster keeps at most this many characters (its base and its joining
// characters); the joining characters past it are dropped from the display.
inline constexpr int kMaxClusterCharacters = 32;

// One character decoded from the start of UTF-8 text.
struct Decoded {
  char32_t character = kReplacement;  // kReplacement when not valid
  int size = 1;  // bytes taken, at least 1
  bool valid = false;
};
// Decodes the character at the start of `text` (not empty). Only shortest
// forms of U+0000..U+10FFFF other than surrogates are valid; a byte that
// does not start such a form is taken alone (size 1, valid false), so each
// bad byte becomes one U+FFFD.
Decoded Decode(std::string_view text);
// Whether the whole of `text` is valid UTF-8.
bool IsValid(std::string_view text);
// The byte offset of the first invalid byte, or text.size().
std::size_t FirstInvalid(std::string_view text);
void AppendUtf8(std::string& out, char32_t character);

// How a character is placed.
enum class Placement : std::uint8_t {
  kHidden,  // takes no cell and is not drawn
  kJoins,  // takes no cell; drawn with the character before it
  kNarrow,  // one cell
  kWide,  // two cells
};
Placement Place(char32_t character);
// The cells a character takes alone: 0, 1 or 2.
int Width(char32_t character);
// What a character is drawn as: itself, or for a control character its
// picture (U+2400..U+241F for C0, U+2421 for U+007F, U+2424 for the line and
// paragraph separators) or U+FFFD for a C1 control.
char32_t Visible(char32_t character);

// One cluster at the start of UTF-8 text, as the screen shows it.
struct Cluster {
  std::size_t size = 0;  // bytes of the text it takes (at least 1 for non-empty text)
  int width = 0;  // 1 or 2; 0 when it is only hidden characters
  bool valid = true;  // false when it held bytes that are not UTF-8
};
// The cluster at the start of `text`. A joining character with no
// character before it in the text makes a cluster of its own on U+00A0
// (width 1). When `shown` is given, the cluster's shown form (see `Visible`,
// hidden characters dropped, bad bytes as U+FFFD, at most
// kMaxClusterCharacters characters) is appended to it in UTF-8.
Cluster NextCluster(std::string_view text, std::string* shown = nullptr);
// The cells UTF-8 text takes, cluster by cluster.
int TextWidth(std::string_view text);
// The longest start of `text` that takes at most `cells` cells, cut between
// clusters; its width is stored in `*width` when given.
std::string_view CutToCells(std::string_view text, int cells, int* width = nullptr);

// Valid UTF-8 in its canonical composed form (NFC).
std::string Composed(std::string_view text);

// The size in bytes of the grapheme (UAX #29) at the start of `text`; bad
// bytes are graphemes of one byte each.
std::size_t NextGrapheme(std::string_view text);
// The start of the grapheme that ends at `end` (0 < end <= text.size(),
// `end` a grapheme boundary).
std::size_t PreviousGrapheme(std::string_view text, std::size_t end);

}  // namespace platform::unicode

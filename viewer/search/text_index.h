// The document as one searchable text, and finding every hit in it.
//
// Each line contributes what the window shows of it: the decoded text
// without emphasis codes, phrase codes expanded, Tabs as blanks, without the
// hidden prefix of a screen-only or program line and without "~" (which
// takes no column). The lines are then joined into one stream in which every
// run of blanks, a line end with the blanks around it included, is one
// blank, and a word hyphenated at the end of a line continues on the next
// line: the hyphen there is soft, it matches a typed hyphen or nothing.
//
// A hit is a range of the stream, kept as places in the lines' searchable
// text; Locate turns it into places on the screen's layout: a line and a
// column counted from 1 before the window is shifted (the margin of an
// ordinary line included).
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image/document.h"
#include "image/line_layout.h"
#include "viewer/search/byte_search.h"

namespace search {

// Code page 437 letters of either case fold to their small letter;
// everything else stays.
std::uint8_t FoldCase(std::uint8_t ch);
bool IsCapital(std::uint8_t ch);
std::string FoldCase(std::string_view text);
bool HasCapital(std::string_view text);

// A place in the layout of a line.
struct TextPlace {
  image::LineNumber line = 0;
  int column = 0;
  friend bool operator==(const TextPlace&, const TextPlace&) = default;
};

// A character of a line's searchable text: its offset there, the line's
// length standing for its end. Line 0 comes before every line.
struct StreamPlace {
  image::LineNumber line = 0;
  std::uint16_t offset = 0;
  friend auto operator<=>(const StreamPlace&, const StreamPlace&) = default;
};

// A hit: where its first element starts, and the characters from first to
// last that it covers once a blank or soft hyphen at either end stands for
// no more than the blanks on its side of the line end.
struct Hit {
  StreamPlace start, first, last;
  friend bool operator==(const Hit&, const Hit&) = default;
};

// Where a hit stands: its first and last character (last.line may be a
// later line than first.line).
struct HitPlace {
  TextPlace first, last;
};

// The columns of one line that a hit covers.
struct LineSpan {
  int first_column = 0, last_column = 0;
};

class Passage;

// Every hit of a search text in a document. The stream of a classic image
// is made once, on the first search, and kept (a few hundred KB); a long
// image's is made for a few thousand lines at a time while it is searched,
// and runs of lines without the text's least common character are passed
// over, so that nothing kept grows with the document.
class TextIndex {
 public:
  // Told now and then while the index is made or a long image searched how
  // much is done (0 to 1); false stops it.
  using Progress = std::function<bool(double made)>;

  explicit TextIndex(const image::Document& document, const Progress& progress = {});
  ~TextIndex();
  TextIndex(const TextIndex&) = delete;
  TextIndex& operator=(const TextIndex&) = delete;

  // False when the making was stopped; the index is then empty.
  bool Complete() const { return complete_; }

  // The search text as the stream holds text: runs of blanks as one blank,
  // letters folded when case_blind; in a UTF-8 image (utf8) in NFC, folded
  // fully when case_blind.
  static std::string Normalise(std::string_view text, bool case_blind, bool utf8 = false);

  // Every hit of a normalised pattern, in stream order; a hit may start
  // inside an earlier one.
  std::vector<Hit> FindAll(std::string_view pattern, bool case_blind) const;
  // The same with progress; false when it was stopped (hits then empty).
  bool FindAll(std::string_view pattern, bool case_blind, const Progress& progress, std::vector<Hit>& hits) const;

  HitPlace Locate(const Hit& hit) const;
  // The columns of `line` covered by the hit; false when it covers none
  // there. On a line the hit only passes through or ends on, blanks that
  // merely indent it are left out, and on one it starts on or passes
  // through, the blanks at its end.
  bool SpanOnLine(const Hit& hit, image::LineNumber line, LineSpan& span) const;

  // The hits of a list (in stream order) that cover part of a line, as the
  // range [begin, end) of the list to look through with SpanOnLine.
  std::pair<std::size_t, std::size_t> HitsNearLine(const std::vector<Hit>& hits, image::LineNumber line) const;

  // What the window shows of a line (its searchable text; valid until the
  // next call), and the layout column of its first character.
  std::string_view VisibleText(image::LineNumber line) const;
  int FirstColumn(image::LineNumber line) const;
  image::LineNumber LineCount() const { return document_.LineCount(); }

 private:
  bool FindInWindows(std::string_view pattern, bool case_blind, const Progress& progress, std::vector<Hit>& hits) const;
  struct StoredWindow {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    bool plain = false;  // every byte shows as itself
    bool read = false;
  };
  // The lines a hit may reach from a window that the kept windows hold.
  static constexpr image::LineNumber kKeptReach = 2 * 80 + 8;
  StoredWindow Window(image::LineNumber first, image::LineNumber reach, const Breakers& breakers) const;
  void ReadLine(image::LineNumber line) const;

  const image::Document& document_;
  std::unique_ptr<Passage> whole_;  // a classic image's stream
  bool complete_ = true;
  // The most lines from a hit's start to its last line yet found.
  mutable image::LineNumber widest_hit_ = 0;
  // A long image's line read last, for the calls about one line.
  mutable image::LineNumber read_line_ = 0;
  mutable std::string read_text_;
  mutable image::LineLayout decoded_;
  mutable int read_column_ = 0;
  mutable image::LineDecoderState decoder_;
  // A long image's windows as the first search found them.
  mutable std::unique_ptr<StoredWindow[]> windows_;
};

}  // namespace search

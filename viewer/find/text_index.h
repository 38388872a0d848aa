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
// A hit is a range of the stream; Locate turns it into places on the
// screen's layout: a line and a column counted from 1 before the window is
// shifted (the margin of an ordinary line included).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image/document.h"

namespace finding {

// Code page 437 letters of either case fold to their small letter;
// everything else stays.
std::uint8_t FoldCase(std::uint8_t ch);
bool IsCapital(std::uint8_t ch);
std::string FoldCase(std::string_view text);
bool HasCapital(std::string_view text);

// A place in the layout of a line.
struct TextPlace {
  docimage::LineNumber line = 0;
  int column = 0;
  friend bool operator==(const TextPlace&, const TextPlace&) = default;
};

// Stream indexes of a hit's first and last element.
struct Hit {
  std::uint32_t first = 0, last = 0;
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

class TextIndex {
 public:
  explicit TextIndex(const docimage::Document& document);

  // The search text as the stream holds text: runs of blanks as one blank,
  // letters folded when case_blind.
  static std::string Normalise(std::string_view text, bool case_blind);

  // Every hit of a normalised pattern, in stream order; a hit may start
  // inside an earlier one.
  std::vector<Hit> FindAll(std::string_view pattern, bool case_blind) const;

  HitPlace Locate(const Hit& hit) const;
  // The columns of `line` covered by the hit; false when it covers none
  // there. On a line the hit only passes through or ends on, blanks that
  // merely indent it are left out, and on one it starts on or passes
  // through, the blanks at its end.
  bool SpanOnLine(const Hit& hit, docimage::LineNumber line, LineSpan& span) const;

  // The hits of a list (in stream order) that cover part of a line, as the
  // range [begin, end) of the list to look through with SpanOnLine.
  std::pair<std::size_t, std::size_t> HitsNearLine(const std::vector<Hit>& hits, docimage::LineNumber line) const;

  // What the window shows of a line (its searchable text), and the layout
  // column of its first character.
  std::string_view VisibleText(docimage::LineNumber line) const;
  int FirstColumn(docimage::LineNumber line) const;
  docimage::LineNumber LineCount() const { return static_cast<docimage::LineNumber>(line_starts_.size() - 1); }
  // The line a stream element starts on.
  docimage::LineNumber LineOfElement(std::uint32_t element) const { return LineOf(From(element)); }
  std::size_t StreamSize() const { return folded_.size(); }

 private:
  // An element standing for more than one visible character.
  struct Run {
    std::uint32_t element = 0, from = 0, to = 0;
  };

  // Visible text position (into visible_) to line.
  docimage::LineNumber LineOf(std::uint32_t position) const;
  // The range of visible_ an element stands for, and the element holding a
  // position of visible_.
  std::uint32_t From(std::uint32_t element) const;
  std::uint32_t To(std::uint32_t element) const;
  std::uint32_t ElementAt(std::uint32_t position) const;
  // The element's character as matched: letters folded or as shown.
  char CharAt(std::uint32_t element, bool case_blind) const;

  // The stream elements of a line, knowing whether a word starts the next.
  void AddLine(docimage::LineNumber line, bool word_follows);
  void AddElement(char ch);
  void ExtendLast(std::uint32_t to);
  void DropLast();
  char Last() const { return folded_.back(); }
  void SetLast(char ch) { folded_.back() = ch; }

  bool MatchesAt(std::size_t start, std::string_view pattern, bool case_blind, std::size_t& end) const;
  bool SameCase(const Hit& hit, std::string_view pattern) const;

  // Every line's visible text followed by a line end ('\n'), in order.
  std::string visible_;
  // Offset in visible_ of each line's text: line_starts_[line - 1]; one
  // more entry past the end.
  std::vector<std::uint32_t> line_starts_;
  std::vector<std::uint8_t> first_column_;  // per line: margin (0 for a cell line)
  // The stream, letters folded; the elements stand for consecutive ranges
  // of visible_, one character each but for those in runs_.
  std::string folded_;
  std::vector<Run> runs_;                   // ascending
  std::vector<std::uint32_t> soft_hyphens_; // elements that are soft hyphens, ascending
  bool after_soft_hyphen_ = false;          // while adding lines
};

}  // namespace finding

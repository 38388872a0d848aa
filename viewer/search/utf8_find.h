// Finding text in UTF-8 lines: the pattern and the text are compared in
// their canonical composed form (NFC), with full case folding when the
// search is case-blind (ß finds "ss", Σ finds σ and ς), and a hit always
// starts and ends between graphemes.
//
// A text of many lines is not folded whole: the finder first looks for the
// raw bytes of one character of the pattern in every form that can stand
// for it (its capital, a precomposed letter holding it), checks the
// characters beside it, and folds only the lines where that is found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace search {

// Text as a search compares it: NFC, and case-folded when case_blind. A
// byte that is not UTF-8 becomes FFh, which nothing typed matches.
std::string Utf8MatchForm(std::string_view text, bool case_blind);
// The same for one grapheme, appended to out.
void AppendUtf8MatchForm(std::string_view grapheme, bool case_blind, std::string& out);
// Whether text holds a capital letter (Lu or Lt): smart case then makes a
// search exact.
bool HasCapitalLetter(std::string_view text);

// A hit: bytes [first, end) of a line.
struct ByteSpan {
  std::size_t first = 0, end = 0;
  friend bool operator==(const ByteSpan&, const ByteSpan&) = default;
};

class Utf8Finder {
 public:
  Utf8Finder(std::string_view pattern, bool case_blind);

  bool CaseBlind() const { return case_blind_; }
  bool Empty() const { return form_.empty(); }

  // The first hit in the line starting at or after byte `from`.
  std::optional<ByteSpan> FindInLine(std::string_view line, std::size_t from = 0) const;

  // Lines that each end in '\n' (the last one may not): the first hit, its
  // bytes counted from the start of `text`. A hit never runs over a line end.
  std::optional<ByteSpan> FindInText(std::string_view text) const;

 private:
  // What the raw text is searched for before any line is folded.
  struct Needle {
    // One character of the pattern in every raw form that stands for it,
    // and each form's last byte, looked for first.
    std::vector<std::string> forms;
    std::vector<std::uint8_t> last_bytes;
    std::size_t index = 0;  // of the character in decomposed_
  };
  // The needle that costs least on a sample of the text.
  void ChooseNeedle(std::string_view sample) const;
  std::optional<ByteSpan> FindByForms(std::string_view text) const;
  // False when the characters next to a form found at [first, end) of the
  // text cannot be those of the pattern next to the needle's character.
  bool NeighboursMayMatch(std::string_view text, std::size_t first, std::size_t end) const;
  // A character's decomposed form when it is one starter; 0 otherwise.
  char32_t SingleStarter(char32_t c) const;
  // The hit in the line holding byte `at` of text, if any; line_end is
  // set to that line's end.
  std::optional<ByteSpan> FindInLineAt(std::string_view text, std::size_t at, std::size_t& line_end) const;

  bool case_blind_;
  std::string form_;  // the pattern's match form
  mutable std::u32string decomposed_;  // and its full decomposition
  mutable std::vector<char32_t> single_starters_;  // SingleStarter of the BMP, kept as found; 0 not yet
  mutable Needle needle_;
  mutable bool needle_chosen_ = false;
};

}  // namespace search

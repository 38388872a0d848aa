#include "viewer/search/text_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include <utf8proc.h>

#include "image/line_decoder.h"
#include "image/line_layout.h"
#include "image/phrase_table.h"
#include "platform/unicode.h"
#include "toolkit/toolkit.h"
#include "viewer/search/byte_search.h"
#include "viewer/search/utf8_find.h"

// The file is compiled for size; the making of the stream, which the first
// search of a document waits for, keeps full optimisation where the
// compiler can be told so.
#if defined(__GNUC__) && !defined(__clang__)
#define STREAM_SPEED [[gnu::optimize("O2")]]
#else
#define STREAM_SPEED
#endif

namespace search {
namespace {

// Stream bytes with a meaning of their own.
constexpr char kSoftHyphen = '\0';  // a hyphen at a line end before a word
constexpr char kParagraph = '\n';  // a blank line: nothing matches across it
// The colour given to the runs of a cell line, which searching does not use.
constexpr std::uint8_t kNormalColour = 0x07;

// Lines between two reports of the progress; a long image is searched
// this many lines at a time.
constexpr image::LineNumber kProgressLines = 1024;

// Small and capital letter of every pair code page 437 has.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 10> kAccentedPairs = {{
    {0x87, 0x80},  // ç Ç
    {0x81, 0x9A},  // ü Ü
    {0x82, 0x90},  // é É
    {0x84, 0x8E},  // ä Ä
    {0x86, 0x8F},  // å Å
    {0x91, 0x92},  // æ Æ
    {0x94, 0x99},  // ö Ö
    {0xA4, 0xA5},  // ñ Ñ
    {0xE5, 0xE4},  // σ Σ
    {0xED, 0xE8},  // φ Φ
}};

const std::array<std::uint8_t, 256>& FoldTable() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
    for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c + 0x20);
    for (const auto& [small, capital] : kAccentedPairs) t[capital] = small;
    return t;
  }();
  return table;
}

// Characters the window shows as a blank.
bool IsBlank(std::uint8_t ch) { return ch == ' ' || ch == 0x0C || ch == 0x00 || ch == 0xFF; }

// Letters for telling a hyphenated word: ASCII, the accented letters
// 80h..A5h and the folding pairs.
bool IsLetter(std::uint8_t ch) {
  if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) return true;
  if (ch >= 0x80 && ch <= 0xA5 && ch != 0x9B && ch != 0x9C && ch != 0x9D && ch != 0x9E && ch != 0x9F) return true;
  return FoldCase(ch) != ch;
}

// A letter of UTF-8 text starting at `at`.
[[gnu::noinline]] bool IsUtf8LetterAt(std::string_view text, std::size_t at) {
  const platform::unicode::Decoded d = platform::unicode::Decode(text.substr(at));
  if (!d.valid) return false;
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(d.character));
  return category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO;
}

// std::upper_bound starting from where the previous answer was: the hits
// of a search ask for places in ascending order, nearly always close
// together.
template <typename Vector, typename Value, typename Less>
std::size_t UpperBoundFrom(const Vector& v, std::size_t& hint, const Value& value, Less less) {
  std::size_t at = std::min(hint, v.size());
  if (at > 0 && less(value, v[at - 1])) {
    at = static_cast<std::size_t>(
        std::upper_bound(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), value, less) - v.begin());
  } else {
    for (int step = 0; step < 8 && at < v.size() && !less(value, v[at]); ++step) ++at;
    if (at < v.size() && !less(value, v[at]))
      at = static_cast<std::size_t>(
          std::upper_bound(v.begin() + static_cast<std::ptrdiff_t>(at), v.end(), value, less) - v.begin());
  }
  hint = at;
  return at;
}

// The visible text of a line and the layout column of its first character.
int ShownLine(const image::Document& document, image::LineNumber line, image::LineDecoderState& decoder,
              image::LineLayout& layout, std::string& out) {
  image::LayOutLine(document.Line(line), document.Compressed(), document.Margin(), kNormalColour, decoder, layout,
                    image::LayoutParts::kVisible);
  out += layout.visible;
  return layout.text_column;
}

// The text stored lines show, as their stream holds it but looser: hidden
// prefixes and blank lines read as text and blanks, and a hyphen ending a
// line joins it to the next. Every hit of a pattern in the lines' stream
// is found in it, unless the pattern holds a hyphen or starts or ends with
// a blank (hyphen_sensitive) and a line ends in a hyphen. False when it
// cannot stand for the stream: then, or for a cell line.
bool AppendSketch(std::span<const std::uint8_t> run, bool compressed, bool case_blind, bool hyphen_sensitive,
                  std::string& out) {
  const std::array<std::uint8_t, 256>& fold = FoldTable();
  bool joined = false;  // after a hyphen ending a line: the blanks before the next word go
  const auto put = [&](std::uint8_t c) {
    if (IsBlank(c)) {
      if (!joined && !out.empty() && out.back() != ' ') out.push_back(' ');
      return;
    }
    joined = false;
    out.push_back(static_cast<char>(case_blind ? fold[c] : c));
  };
  for (std::size_t p = 0; p < run.size(); ++p) {
    bool phrases = compressed;
    if (phrases && run[p] == image::kLiteralMarker) {
      phrases = false;
      ++p;
    }
    if (p < run.size() && (run[p] == image::kColourCellMarker || run[p] == image::kPlainCellMarker)) return false;
    const std::size_t line_start = out.size();
    // As the line decoder does, the line's plain text stops at kMaxLineText characters.
    std::size_t plain = 0;
    for (; p < run.size() && run[p] != image::kLineEnd; ++p) {
      const std::uint8_t b = run[p];
      if (plain >= image::kMaxLineText || image::IsEmphasisCode(b)) continue;
      if (phrases && image::IsPhraseCode(b)) {
        const std::string_view phrase = image::PhraseFor(b).Text().substr(0, image::kMaxLineText - plain);
        for (char c : phrase) put(static_cast<std::uint8_t>(c));
        plain += phrase.size();
      } else if (b == image::kTab) {
        put(' ');
        plain = std::min(plain + 8, image::kMaxLineText);
      } else {
        if (b != image::kSoftPageBreak) put(b);
        ++plain;
      }
    }
    if (out.size() > line_start && out.back() == ' ') out.pop_back();
    if (out.size() > line_start && out.back() == '-') {
      if (hyphen_sensitive) return false;
      out.pop_back();
      joined = true;
    } else {
      put(' ');
    }
  }
  return true;
}

// The capital of a small letter; any other character itself.
std::uint8_t CapitalOf(std::uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return static_cast<std::uint8_t>(ch - ('a' - 'A'));
  for (const auto& [small, capital] : kAccentedPairs)
    if (small == ch) return capital;
  return ch;
}

// The longest run of a normalised pattern without a blank (the first of
// the longest).
std::string_view LongestWord(std::string_view pattern) {
  std::string_view longest;
  for (std::size_t at = 0; at < pattern.size();) {
    const std::size_t end = std::min(pattern.find(' ', at), pattern.size());
    if (end - at > longest.size()) longest = pattern.substr(at, end - at);
    at = end + 1;
  }
  return longest;
}

std::size_t FirstNonBlank(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(static_cast<std::uint8_t>(text[i]))) ++i;
  return i;
}

}  // namespace

std::uint8_t FoldCase(std::uint8_t ch) { return FoldTable()[ch]; }

bool IsCapital(std::uint8_t ch) { return FoldCase(ch) != ch; }

std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = static_cast<char>(FoldCase(static_cast<std::uint8_t>(c)));
  return folded;
}

bool HasCapital(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return IsCapital(static_cast<std::uint8_t>(c)); });
}

// The stream of lines first..last of a document. Its elements stand for
// consecutive ranges of visible_, one character each but for those in
// runs_. Made from the line before the ones wanted, a passage has the
// elements of those lines exactly as the stream of the whole document has
// them.
class Passage {
 public:
  Passage(const image::Document& document, image::LineNumber first, image::LineNumber last,
          const TextIndex::Progress& progress = {});

  bool Complete() const { return complete_; }
  // Every hit, told in stream order.
  void FindAll(std::string_view pattern, bool case_blind, const std::function<void(const Hit&)>& found) const;

  std::string_view VisibleText(image::LineNumber line) const;
  int FirstColumn(image::LineNumber line) const {
    return line < first_line_ || line > LastLine() ? 0 : first_column_[line - first_line_];
  }

 private:
  // An element standing for more than one visible character.
  struct Run {
    std::uint32_t element = 0, from = 0, to = 0;
  };
  // Stream indexes of a hit's first and last element.
  struct Span {
    std::uint32_t first = 0, last = 0;
  };

  image::LineNumber LastLine() const { return first_line_ + static_cast<image::LineNumber>(line_starts_.size()) - 2; }
  // The line a position of visible_ is on (first_line_ - 1 before it).
  image::LineNumber LineOf(std::int64_t position) const;
  StreamPlace PlaceOf(std::int64_t position) const;
  // The range of visible_ an element stands for, and the element holding a
  // position of visible_.
  std::uint32_t From(std::uint32_t element) const;
  std::uint32_t To(std::uint32_t element) const;
  std::size_t RunAfter(std::uint32_t element) const;
  // The element's character as matched: letters folded or as shown.
  char CharAt(std::uint32_t element, bool case_blind) const;
  Hit HitOf(const Span& span) const;

  // The stream elements of a line, knowing whether a word starts the next.
  void AddLine(std::size_t index, bool word_follows);
  void Stop();
  void AddElement(char ch);
  void ExtendLast(std::uint32_t to);
  void DropLast();
  char Last() const { return folded_.back(); }
  void SetLast(char ch) { folded_.back() = ch; }

  bool MatchesAt(std::size_t start, std::string_view pattern, bool case_blind, std::size_t& end) const;
  bool SameCase(const Span& hit, std::string_view pattern) const;
  // UTF-8: a word's graphemes as elements, each its match form's bytes.
  [[gnu::noinline]] void AddUtf8Word(std::uint32_t from, std::string_view word);
  // UTF-8: whether a hit starts and ends between graphemes, and whether it
  // shows the pattern exactly (NFC), blanks and line ends as one blank.
  bool OnGraphemes(const Span& hit) const;
  [[gnu::noinline]] bool SameTextUtf8(const Span& hit, std::string_view pattern) const;

  image::LineNumber first_line_ = 1;
  bool utf8_ = false;  // the document's text is UTF-8
  // UTF-8: for each element, 1 where a grapheme (or a blank) starts.
  std::vector<std::uint8_t> grapheme_starts_;
  // Every line's visible text followed by a line end ('\n'), in order.
  std::string visible_;
  // Offset in visible_ of each line's text; one more entry past the end.
  std::vector<std::uint32_t> line_starts_;
  std::vector<std::uint8_t> first_column_;  // per line: margin (0 for a cell line)
  // The stream, letters folded.
  std::string folded_;
  std::vector<Run> runs_;  // ascending
  std::vector<std::uint32_t> soft_hyphens_;  // elements that are soft hyphens, ascending
  bool after_soft_hyphen_ = false;  // while adding lines
  bool complete_ = true;
  // Where the latest look-ups in runs_ and line_starts_ ended.
  mutable std::size_t run_hint_ = 0, line_hint_ = 0;
};

STREAM_SPEED Passage::Passage(const image::Document& document, image::LineNumber first, image::LineNumber last,
                              const TextIndex::Progress& progress)
    : first_line_(first), utf8_(document.IsUtf8()) {
  const image::LineNumber count = last >= first ? last - first + 1 : 0;
  // Each of the two passes over the lines is half the work.
  const auto going_on = [&](image::LineNumber n, double before) {
    if (!progress || n % kProgressLines != 0) return true;
    return progress(before + 0.5 * static_cast<double>(n) / static_cast<double>(count));
  };
  // What the window shows of every line, each followed by a line end.
  image::LineDecoderState decoder;
  image::LineLayout decoded;
  first_column_.assign(count, 0);
  line_starts_.reserve(count + 1u);
  for (image::LineNumber n = 0; n < count; ++n) {
    if (!going_on(n, 0)) {
      Stop();
      return;
    }
    line_starts_.push_back(static_cast<std::uint32_t>(visible_.size()));
    first_column_[n] = static_cast<std::uint8_t>(ShownLine(document, first + n, decoder, decoded, visible_));
    visible_ += '\n';
  }
  line_starts_.push_back(static_cast<std::uint32_t>(visible_.size()));
  // Whether a word starts the line after the last one.
  std::string after;
  if (last < document.LineCount()) ShownLine(document, last + 1u, decoder, decoded, after);
  // The stream; no more elements than visible characters.
  folded_.reserve(visible_.size());
  for (image::LineNumber n = 0; n < count; ++n) {
    if (!going_on(n, 0.5)) {
      Stop();
      return;
    }
    const std::string_view next = n + 1 < count ? VisibleText(first + n + 1) : std::string_view(after);
    const std::size_t k = FirstNonBlank(next);
    AddLine(n, k < next.size() && (utf8_ ? IsUtf8LetterAt(next, k) : IsLetter(static_cast<std::uint8_t>(next[k]))));
  }
}

// Leaves the passage empty, its memory given back.
void Passage::Stop() {
  complete_ = false;
  visible_ = {};
  folded_ = {};
  line_starts_.assign(1, 0);
  std::vector<std::uint8_t>().swap(first_column_);
  std::vector<Run>().swap(runs_);
  std::vector<std::uint32_t>().swap(soft_hyphens_);
  std::vector<std::uint8_t>().swap(grapheme_starts_);
  line_starts_.shrink_to_fit();
}

void Passage::AddLine(std::size_t index, bool word_follows) {
  const std::uint32_t base = line_starts_[index];
  const std::string_view text = std::string_view(visible_).substr(base, line_starts_[index + 1] - base - 1);
  const std::array<std::uint8_t, 256>& fold = FoldTable();
  for (std::size_t i = 0; i < text.size();) {
    // A run of characters that are not blanks: an element each.
    std::size_t end_of_run = i;
    while (end_of_run < text.size() && !IsBlank(static_cast<std::uint8_t>(text[end_of_run]))) ++end_of_run;
    if (end_of_run > i && utf8_) {
      after_soft_hyphen_ = false;
      AddUtf8Word(static_cast<std::uint32_t>(base + i), text.substr(i, end_of_run - i));
      i = end_of_run;
      continue;
    }
    if (end_of_run > i) {
      after_soft_hyphen_ = false;
      const std::size_t at = folded_.size();
      folded_.resize(at + (end_of_run - i));
      for (std::size_t k = i; k < end_of_run; ++k)
        folded_[at + (k - i)] = static_cast<char>(fold[static_cast<std::uint8_t>(text[k])]);
      i = end_of_run;
      continue;
    }
    if (after_soft_hyphen_ || (!folded_.empty() && (Last() == ' ' || Last() == kParagraph))) {
      ExtendLast(static_cast<std::uint32_t>(base + i));
    } else {
      AddElement(' ');
    }
    ++i;
  }
  const auto end = static_cast<std::uint32_t>(base + text.size());
  const std::size_t shown = FirstNonBlank(text);
  // A hyphen ending the line after a letter, with a word on the next line.
  std::size_t last = text.size();
  while (last > shown && IsBlank(static_cast<std::uint8_t>(text[last - 1]))) --last;
  const bool hyphenated =
      last >= 2 && text[last - 1] == '-' &&
      (utf8_ ? IsUtf8LetterAt(text.substr(0, last - 1), platform::unicode::PreviousGrapheme(text, last - 1))
             : IsLetter(static_cast<std::uint8_t>(text[last - 2]))) &&
      word_follows;
  if (shown == text.size()) {
    // A blank line.
    if (!folded_.empty() && (Last() == ' ' || Last() == kParagraph)) {
      SetLast(kParagraph);
      ExtendLast(end);
    } else {
      AddElement(kParagraph);
    }
    after_soft_hyphen_ = false;
  } else if (hyphenated) {
    if (last < text.size()) DropLast();  // blanks after the hyphen
    SetLast(kSoftHyphen);
    ExtendLast(end);
    soft_hyphens_.push_back(static_cast<std::uint32_t>(folded_.size() - 1));
    after_soft_hyphen_ = true;
  } else if (!folded_.empty() && Last() == ' ') {
    ExtendLast(end);
  } else {
    AddElement(' ');
  }
}

void Passage::AddElement(char ch) {
  folded_.push_back(static_cast<char>(FoldCase(static_cast<std::uint8_t>(ch))));
  if (utf8_) grapheme_starts_.push_back(1);
}

// Elements stand for consecutive visible bytes unless a run says
// otherwise: a grapheme whose form is shorter than its bytes has its first
// element stand for the bytes it saves, one whose form is longer has its
// extra elements stand for its last byte again.
void Passage::AddUtf8Word(std::uint32_t from, std::string_view word) {
  std::string form;
  for (std::size_t at = 0; at < word.size();) {
    const auto byte = static_cast<unsigned char>(word[at]);
    const std::size_t size = byte < 0x80 && (at + 1 == word.size() || static_cast<unsigned char>(word[at + 1]) < 0x80)
                                 ? 1
                                 : platform::unicode::NextGrapheme(word.substr(at));
    form.clear();
    AppendUtf8MatchForm(word.substr(at, size), true, form);
    const auto element = static_cast<std::uint32_t>(folded_.size());
    const auto visible = static_cast<std::uint32_t>(from + at);
    folded_ += form;
    grapheme_starts_.resize(folded_.size(), 0);
    grapheme_starts_[element] = 1;
    if (form.size() < size) {
      runs_.push_back(Run{element, visible, static_cast<std::uint32_t>(visible + (size - form.size()))});
    } else {
      const auto last = static_cast<std::uint32_t>(visible + size - 1);
      for (std::size_t extra = size; extra < form.size(); ++extra)
        runs_.push_back(Run{static_cast<std::uint32_t>(element + extra), last, last});
    }
    at += size;
  }
}

bool Passage::OnGraphemes(const Span& hit) const {
  if (!utf8_) return true;
  return grapheme_starts_[hit.first] && (hit.last + 1 >= grapheme_starts_.size() || grapheme_starts_[hit.last + 1]);
}

bool Passage::SameTextUtf8(const Span& hit, std::string_view pattern) const {
  std::string shown;
  for (std::uint32_t e = hit.first; e <= hit.last; ++e) {
    const char c = folded_[e];
    if (c == kSoftHyphen) {
      // A typed hyphen stands for it, or nothing does.
      if (shown.size() < pattern.size() && pattern[shown.size()] == '-') shown.push_back('-');
    } else if (c == ' ' || c == kParagraph) {
      shown.push_back(c);
    } else if (grapheme_starts_[e]) {
      const std::string_view rest = std::string_view(visible_).substr(From(e));
      AppendUtf8MatchForm(rest.substr(0, platform::unicode::NextGrapheme(rest)), false, shown);
    }
  }
  return shown == pattern;
}

// The last element also stands for the visible characters up to `to`.
void Passage::ExtendLast(std::uint32_t to) {
  const auto element = static_cast<std::uint32_t>(folded_.size() - 1);
  if (!runs_.empty() && runs_.back().element == element) {
    runs_.back().to = to;
  } else {
    runs_.push_back(Run{element, From(element), to});
  }
}

// The last element goes; the one before it takes over its characters.
void Passage::DropLast() {
  const auto element = static_cast<std::uint32_t>(folded_.size() - 1);
  if (!runs_.empty() && runs_.back().element == element) runs_.pop_back();
  folded_.pop_back();
  if (utf8_) grapheme_starts_.pop_back();
}

// The first run after the element's (runs_.size() when none is).
std::size_t Passage::RunAfter(std::uint32_t element) const {
  return UpperBoundFrom(runs_, run_hint_, element, [](std::uint32_t e, const Run& r) { return e < r.element; });
}

std::uint32_t Passage::From(std::uint32_t element) const {
  const std::size_t after = RunAfter(element);
  if (after == 0) return element;
  const Run& run = runs_[after - 1];
  return run.element == element ? run.from : run.to + (element - run.element);
}

std::uint32_t Passage::To(std::uint32_t element) const {
  const std::size_t after = RunAfter(element);
  if (after > 0 && runs_[after - 1].element == element) return runs_[after - 1].to;
  return From(element);
}

char Passage::CharAt(std::uint32_t element, bool case_blind) const {
  const char c = folded_[element];
  if (case_blind || c == ' ' || c == kParagraph || c == kSoftHyphen) return c;
  return visible_[From(element)];
}

// A soft hyphen in the stream matches a typed hyphen, or else nothing.
bool Passage::MatchesAt(std::size_t start, std::string_view pattern, bool case_blind, std::size_t& end) const {
  std::size_t i = start;
  for (std::size_t j = 0; j < pattern.size();) {
    if (i >= folded_.size()) return false;
    const char c = CharAt(static_cast<std::uint32_t>(i), case_blind);
    if (c == kSoftHyphen) {
      if (pattern[j] == '-') {
        ++j;
      } else if (j == 0) {
        return false;
      }
      ++i;
      continue;
    }
    if (c != pattern[j]) return false;
    ++i;
    ++j;
  }
  end = i - 1;
  return true;
}

// A hit of the folded pattern, without a soft hyphen in it, that has the
// pattern's capitals where it has them and small letters elsewhere.
bool Passage::SameCase(const Span& hit, std::string_view pattern) const {
  for (std::uint32_t k = 0; k < pattern.size(); ++k)
    if (CharAt(hit.first + k, false) != pattern[k]) return false;
  return true;
}

void Passage::FindAll(std::string_view pattern, bool case_blind, const std::function<void(const Hit&)>& found) const {
  if (pattern.empty()) return;
  const std::string folded_pattern = case_blind ? std::string(pattern)
                                     : utf8_    ? Utf8MatchForm(pattern, true)
                                                : FoldCase(pattern);
  const auto shows_pattern = [&](const Span& span) {
    if (!OnGraphemes(span)) return false;
    if (case_blind) return true;
    return utf8_ ? SameTextUtf8(span, pattern) : SameCase(span, pattern);
  };
  const auto length = static_cast<std::uint32_t>(folded_pattern.size());
  std::vector<Span> spans;
  // Hits without a soft hyphen: plain text matching.
  const char* begin = folded_.data();
  const char* at = begin;
  const char* const stop = begin + folded_.size();
  while (at < stop) {
    const void* hit = memmem(at, static_cast<std::size_t>(stop - at), folded_pattern.data(), folded_pattern.size());
    if (!hit) break;
    const auto first = static_cast<std::uint32_t>(static_cast<const char*>(hit) - begin);
    const Span span{first, first + length - 1};
    if (shows_pattern(span)) spans.push_back(span);
    at = static_cast<const char*>(hit) + 1;
  }
  // Hits over a soft hyphen, each found from the first one it covers.
  const std::size_t plain = spans.size();
  std::uint32_t previous_soft = 0;
  bool have_previous = false;
  for (std::uint32_t soft : soft_hyphens_) {
    const std::uint32_t lowest = soft > length ? soft - length : 0;
    for (std::uint32_t start = std::max(lowest, have_previous ? previous_soft + 1 : 0u); start <= soft; ++start) {
      std::size_t end = 0;
      if (utf8_) {
        if (MatchesAt(start, folded_pattern, true, end) && end >= soft &&
            shows_pattern(Span{start, static_cast<std::uint32_t>(end)}))
          spans.push_back(Span{start, static_cast<std::uint32_t>(end)});
      } else if (MatchesAt(start, pattern, case_blind, end) && end >= soft) {
        spans.push_back(Span{start, static_cast<std::uint32_t>(end)});
      }
    }
    previous_soft = soft;
    have_previous = true;
  }
  if (spans.size() > plain)
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
  for (const Span& span : spans) found(HitOf(span));
}

// The characters a hit covers: a blank or a soft hyphen at either end of
// it stands for no more than the blanks on its side of the line end.
Hit Passage::HitOf(const Span& span) const {
  std::int64_t first = From(span.first);
  std::int64_t last = To(span.last);
  const std::uint32_t first_to = To(span.first), last_from = From(span.last);
  if (span.first < span.last && folded_[span.first] == ' ') {
    const std::size_t newline = visible_.rfind('\n', first_to);
    if (newline != std::string::npos && static_cast<std::int64_t>(newline) >= first && newline <= first_to)
      first = static_cast<std::int64_t>(newline) + 1;
  }
  if (span.first < span.last && folded_[span.last] == ' ') {
    const std::size_t newline = visible_.find('\n', last_from);
    if (newline != std::string::npos && static_cast<std::int64_t>(newline) <= last)
      last = static_cast<std::int64_t>(newline) - 1;
  }
  if (folded_[span.last] == kSoftHyphen) last = last_from;
  return Hit{PlaceOf(From(span.first)), PlaceOf(first), PlaceOf(last)};
}

image::LineNumber Passage::LineOf(std::int64_t position) const {
  if (position < 0) return first_line_ - 1;
  const std::size_t after =
      UpperBoundFrom(line_starts_, line_hint_, static_cast<std::uint32_t>(position), std::less<>());
  return first_line_ + static_cast<image::LineNumber>(after) - 1;
}

StreamPlace Passage::PlaceOf(std::int64_t position) const {
  const image::LineNumber line = LineOf(position);
  if (line < first_line_) return StreamPlace{line, 0};
  return StreamPlace{line, static_cast<std::uint16_t>(position - line_starts_[line - first_line_])};
}

std::string_view Passage::VisibleText(image::LineNumber line) const {
  if (line < first_line_ || line > LastLine()) return {};
  const std::uint32_t start = line_starts_[line - first_line_];
  return std::string_view(visible_).substr(start, line_starts_[line - first_line_ + 1] - start - 1);
}

// ---- the index --------------------------------------------------------------

TextIndex::TextIndex(const image::Document& document, const Progress& progress) : document_(document) {
  if (document.IsLong()) return;
  whole_ = std::make_unique<Passage>(document, 1, document.LineCount(), progress);
  complete_ = whole_->Complete();
  if (!complete_) whole_.reset();
}

TextIndex::~TextIndex() = default;

std::string TextIndex::Normalise(std::string_view text, bool case_blind, bool utf8) {
  std::string out;
  for (char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    if (IsBlank(ch) && !(utf8 && ch >= 0x80)) {
      if (out.empty() || out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(static_cast<char>(case_blind && !utf8 ? FoldCase(ch) : ch));
    }
  }
  return utf8 ? Utf8MatchForm(out, case_blind) : out;
}

std::vector<Hit> TextIndex::FindAll(std::string_view pattern, bool case_blind) const {
  std::vector<Hit> hits;
  FindAll(pattern, case_blind, {}, hits);
  return hits;
}

bool TextIndex::FindAll(std::string_view pattern, bool case_blind, const Progress& progress,
                        std::vector<Hit>& hits) const {
  hits.clear();
  if (pattern.empty() || !complete_) return true;
  if (!whole_ && pattern.find(kParagraph) != std::string_view::npos) {
    // Only a stream of the whole document holds a hit over any number of
    // blank lines.
    Passage whole(document_, 1, document_.LineCount(), progress);
    if (!whole.Complete()) return false;
    whole.FindAll(pattern, case_blind, [&hits](const Hit& hit) { hits.push_back(hit); });
  } else if (whole_) {
    whole_->FindAll(pattern, case_blind, [&hits](const Hit& hit) { hits.push_back(hit); });
  } else if (!FindInWindows(pattern, case_blind, progress, hits)) {
    hits.clear();
    return false;
  }
  for (const Hit& hit : hits)
    widest_hit_ = std::max(widest_hit_, hit.last.line > hit.start.line ? hit.last.line - hit.start.line : 0);
  return true;
}

// A long image a few thousand lines at a time: the stream of each
// window's lines is made (from the line before them, on to the lines a hit
// starting in them may reach) only when the text stored there may hold the
// pattern. Stored bytes that all show as themselves are looked at as they
// lie, for the pattern's longest part without a blank; others are read into
// a looser text of their own first (a sketch), and so are those that hold
// that part when the pattern has more.
bool TextIndex::FindInWindows(std::string_view pattern, bool case_blind, const Progress& progress,
                              std::vector<Hit>& hits) const {
  const image::LineNumber count = document_.LineCount();
  // Each element of a hit but a blank is a character of a line with no blank
  // line in between: a hit of n elements reaches at most n lines on.
  const auto reach = static_cast<image::LineNumber>(2 * pattern.size() + 8);
  const std::string_view piece = LongestWord(pattern);
  // A case-blind pattern is in small letters.
  const BytePattern stored(piece, [case_blind](std::uint8_t c) { return case_blind ? CapitalOf(c) : c; });
  const bool whole = piece.size() == pattern.size();
  const bool hyphen_sensitive =
      pattern.find('-') != std::string_view::npos || pattern.front() == ' ' || pattern.back() == ' ';
  Breakers breakers;
  breakers.phrase_codes = document_.Compressed();
  breakers.tildes = breakers.line_end_blanks = true;
  std::string sketch;
  ReadPages pages(document_);
  for (image::LineNumber first = 1; first <= count; first += kProgressLines) {
    if (progress && !progress(static_cast<double>(first - 1) / static_cast<double>(count))) return false;
    const image::LineNumber last = std::min<image::LineNumber>(count, first + (kProgressLines - 1));
    const image::LineNumber to = std::min<image::LineNumber>(count, last + reach);
    const StoredWindow window = Window(first, reach, breakers);
    const std::span<const std::uint8_t> run(window.bytes, window.size);
    pages.Read(run.size());
    // (Not in UTF-8, where other bytes can stand for a character folded.)
    if (!run.empty() && !document_.IsUtf8()) {
      bool may_hold = true, sure = false;  // sure: needs no sketch
      if (stored.size() > 0 && window.plain) {
        may_hold = stored.FoundIn(run);
        sure = whole;
      }
      if (may_hold && !sure) {
        sketch.clear();
        if (AppendSketch(run, document_.Compressed(), case_blind, hyphen_sensitive, sketch))
          may_hold = memmem(sketch.data(), sketch.size(), pattern.data(), pattern.size()) != nullptr;
      }
      if (!may_hold) continue;
    }
    Passage passage(document_, first > 1 ? first - 1 : 1, to);
    passage.FindAll(pattern, case_blind, [&](const Hit& hit) {
      if (hit.start.line >= first && hit.start.line <= last) hits.push_back(hit);
    });
  }
  return true;
}

// The stored bytes of a window's lines and the lines a hit may reach from
// them, and whether they all show as themselves: kept from the first search
// for the ones after it (a few bytes a window), for a reach up to the
// longest search text's.
TextIndex::StoredWindow TextIndex::Window(image::LineNumber first, image::LineNumber reach,
                                          const Breakers& breakers) const {
  const image::LineNumber count = document_.LineCount();
  const bool kept = reach <= kKeptReach;
  if (!windows_) windows_ = std::make_unique<StoredWindow[]>((count - 1) / kProgressLines + 1);
  StoredWindow& known = windows_[(first - 1) / kProgressLines];
  if (kept && known.read) return known;
  const image::LineNumber last = std::min<image::LineNumber>(count, first + (kProgressLines - 1));
  const std::span<const std::uint8_t> run =
      document_.LineRun(first, std::min<image::LineNumber>(count, last + (kept ? kKeptReach : reach)));
  const StoredWindow window{run.data(), run.size(), !run.empty() && !HoldsBreaker(run, breakers), true};
  if (kept) known = window;
  return window;
}

void TextIndex::ReadLine(image::LineNumber line) const {
  if (line == read_line_) return;
  read_line_ = line;
  read_text_.clear();
  read_column_ = line == 0 || line > LineCount() ? 0 : ShownLine(document_, line, decoder_, decoded_, read_text_);
}

std::string_view TextIndex::VisibleText(image::LineNumber line) const {
  if (line == 0 || line > LineCount()) return {};
  if (whole_) return whole_->VisibleText(line);
  ReadLine(line);
  return read_text_;
}

int TextIndex::FirstColumn(image::LineNumber line) const {
  if (line == 0 || line > LineCount()) return 0;
  if (whole_) return whole_->FirstColumn(line);
  ReadLine(line);
  return read_column_;
}

HitPlace TextIndex::Locate(const Hit& hit) const {
  LineSpan span;
  HitPlace place;
  for (image::LineNumber line = hit.start.line; line <= hit.last.line; ++line) {
    if (!SpanOnLine(hit, line, span)) continue;
    if (place.first.line == 0) place.first = TextPlace{line, span.first_column};
    place.last = TextPlace{line, span.last_column};
  }
  if (place.first.line == 0) {
    // Only a line end: the place just behind the line's text.
    const image::LineNumber line = hit.start.line;
    const int before = document_.IsUtf8() ? platform::unicode::TextWidth(VisibleText(line).substr(0, hit.start.offset))
                                          : static_cast<int>(hit.start.offset);
    place.first = place.last = TextPlace{line, FirstColumn(line) + before + 1};
  }
  return place;
}

bool TextIndex::SpanOnLine(const Hit& hit, image::LineNumber line, LineSpan& span) const {
  if (line == 0 || line > LineCount()) return false;
  if (hit.first.line > line || hit.last.line < line) return false;
  const std::string_view text = VisibleText(line);
  const auto length = static_cast<std::uint16_t>(text.size());
  const StreamPlace line_end{line, length};  // its '\n'
  std::size_t a = hit.first.line < line ? 0 : hit.first.offset;
  std::size_t b = hit.last.line > line ? length : std::min<std::size_t>(hit.last.offset + 1u, length);  // one past
  if (a >= b) return false;
  const auto blank = [text](std::size_t i) { return IsBlank(static_cast<std::uint8_t>(text[i])); };
  if (hit.first.line < line)
    while (a < b && blank(a)) ++a;
  if (hit.last >= line_end)
    while (b > a && blank(b - 1)) --b;
  if (a >= b) return false;
  const int column = FirstColumn(line);
  if (document_.IsUtf8()) {
    // By cells: a wide character's two.
    span.first_column = column + platform::unicode::TextWidth(text.substr(0, a)) + 1;
    span.last_column = span.first_column + platform::unicode::TextWidth(text.substr(a, b - a)) - 1;
    return span.last_column >= span.first_column;
  }
  span.first_column = column + static_cast<int>(a) + 1;
  span.last_column = column + static_cast<int>(b - 1) + 1;
  return true;
}

std::pair<std::size_t, std::size_t> TextIndex::HitsNearLine(const std::vector<Hit>& hits,
                                                            image::LineNumber line) const {
  if (line == 0 || line > LineCount() || hits.empty()) return {0, 0};
  const image::LineNumber lowest = line > widest_hit_ ? line - widest_hit_ : 0;
  auto begin = std::lower_bound(hits.begin(), hits.end(), lowest,
                                [](const Hit& h, image::LineNumber v) { return h.start.line < v; });
  auto end =
      std::upper_bound(begin, hits.end(), line, [](image::LineNumber v, const Hit& h) { return v < h.start.line; });
  return {static_cast<std::size_t>(begin - hits.begin()), static_cast<std::size_t>(end - hits.begin())};
}

}  // namespace search

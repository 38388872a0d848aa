#include "viewer/find/text_index.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "image/line_decoder.h"

namespace finding {
namespace {

// Stream bytes with a meaning of their own.
constexpr char kSoftHyphen = '\0';  // a hyphen at a line end before a word
constexpr char kParagraph = '\n';   // a blank line: nothing matches across it

// Lines between two reports of the progress.
constexpr docimage::LineNumber kProgressLines = 1024;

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

// Appends what the window shows of a line's plain text: without the hidden
// prefix of a screen-only or program line and without "~".
void AppendShownText(std::string_view text, bool cell_line, std::string& out) {
  std::size_t hidden = 0;
  if (!cell_line && text.starts_with("-C-")) {
    hidden = 3;
  } else if (!cell_line && text.starts_with("[X")) {
    std::size_t close = text.find(']', 2);
    hidden = close == std::string_view::npos ? text.size() : close + 1;
  }
  std::string_view rest = text.substr(hidden);
  if (cell_line || rest.find('~') == std::string_view::npos) {
    out.append(rest);
    return;
  }
  for (char c : rest)
    if (c != '~') out.push_back(c);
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

TextIndex::TextIndex(const docimage::Document& document, const Progress& progress) {
  const docimage::LineNumber count = document.LineCount();
  // Each of the two passes over the lines is half the work.
  const auto going_on = [&](docimage::LineNumber line, double before) {
    if (!progress || (line - 1u) % kProgressLines != 0) return true;
    return progress(before + 0.5 * static_cast<double>(line - 1u) / static_cast<double>(count));
  };
  // What the window shows of every line, each followed by a line end.
  docimage::LineDecoderState decoder;
  std::string decoded;
  first_column_.assign(count + 1u, 0);
  line_starts_.reserve(count + 1u);
  for (docimage::LineNumber line = 1; line <= count; ++line) {
    if (!going_on(line, 0)) {
      Stop();
      return;
    }
    document.GetLineTextInto(decoded, line, decoder, false);
    const bool cell = decoder.LastLineWasCellLine;
    first_column_[line] = cell ? 0 : document.Margin();
    line_starts_.push_back(static_cast<std::uint32_t>(visible_.size()));
    AppendShownText(decoded, cell, visible_);
    visible_ += '\n';
  }
  line_starts_.push_back(static_cast<std::uint32_t>(visible_.size()));
  // The stream; no more elements than visible characters.
  folded_.reserve(visible_.size());
  for (docimage::LineNumber line = 1; line <= count; ++line) {
    if (!going_on(line, 0.5)) {
      Stop();
      return;
    }
    const std::string_view next = line < count ? VisibleText(line + 1u) : std::string_view();
    const std::size_t k = FirstNonBlank(next);
    AddLine(line, k < next.size() && IsLetter(static_cast<std::uint8_t>(next[k])));
  }
}

// Leaves the index empty, its memory given back.
void TextIndex::Stop() {
  complete_ = false;
  visible_ = {};
  folded_ = {};
  line_starts_.assign(1, 0);
  first_column_.assign(1, 0);
  std::vector<Run>().swap(runs_);
  std::vector<std::uint32_t>().swap(soft_hyphens_);
  line_starts_.shrink_to_fit();
  first_column_.shrink_to_fit();
}

void TextIndex::AddLine(docimage::LineNumber line, bool word_follows) {
  const std::string_view text = VisibleText(line);
  const std::uint32_t base = line_starts_[line - 1u];
  const std::array<std::uint8_t, 256>& fold = FoldTable();
  for (std::size_t i = 0; i < text.size();) {
    // A run of characters that are not blanks: an element each.
    std::size_t end_of_run = i;
    while (end_of_run < text.size() && !IsBlank(static_cast<std::uint8_t>(text[end_of_run]))) ++end_of_run;
    if (end_of_run > i) {
      after_soft_hyphen_ = false;
      const std::size_t at = folded_.size();
      folded_.resize(at + (end_of_run - i));
      for (std::size_t k = i; k < end_of_run; ++k) folded_[at + (k - i)] = static_cast<char>(fold[static_cast<std::uint8_t>(text[k])]);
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
      last >= 2 && text[last - 1] == '-' && IsLetter(static_cast<std::uint8_t>(text[last - 2])) && word_follows;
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

void TextIndex::AddElement(char ch) { folded_.push_back(static_cast<char>(FoldCase(static_cast<std::uint8_t>(ch)))); }

// The last element also stands for the visible characters up to `to`.
void TextIndex::ExtendLast(std::uint32_t to) {
  const auto element = static_cast<std::uint32_t>(folded_.size() - 1);
  if (!runs_.empty() && runs_.back().element == element) {
    runs_.back().to = to;
  } else {
    runs_.push_back(Run{element, From(element), to});
  }
}

// The last element goes; the one before it takes over its characters.
void TextIndex::DropLast() {
  const auto element = static_cast<std::uint32_t>(folded_.size() - 1);
  if (!runs_.empty() && runs_.back().element == element) runs_.pop_back();
  folded_.pop_back();
}

std::uint32_t TextIndex::From(std::uint32_t element) const {
  auto it = std::upper_bound(runs_.begin(), runs_.end(), element, [](std::uint32_t e, const Run& r) { return e < r.element; });
  if (it == runs_.begin()) return element;
  --it;
  return it->element == element ? it->from : it->to + (element - it->element);
}

std::uint32_t TextIndex::To(std::uint32_t element) const {
  auto it = std::upper_bound(runs_.begin(), runs_.end(), element, [](std::uint32_t e, const Run& r) { return e < r.element; });
  if (it != runs_.begin() && std::prev(it)->element == element) return std::prev(it)->to;
  return From(element);
}

std::uint32_t TextIndex::ElementAt(std::uint32_t position) const {
  auto it = std::upper_bound(runs_.begin(), runs_.end(), position, [](std::uint32_t p, const Run& r) { return p < r.from; });
  if (it == runs_.begin()) return position;
  --it;
  return position <= it->to ? it->element : it->element + (position - it->to);
}

char TextIndex::CharAt(std::uint32_t element, bool case_blind) const {
  const char c = folded_[element];
  if (case_blind || c == ' ' || c == kParagraph || c == kSoftHyphen) return c;
  return visible_[From(element)];
}

std::string TextIndex::Normalise(std::string_view text, bool case_blind) {
  std::string out;
  for (char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    if (IsBlank(ch)) {
      if (out.empty() || out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(static_cast<char>(case_blind ? FoldCase(ch) : ch));
    }
  }
  return out;
}

// A soft hyphen in the stream matches a typed hyphen, or else nothing.
bool TextIndex::MatchesAt(std::size_t start, std::string_view pattern, bool case_blind, std::size_t& end) const {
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
bool TextIndex::SameCase(const Hit& hit, std::string_view pattern) const {
  for (std::uint32_t k = 0; k < pattern.size(); ++k)
    if (CharAt(hit.first + k, false) != pattern[k]) return false;
  return true;
}

std::vector<Hit> TextIndex::FindAll(std::string_view pattern, bool case_blind) const {
  std::vector<Hit> hits;
  if (pattern.empty()) return hits;
  const std::string folded_pattern = case_blind ? std::string(pattern) : FoldCase(pattern);
  const auto length = static_cast<std::uint32_t>(pattern.size());
  // Hits without a soft hyphen: plain text matching.
  const char* begin = folded_.data();
  const char* at = begin;
  const char* const stop = begin + folded_.size();
  while (at < stop) {
    const void* found = memmem(at, static_cast<std::size_t>(stop - at), folded_pattern.data(), folded_pattern.size());
    if (!found) break;
    const auto first = static_cast<std::uint32_t>(static_cast<const char*>(found) - begin);
    const Hit hit{first, first + length - 1};
    if (case_blind || SameCase(hit, pattern)) hits.push_back(hit);
    at = static_cast<const char*>(found) + 1;
  }
  // Hits over a soft hyphen, each found from the first one it covers.
  const std::size_t plain = hits.size();
  std::uint32_t previous_soft = 0;
  bool have_previous = false;
  for (std::uint32_t soft : soft_hyphens_) {
    const std::uint32_t lowest = soft > length ? soft - length : 0;
    for (std::uint32_t start = std::max(lowest, have_previous ? previous_soft + 1 : 0u); start <= soft; ++start) {
      std::size_t end = 0;
      if (MatchesAt(start, pattern, case_blind, end) && end >= soft) hits.push_back(Hit{start, static_cast<std::uint32_t>(end)});
    }
    previous_soft = soft;
    have_previous = true;
  }
  if (hits.size() > plain) {
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.first < b.first; });
  }
  return hits;
}

docimage::LineNumber TextIndex::LineOf(std::uint32_t position) const {
  auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), position);
  return static_cast<docimage::LineNumber>(it - line_starts_.begin());
}

HitPlace TextIndex::Locate(const Hit& hit) const {
  LineSpan span;
  HitPlace place;
  const docimage::LineNumber first_line = LineOf(From(hit.first));
  const docimage::LineNumber last_line = LineOf(To(hit.last));
  for (docimage::LineNumber line = first_line; line <= last_line; ++line) {
    if (!SpanOnLine(hit, line, span)) continue;
    if (place.first.line == 0) place.first = TextPlace{line, span.first_column};
    place.last = TextPlace{line, span.last_column};
  }
  if (place.first.line == 0) {
    // Only a line end: the place just behind the line's text.
    const std::uint32_t at = From(hit.first);
    const docimage::LineNumber line = LineOf(at);
    const int column = first_column_[line] + static_cast<int>(at - line_starts_[line - 1u]) + 1;
    place.first = place.last = TextPlace{line, column};
  }
  return place;
}

bool TextIndex::SpanOnLine(const Hit& hit, docimage::LineNumber line, LineSpan& span) const {
  if (line == 0 || line > LineCount()) return false;
  std::uint32_t first = From(hit.first);
  std::uint32_t last = To(hit.last);
  const std::uint32_t first_to = To(hit.first), last_from = From(hit.last);
  // A blank or a soft hyphen at either end of the hit stands for no more
  // than the blanks on its side of the line end.
  if (hit.first < hit.last && folded_[hit.first] == ' ') {
    const std::size_t newline = visible_.rfind('\n', first_to);
    if (newline != std::string::npos && newline >= first && newline <= first_to) first = static_cast<std::uint32_t>(newline + 1);
  }
  if (hit.first < hit.last && folded_[hit.last] == ' ') {
    const std::size_t newline = visible_.find('\n', last_from);
    if (newline != std::string::npos && newline <= last) last = static_cast<std::uint32_t>(newline - 1);
  }
  if (folded_[hit.last] == kSoftHyphen) last = last_from;
  const std::uint32_t line_first = line_starts_[line - 1u];
  const std::uint32_t line_end = line_starts_[line] - 1;  // its '\n'
  std::uint32_t a = std::max(first, line_first);
  std::uint32_t b = std::min(last + 1, line_end);  // one past
  if (a >= b) return false;
  const auto blank = [this](std::uint32_t i) { return IsBlank(static_cast<std::uint8_t>(visible_[i])); };
  if (first < line_first)
    while (a < b && blank(a)) ++a;
  if (last >= line_end)
    while (b > a && blank(b - 1)) --b;
  if (a >= b) return false;
  span.first_column = first_column_[line] + static_cast<int>(a - line_first) + 1;
  span.last_column = first_column_[line] + static_cast<int>(b - 1 - line_first) + 1;
  return true;
}

std::pair<std::size_t, std::size_t> TextIndex::HitsNearLine(const std::vector<Hit>& hits, docimage::LineNumber line) const {
  if (line == 0 || line > LineCount() || hits.empty()) return {0, 0};
  const std::uint32_t line_first = line_starts_[line - 1u];
  const std::uint32_t line_end = line_starts_[line] - 1;
  // Elements from the one that reaches into the line to the one holding its end.
  const std::uint32_t e0 = ElementAt(line_first);
  const std::uint32_t e1 = ElementAt(line_end) + 1;
  // A hit is at most twice as long as its pattern (each character may be
  // followed by a skipped soft hyphen).
  const std::uint32_t longest = 2 * (hits.front().last - hits.front().first + 1) + 2;
  const std::uint32_t lowest = e0 > longest ? e0 - longest : 0;
  auto begin = std::lower_bound(hits.begin(), hits.end(), lowest, [](const Hit& h, std::uint32_t v) { return h.first < v; });
  auto end = std::lower_bound(begin, hits.end(), e1, [](const Hit& h, std::uint32_t v) { return h.first < v; });
  return {static_cast<std::size_t>(begin - hits.begin()), static_cast<std::size_t>(end - hits.begin())};
}

std::string_view TextIndex::VisibleText(docimage::LineNumber line) const {
  if (line == 0 || line > LineCount()) return {};
  const std::uint32_t start = line_starts_[line - 1u];
  return std::string_view(visible_).substr(start, line_starts_[line] - start - 1);
}

int TextIndex::FirstColumn(docimage::LineNumber line) const {
  return line == 0 || line > LineCount() ? 0 : first_column_[line];
}

}  // namespace finding

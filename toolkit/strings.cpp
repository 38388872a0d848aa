#include <string.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "toolkit/toolkit.h"

namespace toolkit {

std::uint8_t MakeAttr(int fore, int back) { return static_cast<std::uint8_t>(back * 16 + fore); }

std::string RepeatChar(int count, std::uint8_t ch) {
  int n = static_cast<std::uint8_t>(count);
  if (n > 80) n = 1;
  return std::string(static_cast<std::size_t>(n), static_cast<char>(ch));
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  UpperCaseInPlace(out);
  return out;
}

void UpperCaseInPlace(std::string& s) {
  // Eight bytes at a step: in each byte below 80h, bit 7 of low + 1Fh is
  // set from 'a' on and that of low + 05h from past 'z'; the difference
  // marks the small letters, whose 20h bit then goes.
  constexpr std::uint64_t k_ones = 0x0101010101010101u, k_high = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, s.data() + i, 8);
    const std::uint64_t low = x & ~k_high;
    const std::uint64_t small = (low + (0x80 - 'a') * k_ones) & ~(low + (0x80 - 'z' - 1) * k_ones) & ~x & k_high;
    x ^= small >> 2;
    std::memcpy(s.data() + i, &x, 8);
  }
  for (; i < s.size(); ++i)
    if (s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 'a' + 'A');
}

std::string CharString(std::uint8_t ch, int count) {
  return std::string(static_cast<std::uint8_t>(count), static_cast<char>(ch));
}

// The C library's memmem is linear in the text for every pattern (glibc
// takes the Two-Way algorithm for all but the shortest).
int FindPos(std::string_view pattern, std::string_view text) {
  if (pattern.empty() || text.empty()) return 0;
  const void* hit = memmem(text.data(), text.size(), pattern.data(), pattern.size());
  return hit ? static_cast<int>(static_cast<const char*>(hit) - text.data()) + 1 : 0;
}

int CommonnessInText(std::uint8_t ch) {
  // Letters from the most common to the least common in English prose.
  constexpr std::string_view k_letters = "etaoinsrhldcumfpgwybvkxjqz";
  if (ch == ' ') return 60;
  const std::uint8_t small = ch >= 'A' && ch <= 'Z' ? static_cast<std::uint8_t>(ch + 0x20) : ch;
  if (small >= 'a' && small <= 'z') return 58 - static_cast<int>(k_letters.find(static_cast<char>(small))) * 2;
  if (ch >= '0' && ch <= '9') return 10;
  if (ch == '.' || ch == ',') return 12;
  if (ch > ' ' && ch < 0x7F) return 4;  // other punctuation
  return 0;
}

std::uint8_t LeastCommonByte(std::string_view text) {
  std::uint8_t rarest = ' ';
  for (char c : text)
    if (CommonnessInText(static_cast<std::uint8_t>(c)) < CommonnessInText(rarest)) rarest = static_cast<std::uint8_t>(c);
  return rarest;
}

PatternFinder::PatternFinder(std::string_view pattern) : pattern_(pattern), searcher_(pattern_.begin(), pattern_.end()) {}

int PatternFinder::Find(std::string_view text) const {
  if (pattern_.empty() || text.size() < pattern_.size()) return 0;
  auto [hit, end] = searcher_(text.begin(), text.end());
  return hit == text.end() ? 0 : static_cast<int>(hit - text.begin()) + 1;
}

namespace {

char Folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool StartsFolded(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Folded(text[i]) != Folded(prefix[i])) return false;
  return true;
}

std::string_view WithoutLeadingBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

bool InWord(char c) { return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80; }

// "6", "2.3", "1.2.", "IV.", "A)", "(b)": a section's number, not its name.
bool IsNumbering(std::string_view token) {
  const bool marked = !token.empty() && (token.back() == '.' || token.back() == ')' || token.back() == ':');
  if (marked) token.remove_suffix(1);
  if (token.starts_with('(')) token.remove_prefix(1);
  if (token.empty()) return false;
  if (token.find_first_not_of("0123456789.") == std::string_view::npos)
    return token.find_first_of("0123456789") != std::string_view::npos;
  if (!marked) return false;
  if (token.size() == 1) return std::isalpha(static_cast<unsigned char>(token[0])) != 0;
  // Roman numerals, in one case.
  return token.size() <= 5 && (token.find_first_not_of("IVXLCDM") == std::string_view::npos ||
                               token.find_first_not_of("ivxlcdm") == std::string_view::npos);
}

// The title with its leading numbering set aside.
std::string_view WithoutNumbering(std::string_view title) {
  title = WithoutLeadingBlanks(title);
  const std::size_t end = std::min(title.find(' '), title.size());
  return IsNumbering(title.substr(0, end)) ? WithoutLeadingBlanks(title.substr(end)) : title;
}

// Calls each with every place of title where a word starts.
template <typename Each>
void EachWordStart(std::string_view title, Each each) {
  for (std::size_t i = 0; i < title.size(); ++i)
    if (InWord(title[i]) && (i == 0 || !InWord(title[i - 1]))) each(title.substr(i));
}

std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t cost = Folded(a[i - 1]) == Folded(b[j - 1]) ? 0 : 1;
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

TitleMatch MatchTitle(std::string_view title, std::string_view typed) {
  typed = WithoutLeadingBlanks(typed);
  if (typed.empty()) return TitleMatch::None;
  if (StartsFolded(WithoutLeadingBlanks(title), typed)) return TitleMatch::Start;
  if (StartsFolded(WithoutNumbering(title), typed)) return TitleMatch::AfterNumbering;
  bool found = false;
  EachWordStart(title, [&](std::string_view rest) { found = found || StartsFolded(rest, typed); });
  return found ? TitleMatch::Word : TitleMatch::None;
}

std::size_t FindTitle(const std::vector<std::string_view>& titles, std::string_view typed) {
  std::size_t best = titles.size();
  TitleMatch best_match = TitleMatch::None;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    const TitleMatch match = MatchTitle(titles[i], typed);
    if (match > best_match) {
      best = i;
      best_match = match;
    }
  }
  return best;
}

std::size_t TitleDistance(std::string_view title, std::string_view typed) {
  typed = WithoutLeadingBlanks(typed);
  std::size_t best = EditDistance(typed, title);
  auto from = [&](std::string_view start) {
    best = std::min(best, EditDistance(typed, start.substr(0, typed.size())));
  };
  from(WithoutLeadingBlanks(title));
  from(WithoutNumbering(title));
  EachWordStart(title, from);
  return best;
}

std::size_t NearestTitle(const std::vector<std::string_view>& titles, std::string_view typed) {
  std::size_t best = titles.size(), best_distance = SIZE_MAX;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    const std::size_t distance = TitleDistance(titles[i], typed);
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

std::string FitMessage(std::string_view text, std::size_t width) {
  constexpr std::string_view k_cut = "...";
  std::string out(text);
  if (out.size() <= width) return out;
  if (width <= k_cut.size()) return out.substr(0, width);
  // The path is the longest word that holds a slash, without the
  // punctuation that follows it.
  std::size_t path_at = std::string::npos, path_size = 0;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = std::min(out.find(' ', at), out.size());
    std::size_t size = end - at;
    while (size > 0 && std::string_view(":,;.)").find(out[at + size - 1]) != std::string_view::npos) --size;
    if (std::string_view(out).substr(at, size).find('/') != std::string_view::npos && size > path_size) {
      path_at = at;
      path_size = size;
    }
    at = end + 1;
  }
  if (path_at != std::string::npos) {
    // Its start gives way first, from a slash, down to its last name:
    // ".../lp0".
    const std::string_view path = std::string_view(out).substr(path_at, path_size);
    const std::size_t last = path.rfind('/');
    const std::size_t wanted = out.size() - width + k_cut.size();
    const std::size_t slash = path.find('/', std::min(wanted, last));
    const std::size_t drop = std::min(slash, last);
    if (drop > k_cut.size()) out.replace(path_at, drop, k_cut);
  }
  if (out.size() <= width) return out;
  // Then whole words at the end; a word too long for that is cut.
  const std::size_t blank = out.rfind(' ', width);
  if (blank == std::string::npos || blank < width / 2) return out.substr(0, width - k_cut.size()).append(k_cut);
  out.resize(blank);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.size() + k_cut.size() <= width) out += k_cut;
  return out;
}

}  // namespace toolkit

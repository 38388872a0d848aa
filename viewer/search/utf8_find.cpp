#include "viewer/search/utf8_find.h"

#include <string.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <span>

#include "platform/unicode.h"

namespace search {
namespace {

namespace unicode = platform::unicode;

constexpr char kNotUtf8 = '\xFF';
// A character of the pattern stood for by more raw forms than this is not
// looked for by its forms.
constexpr std::size_t kMostForms = 8;
// The text looked at to tell how common a needle is.
constexpr std::size_t kSampleBytes = 64 * 1024;
// The text is looked through this much at a time for a needle's last bytes.
constexpr std::size_t kBlockBytes = 64 * 1024;

utf8proc_option_t MatchOptions(bool case_blind) {
  return static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | (case_blind ? UTF8PROC_CASEFOLD : 0));
}
// The fully decomposed form (case-folded when case blind) that tells which
// raw characters can stand for a character of the pattern.
utf8proc_option_t DecomposedOptions(bool case_blind) {
  return static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | (case_blind ? UTF8PROC_CASEFOLD : 0));
}

}  // namespace

void AppendUtf8MatchForm(std::string_view grapheme, bool case_blind, std::string& out) {
  if (grapheme.size() == 1 && static_cast<unsigned char>(grapheme[0]) < 0x80) {
    const char c = grapheme[0];
    out.push_back(case_blind && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return;
  }
  const utf8proc_option_t options = MatchOptions(case_blind);
  std::array<utf8proc_int32_t, 64> small{};
  std::vector<utf8proc_int32_t> large;
  std::span<utf8proc_int32_t> buffer(small);
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(grapheme.data());
  const auto size = static_cast<utf8proc_ssize_t>(grapheme.size());
  utf8proc_ssize_t count =
      utf8proc_decompose(bytes, size, buffer.data(), static_cast<utf8proc_ssize_t>(buffer.size()), options);
  if (count > static_cast<utf8proc_ssize_t>(buffer.size())) {
    large.resize(static_cast<std::size_t>(count));
    buffer = large;
    count = utf8proc_decompose(bytes, size, buffer.data(), count, options);
  }
  if (count < 0) {
    out.push_back(kNotUtf8);
    return;
  }
  const utf8proc_ssize_t length = utf8proc_reencode(buffer.data(), count, options);
  if (length < 0) {
    out.push_back(kNotUtf8);
    return;
  }
  out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length));
}

namespace {

// A line in its match form, and where each grapheme's form starts in it.
struct FormedLine {
  std::string form;
  std::vector<std::uint32_t> form_starts;  // one per grapheme, and the form's size
  std::vector<std::uint32_t> text_starts;  // the same graphemes in the line, and its size
};

void FormLine(std::string_view line, bool case_blind, FormedLine& out) {
  out.form.clear();
  out.form_starts.clear();
  out.text_starts.clear();
  for (std::size_t at = 0; at < line.size();) {
    // An ASCII byte before another is a grapheme by itself.
    const std::size_t size = static_cast<unsigned char>(line[at]) < 0x80 &&
                                     (at + 1 == line.size() || static_cast<unsigned char>(line[at + 1]) < 0x80)
                                 ? 1
                                 : unicode::NextGrapheme(line.substr(at));
    out.form_starts.push_back(static_cast<std::uint32_t>(out.form.size()));
    out.text_starts.push_back(static_cast<std::uint32_t>(at));
    AppendUtf8MatchForm(line.substr(at, size), case_blind, out.form);
    at += size;
  }
  out.form_starts.push_back(static_cast<std::uint32_t>(out.form.size()));
  out.text_starts.push_back(static_cast<std::uint32_t>(line.size()));
}

// Every character whose decomposed form is not itself alone, with that
// form, one after another: the character, the form's length, the form.
std::u32string MakeDecompositions(bool case_blind) {
  std::u32string all;
  const utf8proc_option_t options = DecomposedOptions(case_blind);
  std::array<utf8proc_int32_t, 32> buffer{};
  for (utf8proc_int32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c == 0xD800) c = 0xE000;
    // Hangul syllables are left out: a jamo is never looked for.
    if (c == 0xAC00) c = 0xD7A4;
    if (utf8proc_get_property(c)->category == UTF8PROC_CATEGORY_CN) continue;
    int boundclass = UTF8PROC_BOUNDCLASS_START;
    const utf8proc_ssize_t n =
        utf8proc_decompose_char(c, buffer.data(), static_cast<utf8proc_ssize_t>(buffer.size()), options, &boundclass);
    if (n <= 0 || n > static_cast<utf8proc_ssize_t>(buffer.size()) || (n == 1 && buffer[0] == c)) continue;
    all.push_back(static_cast<char32_t>(c));
    all.push_back(static_cast<char32_t>(n));
    for (utf8proc_ssize_t k = 0; k < n; ++k) all.push_back(static_cast<char32_t>(buffer[static_cast<std::size_t>(k)]));
  }
  return all;
}

const std::u32string& Decompositions(bool case_blind) {
  static const std::u32string blind = MakeDecompositions(true);
  static const std::u32string exact = MakeDecompositions(false);
  return case_blind ? blind : exact;
}

// The raw characters that can stand for character c of the pattern's
// decomposed form: itself (unless it is never left as it is), and every
// character whose decomposed form holds it.
std::u32string FormsOf(char32_t c, bool case_blind) {
  std::u32string forms;
  const std::u32string_view all = Decompositions(case_blind);
  bool changed = false;
  for (std::size_t at = 0; at < all.size(); at += 2 + all[at + 1]) {
    changed = changed || all[at] == c;
    if (all.substr(at + 2, all[at + 1]).find(c) != std::u32string_view::npos) forms.push_back(all[at]);
  }
  if (!changed) forms.insert(forms.begin(), c);
  if (c < 0x80 && case_blind && c >= 'a' && c <= 'z') forms.push_back(c - 'a' + 'A');
  return forms;
}

std::size_t CountIn(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

}  // namespace

std::string Utf8MatchForm(std::string_view text, bool case_blind) {
  FormedLine formed;
  FormLine(text, case_blind, formed);
  return formed.form;
}

bool HasCapitalLetter(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const unicode::Decoded d = unicode::Decode(text.substr(at));
    const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(d.character));
    if (d.valid && (category == UTF8PROC_CATEGORY_LU || category == UTF8PROC_CATEGORY_LT)) return true;
    at += static_cast<std::size_t>(d.size);
  }
  return false;
}

Utf8Finder::Utf8Finder(std::string_view pattern, bool case_blind)
    : case_blind_(case_blind), form_(Utf8MatchForm(pattern, case_blind)) {}

std::optional<ByteSpan> Utf8Finder::FindInLine(std::string_view line, std::size_t from) const {
  if (form_.empty() || from >= line.size()) return std::nullopt;
  thread_local FormedLine formed;
  FormLine(line, case_blind_, formed);
  const auto first_grapheme = static_cast<std::size_t>(
      std::lower_bound(formed.text_starts.begin(), formed.text_starts.end(), static_cast<std::uint32_t>(from)) -
      formed.text_starts.begin());
  for (std::size_t at = formed.form_starts[first_grapheme]; at < formed.form.size();) {
    const std::size_t found = formed.form.find(form_, at);
    if (found == std::string::npos) return std::nullopt;
    const auto start = std::lower_bound(formed.form_starts.begin(), formed.form_starts.end(), found);
    const auto end = std::lower_bound(start, formed.form_starts.end(), found + form_.size());
    if (*start == found && end != formed.form_starts.end() && *end == found + form_.size()) {
      return ByteSpan{formed.text_starts[static_cast<std::size_t>(start - formed.form_starts.begin())],
                      formed.text_starts[static_cast<std::size_t>(end - formed.form_starts.begin())]};
    }
    at = found + 1;
  }
  return std::nullopt;
}

// Costs, in the time of looking at one byte with memchr: the look at a
// last byte found, at the characters beside a form found, and folding a
// line that may hold a hit.
constexpr double kLastByteCost = 20, kNeighbourCost = 40, kLineCost = 2000;

void Utf8Finder::ChooseNeedle(std::string_view sample) const {
  needle_chosen_ = true;
  needle_ = {};
  std::u32string& decomposed = decomposed_;
  decomposed.clear();
  for (std::size_t at = 0; at < form_.size();) {
    const unicode::Decoded d = unicode::Decode(std::string_view(form_).substr(at));
    std::array<utf8proc_int32_t, 32> buffer{};
    int boundclass = UTF8PROC_BOUNDCLASS_START;
    const utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(d.character), buffer.data(),
                                                       static_cast<utf8proc_ssize_t>(buffer.size()),
                                                       DecomposedOptions(case_blind_), &boundclass);
    for (utf8proc_ssize_t k = 0; k < n && k < static_cast<utf8proc_ssize_t>(buffer.size()); ++k)
      decomposed.push_back(static_cast<char32_t>(buffer[static_cast<std::size_t>(k)]));
    at += static_cast<std::size_t>(d.size);
  }
  const double sample_size = static_cast<double>(std::max<std::size_t>(sample.size(), 1));
  // Without a needle every line is folded.
  double best = static_cast<double>(std::count(sample.begin(), sample.end(), '\n') + 1) * kLineCost;
  for (std::size_t index = 0; index < decomposed.size(); ++index) {
    const char32_t c = decomposed[index];
    const std::u32string forms = FormsOf(c, case_blind_);
    if (forms.empty() || forms.size() > kMostForms) continue;
    Needle needle;
    needle.index = index;
    for (char32_t f : forms) {
      unicode::AppendUtf8(needle.forms.emplace_back(), f);
      const auto last = static_cast<std::uint8_t>(needle.forms.back().back());
      if (std::find(needle.last_bytes.begin(), needle.last_bytes.end(), last) == needle.last_bytes.end())
        needle.last_bytes.push_back(last);
    }
    std::size_t last_hits = 0, form_hits = 0;
    for (std::uint8_t b : needle.last_bytes)
      last_hits += static_cast<std::size_t>(std::count(sample.begin(), sample.end(), static_cast<char>(b)));
    for (const std::string& f : needle.forms) form_hits += CountIn(sample, f);
    const double cost = sample_size * static_cast<double>(needle.last_bytes.size()) +
                        static_cast<double>(last_hits) * kLastByteCost +
                        static_cast<double>(form_hits) * kNeighbourCost;
    if (cost < best) {
      best = cost;
      needle_ = std::move(needle);
    }
  }
}

std::optional<ByteSpan> Utf8Finder::FindInLineAt(std::string_view text, std::size_t at, std::size_t& line_end) const {
  const std::size_t newline_before = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  const std::size_t start = newline_before == std::string_view::npos ? 0 : newline_before + 1;
  const std::size_t newline = text.find('\n', at);
  line_end = newline == std::string_view::npos ? text.size() : newline;
  std::optional<ByteSpan> hit = FindInLine(text.substr(start, line_end - start));
  if (hit) return ByteSpan{start + hit->first, start + hit->end};
  return std::nullopt;
}

std::optional<ByteSpan> Utf8Finder::FindByForms(std::string_view text) const {
  std::vector<std::size_t> places;
  std::size_t line_end = 0;
  bool after_line = false;  // places before line_end were looked at
  for (std::size_t block = 0; block < text.size(); block += kBlockBytes) {
    const std::size_t block_end = std::min(text.size(), block + kBlockBytes);
    places.clear();
    for (std::uint8_t b : needle_.last_bytes) {
      const char* at = text.data() + block;
      const char* const stop = text.data() + block_end;
      while (const void* found = memchr(at, b, static_cast<std::size_t>(stop - at))) {
        places.push_back(static_cast<std::size_t>(static_cast<const char*>(found) - text.data()));
        at = static_cast<const char*>(found) + 1;
      }
    }
    if (needle_.last_bytes.size() > 1) std::sort(places.begin(), places.end());
    for (std::size_t last : places) {
      if (after_line && last < line_end) continue;
      for (const std::string& form : needle_.forms) {
        if (last + 1 < form.size() || text.compare(last + 1 - form.size(), form.size(), form) != 0) continue;
        if (!NeighboursMayMatch(text, last + 1 - form.size(), last + 1)) break;
        if (std::optional<ByteSpan> hit = FindInLineAt(text, last, line_end)) return hit;
        after_line = true;
        break;
      }
    }
  }
  return std::nullopt;
}

char32_t Utf8Finder::SingleStarter(char32_t c) const {
  constexpr char32_t k_none = 0xFFFFFFFF;
  if (c < 0x80) return case_blind_ && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  if (c < single_starters_.size() && single_starters_[c] != 0)
    return single_starters_[c] == k_none ? 0 : single_starters_[c];
  std::array<utf8proc_int32_t, 8> buffer{};
  int boundclass = UTF8PROC_BOUNDCLASS_START;
  const utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), buffer.data(),
                                                     static_cast<utf8proc_ssize_t>(buffer.size()),
                                                     DecomposedOptions(case_blind_), &boundclass);
  char32_t single = 0;
  if (n == 1 && utf8proc_get_property(buffer[0])->combining_class == 0) single = static_cast<char32_t>(buffer[0]);
  if (c < single_starters_.size()) single_starters_[c] = single == 0 ? k_none : single;
  return single;
}

bool Utf8Finder::NeighboursMayMatch(std::string_view text, std::size_t first, std::size_t end) const {
  const std::size_t k = needle_.index;
  const unicode::Decoded self = unicode::Decode(text.substr(first));
  if (SingleStarter(self.character) != decomposed_[k]) return true;
  const auto starter_at = [this](std::size_t i) {
    return utf8proc_get_property(static_cast<utf8proc_int32_t>(decomposed_[i]))->combining_class == 0;
  };
  if (k + 1 < decomposed_.size() && starter_at(k + 1)) {
    if (end >= text.size() || text[end] == '\n') return false;
    const char32_t next = SingleStarter(unicode::Decode(text.substr(end)).character);
    if (next != 0 && next != decomposed_[k + 1]) return false;
  }
  if (k > 0 && starter_at(k - 1)) {
    if (first == 0 || text[first - 1] == '\n') return false;
    std::size_t before = first - 1;
    while (before > 0 && first - before < 4 && (static_cast<unsigned char>(text[before]) & 0xC0) == 0x80) --before;
    const char32_t previous = SingleStarter(unicode::Decode(text.substr(before, first - before)).character);
    if (previous != 0 && previous != decomposed_[k - 1]) return false;
  }
  return true;
}

std::optional<ByteSpan> Utf8Finder::FindInText(std::string_view text) const {
  if (form_.empty()) return std::nullopt;
  if (!needle_chosen_) ChooseNeedle(text.substr(0, kSampleBytes));
  if (!needle_.forms.empty()) {
    if (single_starters_.empty()) single_starters_.assign(0x10000, 0);
    return FindByForms(text);
  }
  std::size_t line_end = 0;
  for (std::size_t at = 0; at < text.size(); at = line_end + 1) {
    if (std::optional<ByteSpan> hit = FindInLineAt(text, at, line_end)) return hit;
  }
  return std::nullopt;
}

}  // namespace search

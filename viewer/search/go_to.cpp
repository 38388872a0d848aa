#include "viewer/search/go_to.h"

#include <algorithm>

#include "toolkit/toolkit.h"
#include "viewer/search/text_index.h"

namespace search {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of a string of digits, capped far above any line number.
unsigned long Number(std::string_view digits) {
  unsigned long value = 0;
  for (char c : digits) value = std::min(value * 10 + static_cast<unsigned long>(c - '0'), 10'000'000UL);
  return value;
}

std::string Lines(image::LineNumber count) { return WithThousands(count) + (count == 1 ? " line" : " lines"); }

}  // namespace

std::string WithThousands(unsigned long number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::optional<GoToTarget> ParseLineOrShare(std::string_view answer, image::LineNumber line_count) {
  const std::string_view text = Trim(answer);
  if (text.empty()) return GoToTarget{};
  if (AllDigits(text)) {
    const unsigned long line = Number(text);
    if (line < 1 || line > line_count)
      return GoToTarget{0, "No line " + std::string(text) + ": the document has " + Lines(line_count)};
    return GoToTarget{static_cast<image::LineNumber>(line), {}};
  }
  if (text.back() == '%' && AllDigits(Trim(text.substr(0, text.size() - 1)))) {
    const unsigned long share = Number(Trim(text.substr(0, text.size() - 1)));
    if (share > 100) return GoToTarget{0, "No share " + std::string(text) + ": give 0% to 100%"};
    // Rounded to the nearest line, halves up.
    const long line = static_cast<long>((2UL * line_count * share + 100) / 200);
    return GoToTarget{static_cast<image::LineNumber>(std::clamp<long>(line, 1, static_cast<long>(line_count))), {}};
  }
  return std::nullopt;
}

GoToTarget ParseGoTo(std::string_view answer, image::LineNumber line_count, const std::vector<SectionEntry>& sections) {
  if (std::optional<GoToTarget> target = ParseLineOrShare(answer, line_count)) return *target;
  const std::string_view text = Trim(answer);
  if (sections.empty()) return {0, "The document has no sections"};
  std::vector<std::string_view> titles;
  for (const SectionEntry& section : sections) titles.push_back(section.title);
  const std::size_t found = toolkit::FindTitle(titles, text);
  if (found < titles.size()) return {sections[found].first_line, {}};
  return {0, "No section title starts with \"" + std::string(text) + "\"; the nearest is \"" +
                 std::string(Trim(titles[toolkit::NearestTitle(titles, text)])) + "\""};
}

}  // namespace search

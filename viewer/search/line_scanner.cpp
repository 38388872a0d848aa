#include "viewer/search/line_scanner.h"

#include <string.h>

#include <algorithm>

#include "toolkit/toolkit.h"

namespace search {
namespace {

// Lines of a long image looked at together in their stored bytes.
constexpr image::LineNumber kRunLines = 512;

}  // namespace

LineHit LineScanner::Find(std::string_view pattern, image::LineNumber first, image::LineNumber last) {
  first = std::max<image::LineNumber>(first, 1);  // line 0 is empty
  last = std::min(last, document_.LineCount());
  if (pattern.empty() || first > last) return {};
  if (!document_.IsLong()) return FindInDecodedText(pattern, first, last);
  if (pattern != pattern_) {
    // Small letters match the pattern's capitals.
    pattern_ = pattern;
    stored_ = BytePattern(
        pattern, [](std::uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + ('a' - 'A')) : c; });
    breakers_.phrase_codes = document_.Compressed();
    breakers_.tabs = pattern.find(' ') != std::string_view::npos;
  }
  for (image::LineNumber from = first; from <= last;) {
    const image::LineNumber to = std::min<image::LineNumber>(last, from + (kRunLines - 1));
    const std::span<const std::uint8_t> run = document_.LineRun(from, to);
    pages_.Read(run.size());
    if (run.empty() || HoldsBreaker(run, breakers_) || stored_.FoundIn(run)) {
      if (LineHit hit = FindLineByLine(pattern, from, to); hit.line != 0) return hit;
    }
    if (to == last) break;
    from = to + 1;
  }
  return {};
}

// Line by line: the finder's pass over many lines at once (FindInText)
// waits for room in the readers.
LineHit LineScanner::Find(const Utf8Finder& finder, image::LineNumber first, image::LineNumber last) {
  first = std::max<image::LineNumber>(first, 1);
  last = std::min(last, document_.LineCount());
  if (finder.Empty()) return {};
  for (image::LineNumber n = first; n <= last; ++n) {
    document_.GetLineTextInto(line_, n, decoder_, false);
    if (const std::optional<ByteSpan> hit = finder.FindInLine(line_))
      return {n, static_cast<int>(hit->first) + 1, static_cast<int>(hit->end - hit->first)};
  }
  return {};
}

LineHit LineScanner::FindLineByLine(std::string_view pattern, image::LineNumber first, image::LineNumber last) {
  for (image::LineNumber n = first; n <= last; ++n) {
    document_.GetLineTextInto(line_, n, decoder_, false);
    if (line_.size() < pattern.size()) continue;  // too short to hold it
    toolkit::UpperCaseInPlace(line_);
    if (const int position = toolkit::FindPos(pattern, line_); position > 0)
      return {n, position, static_cast<int>(pattern.size())};
  }
  return {};
}

void LineScanner::DecodeAll() {
  const image::LineNumber count = document_.LineCount();
  starts_.reserve(count + 1u);
  for (image::LineNumber n = 1; n <= count; ++n) {
    starts_.push_back(static_cast<std::uint32_t>(decoded_.size()));
    document_.GetLineTextInto(line_, n, decoder_, false);
    decoded_ += line_;
    decoded_ += '\n';
  }
  starts_.push_back(static_cast<std::uint32_t>(decoded_.size()));
  toolkit::UpperCaseInPlace(decoded_);
}

LineHit LineScanner::FindInDecodedText(std::string_view pattern, image::LineNumber first, image::LineNumber last) {
  if (starts_.empty()) DecodeAll();
  const char* const text = decoded_.data();
  std::size_t at = starts_[first - 1u];
  const std::size_t end = starts_[last];
  image::LineNumber line = first;
  while (at < end) {
    const void* found = memmem(text + at, end - at, pattern.data(), pattern.size());
    if (found == nullptr) return {};
    const auto offset = static_cast<std::size_t>(static_cast<const char*>(found) - text);
    while (starts_[line] <= offset) ++line;
    // A hit running over the line's end: no later one starting on the
    // line can end before it either.
    if (offset + pattern.size() < starts_[line])
      return {line, static_cast<int>(offset - starts_[line - 1u]) + 1, static_cast<int>(pattern.size())};
    at = starts_[line];
    ++line;
  }
  return {};
}

}  // namespace search

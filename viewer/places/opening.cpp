#include "viewer/places/opening.h"

#include <algorithm>
#include <charconv>

#include "image/line_decoder.h"
#include "toolkit/toolkit.h"
#include "viewer/core/digest.h"
#include "viewer/places/relocate.h"

namespace places {

namespace {

std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text);
  quoted += '"';
  return quoted;
}

// Where line lies, for messages: " (in section TITLE)" or "".
std::string InSection(const Edition& edition, image::LineNumber line) {
  const int section = edition.SectionOf(line);
  return section > 0 ? " (in section " + Quoted(edition.SectionTitle(section)) + ")" : "";
}

// Accepts plain digits only: from_chars takes no sign or leading blank for an unsigned value, and
// the end test turns down "12x". Nine digits at most keep the value below one thousand million,
// which fits even a 32-bit unsigned long.
bool ReadLineNumber(std::string_view text, unsigned long& value) {
  if (text.empty() || text.size() > 9) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// A line number of the document, or the message why not.
std::optional<image::LineNumber> CheckLine(std::string_view text, const Edition& edition, std::string& error) {
  unsigned long value = 0;
  if (!ReadLineNumber(text, value)) {
    error = "docview: --line needs a line number, not " + Quoted(text);
  } else if (value == 0) {
    error = "docview: lines count from 1; the first is line 1" + InSection(edition, 1);
  } else if (value > edition.line_count) {
    error = "docview: line " + std::to_string(value) + " is beyond the end; the last is line " +
            std::to_string(edition.line_count) + InSection(edition, edition.line_count);
  } else {
    return static_cast<image::LineNumber>(value);
  }
  return std::nullopt;
}

// The top line that shows a hit near the middle of the window, as a search
// does.
image::LineNumber TopLineForHit(image::LineNumber hit) {
  return hit <= 10 ? 1 : static_cast<image::LineNumber>(hit - 10);
}

void OpenAtCitation(const Citation& citation, const Edition& edition, const StateStore& store, Opening& opening) {
  if (citation.short_digest == viewer::ShortDigest(edition.digest.Hex())) {
    if (citation.line > edition.line_count) {
      opening.error = "docview: the citation names line " + std::to_string(citation.line) +
                      ", beyond the end; the last is line " + std::to_string(edition.line_count);
      return;
    }
    opening.line = citation.line;
    return;
  }
  // Another edition: its section, and the distance from the section's start
  // when the state of that edition says where its sections started.
  const int section = SectionByTitle(edition, citation.section);
  image::LineNumber line = std::clamp<image::LineNumber>(citation.line, 1, edition.line_count);
  if (section > 0) {
    long offset = -1;
    if (std::optional<ReadingState> other = store.Peek(citation.short_digest)) {
      // The cited line's section in that edition is the one it lies in there.
      Edition cited;
      cited.section_starts = other->section_starts;
      const int there = cited.SectionOf(citation.line);
      if (there > 0 && citation.line >= cited.SectionFirst(there)) offset = citation.line - cited.SectionFirst(there);
    }
    const image::LineNumber first = edition.SectionFirst(section), last = edition.SectionLast(section);
    if (offset >= 0) line = static_cast<image::LineNumber>(std::min<long>(first + offset, last));
    else if (line < first || line > last) line = first;
    opening.notice = "Cited in edition " + citation.short_digest + "; found in " + std::string(edition.SectionTitle(section));
  } else {
    opening.notice = "Cited in edition " + citation.short_digest + "; line " + std::to_string(line) + " (moved?)";
  }
  opening.line = line;
}

}  // namespace

std::optional<Citation> ParseCitation(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t slash = text.find(" / ", start);
    parts.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 3;
  }
  if (parts.size() < 3) return std::nullopt;
  Citation citation;
  citation.short_digest = std::string(parts.back());
  std::string_view line = parts[parts.size() - 2];
  unsigned long value = 0;
  if (!viewer::IsDigestText(citation.short_digest, true) || !line.starts_with("line ") ||
      !ReadLineNumber(line.substr(5), value) || value == 0 || value > image::longimage::kMaxLines)
    return std::nullopt;
  citation.line = static_cast<image::LineNumber>(value);
  for (std::size_t i = 1; i + 2 < parts.size(); ++i) {
    if (!citation.section.empty()) citation.section += " / ";
    citation.section += parts[i];
  }
  return citation;
}

image::LineNumber FirstHit(const image::Document& image, std::string_view text) {
  const std::string pattern = toolkit::UpperCase(std::string(text));
  image::LineDecoderState decoder;
  const image::LineNumber count = image.LineCount();
  for (std::uint32_t line = 1; line <= count; ++line) {
    const std::string plain = image.GetLineText(static_cast<image::LineNumber>(line), decoder, false);
    if (toolkit::FindPos(pattern, toolkit::UpperCase(plain)) > 0) return static_cast<image::LineNumber>(line);
  }
  return 0;
}

Opening ResolveOpening(const CommandLine& command, const image::Document& image, const Edition& edition,
                       const StateStore& store) {
  Opening opening;
  if (command.section) {
    if (edition.section_titles.empty()) {
      opening.error = "docview: this document has no sections";
      return opening;
    }
    opening.section = edition.FindSection(*command.section);
    if (opening.section == 0) {
      opening.error = "docview: no section title starts with " + Quoted(*command.section) + "; the nearest is " +
                      Quoted(edition.NearestSectionTitle(*command.section));
      return opening;
    }
    opening.line = edition.SectionFirst(opening.section);
  } else if (command.line) {
    opening.line = CheckLine(*command.line, edition, opening.error);
  } else if (command.find) {
    const image::LineNumber hit = FirstHit(image, *command.find);
    if (hit == 0) {
      opening.error = "docview: " + Quoted(*command.find) + " is not in the document";
      return opening;
    }
    opening.hit = hit;
    opening.find_text = *command.find;
    opening.line = TopLineForHit(hit);
  } else if (command.cite) {
    std::optional<Citation> citation = ParseCitation(*command.cite);
    if (!citation) {
      opening.error = "docview: " + Quoted(*command.cite) +
                      " is not a citation; one reads like \"Title / Section / line 12 / 3f9a1c07be21\"";
      return opening;
    }
    OpenAtCitation(*citation, edition, store, opening);
  }
  return opening;
}

}  // namespace places

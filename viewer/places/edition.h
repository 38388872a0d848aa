// What the places module knows of the document it is showing: its digest,
// title, section titles and starts, taken from the image before the viewer
// pads the titles for its menu. Also the text of a line as the screen shows
// it, which places, citations and the plain-text output are made of.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/document.h"
#include "image/line_decoder.h"
#include "image/line_layout.h"
#include "viewer/core/digest.h"

namespace places {

// Longest document title a citation carries.
inline constexpr std::size_t kMaxTitle = 40;

struct Edition {
  viewer::LazyDigest digest;                 // 64 hex digits, when asked for
  std::string title;                         // code page 437, never empty
  std::vector<std::string> section_titles;   // trimmed, code page 437
  std::vector<image::LineNumber> section_starts;
  image::LineNumber line_count = 0;

  // The section (1-based) that line lies in, 0 when none: before the
  // first section the first counts, as in the viewer's own rule.
  int SectionOf(image::LineNumber line) const;
  // First and last line of section i (1-based).
  image::LineNumber SectionFirst(int i) const;
  image::LineNumber SectionLast(int i) const;
  std::string_view SectionTitle(int i) const;
  // The section a reader names by typed (toolkit::FindTitle); 0 when none.
  int FindSection(std::string_view typed) const;
  // The title nearest to typed, for a message when none matches.
  std::string_view NearestSectionTitle(std::string_view typed) const;
};

Edition ReadEdition(const image::Document& image);

// A line as the screen shows it, in code page 437: emphasis codes dropped,
// phrases expanded, Tabs as eight blanks, the "-C-" prefix and a program
// marker left out, a form feed as a blank, "~" left out, trailing blanks
// dropped.
std::string ShownLineText(const image::Document& image, image::LineDecoderState& decoder, image::LineNumber line);
// The same appended to out, with a layout to reuse.
void AppendShownLineText(std::string& out, const image::Document& image, image::LineDecoderState& decoder,
                         image::LineNumber line, image::LineLayout& layout);

// ASCII letters compared without regard to case.
bool StartsWithCaseBlind(std::string_view text, std::string_view prefix);

}  // namespace places

// The answer to "Go to line, N% or section: ": a line number, a share of
// the document, or the start of a section title.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/document.h"

namespace search {

inline constexpr std::string_view kGoToPrompt = "Go to line, N% or section: ";

struct SectionEntry {
  std::string title;
  image::LineNumber first_line = 0;
};

struct GoToTarget {
  image::LineNumber line = 0;  // 0: nowhere (see message)
  std::string message;  // why not, for the status row; empty for no answer
};

// Blanks around the answer do not count. A whole number is a line, a whole
// number followed by "%" the line at that share (0% and 100% are the first
// and the last line), anything else the first section whose title starts
// with it, letters of either case alike.
GoToTarget ParseGoTo(std::string_view answer, image::LineNumber line_count, const std::vector<SectionEntry>& sections);
// The same for an answer that needs no sections (nothing, a line or a
// share); nullopt for one that names a section, so that the sections are
// listed only then.
std::optional<GoToTarget> ParseLineOrShare(std::string_view answer, image::LineNumber line_count);

// 1358 as "1,358".
std::string WithThousands(unsigned long number);

}  // namespace search

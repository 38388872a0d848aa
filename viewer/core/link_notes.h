// A long image's links in the plain text the viewer writes: each link's
// text followed by a footnote number, and the numbered targets listed where
// a section ends (--text, sending to a file); or a URL in brackets after
// its link's text (printing).
#pragma once

#include <string>
#include <vector>

#include "image/document.h"

namespace viewer {

// A link's target in words: a URL or a path as it is, a place in the
// document as "see SECTION" ("see line N" without sections).
std::string TargetText(const image::Document& document, const image::longimage::Target& target);

class LinkNotes {
 public:
  explicit LinkNotes(const image::Document& document) : document_(document) {}
  // Line's text (its shown characters, or with emphasis codes, "~" and
  // Tabs as a line holds them) with "[N]" after each link that ends on it.
  std::string Numbered(image::LineNumber line, std::string text);
  // "[N] TARGET" for each number given since the last list, which starts
  // the numbers again from 1; empty when there were none.
  std::vector<std::string> TakeList();

 private:
  const image::Document& document_;
  std::vector<std::string> targets_;
};

// Line's text with " [URL]" after each link to a URL that ends on it.
std::string WithUrls(const image::Document& document, image::LineNumber line, std::string text);

}  // namespace viewer

// The place the command line asks the viewer to open at (--line,
// --section, --find, --cite), checked against the document before the
// terminal is touched, and the section --text is limited to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "image/document.h"
#include "viewer/places/command_line.h"
#include "viewer/places/edition.h"
#include "viewer/places/state_store.h"

namespace places {

struct Opening {
  std::optional<image::LineNumber> line;  // the line to put on the first text row
  std::optional<image::LineNumber> hit;  // --find: the line of the first hit
  std::string find_text;              // --find: the text
  int section = 0;                    // --section (1-based)
  std::string notice;                 // for the first screen
  std::string error;                  // one line for standard error: exit 2
};

// A citation as C shows it: "Title / Section / line N / digest" (the
// section only in a document with sections).
struct Citation {
  std::string section;
  image::LineNumber line = 0;
  std::string short_digest;
};
std::optional<Citation> ParseCitation(std::string_view text);

// The first line from 1 on whose text holds text, letters compared
// without regard to case; 0 when none does.
image::LineNumber FirstHit(const image::Document& image, std::string_view text);

Opening ResolveOpening(const CommandLine& command, const image::Document& image, const Edition& edition,
                       const StateStore& store);

}  // namespace places

// The document as plain text, for pipes and screen readers: one line of
// output per document line as the screen shows it, each section's title as
// a heading line ("# " and the title) before its first line, LF line ends,
// in UTF-8 or in code page 437. A link's text is followed by a footnote
// number, and each section's targets are listed at its end.
#pragma once

#include <cstdint>
#include <string>

#include "image/document.h"
#include "viewer/core/damaged_lines.h"
#include "viewer/places/edition.h"

namespace places {

inline constexpr std::string_view kHeadingMark = "# ";

struct TextOptions {
  bool cp437 = false;
  int section = 0;  // only this section (1-based); 0 for the whole document
};

// Lines of a damaged long image come out blank and are noted in damaged.
std::string DocumentText(const image::Document& image, const Edition& edition, const TextOptions& options,
                         viewer::DamagedLines* damaged = nullptr);

// Writes the text to a file descriptor. 0 when all of it was written,
// otherwise the errno value of the failed write.
int WriteDocumentText(int fd, const image::Document& image, const Edition& edition, const TextOptions& options,
                      viewer::DamagedLines* damaged = nullptr);

// Every link of the document, one a line: its line, a Tab and its target
// ("line N" for a place in the document), for --links.
std::string LinkList(const image::Document& image);
// The targets in other documents that are not there beside folder's
// program (their paths); empty when every one is.
std::vector<std::string> MissingTargets(const image::Document& image, const std::string& folder);

}  // namespace places

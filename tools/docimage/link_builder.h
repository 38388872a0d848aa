// A long image's links and anchors, from the marks in a document's lines:
// each line's marks are found and taken out as it is stored, and the
// targets are resolved once every anchor is known.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "image/long_image.h"
#include "tools/docimage/diagnostics.h"
#include "tools/docimage/source_escapes.h"

namespace docimage {

// The anchors nearest to name (at most three, by edit distance), for a
// warning about a link to one that does not exist: "#a, #b".
std::string NearestAnchors(const std::string& name, const std::vector<std::string>& anchors);

class LinkBuilder {
 public:
  explicit LinkBuilder(const std::vector<SourceMark>& marks) : marks_(marks) {}

  // Text line `line` (from 1): its bytes without their marks.
  ByteString TakeLine(std::uint32_t line, const ByteString& bytes);
  // The links with their targets and the anchors sorted by name; a link
  // to an anchor that does not exist, or to a path out of the document's
  // folder, is left out (with a warning unless told not to).
  void Finish(image::longimage::Document& out, std::vector<Diagnostic>& diagnostics, bool warn_missing_anchors);

 private:
  void Segment(std::uint32_t line, std::size_t first, std::size_t end);

  const std::vector<SourceMark>& marks_;
  std::vector<image::longimage::Link> links_;  // target: the start mark's number, for now
  std::vector<image::longimage::Anchor> anchors_;
  std::vector<std::size_t> anchor_marks_;
  std::optional<std::size_t> open_;  // the start mark of a link not yet ended
  std::size_t open_cell_ = 0;
  std::uint32_t last_line_ = 0;  // of the open link's last record
};

}  // namespace docimage

// Finding text: a new search asks for the text and the scope (whole
// document or current section), a repeat goes on from the line after the
// last hit to the end of the same range. A hit is brought to the middle of
// the text window and marked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "image/line_layout.h"
#include "viewer/core/prompts.h"
#include "viewer/core/viewer.h"
#include "viewer/search/line_scanner.h"
#include "viewer/search/search_shared.h"

namespace search {

inline constexpr unsigned kSearchFailureMs = 1500;
// The keyboard and the progress figure are looked at on lines whose
// number is a multiple of this.
inline constexpr std::uint16_t kSearchPollLines = 80;

// The search module.
struct SearchState {
  std::string SearchText;  // as typed; the mark's length
  std::string SearchTextUpper;  // used for matching
  bool SearchGlobal = true;
  image::LineNumber SearchFirstLine = 0;
  image::LineNumber SearchLastLine = 0;
  image::LineNumber NextSearchLine = 0;  // the line after the latest hit
};

class Search {
 public:
  Search(viewer::Viewer& viewer, viewer::Prompts& prompts) : viewer_(viewer), prompts_(prompts) {}

  SearchState state;

  // Adds the commands of F and R.
  void Install(viewer::CommandTable& commands);

  void FindText(bool repeat);
  void ShowSearchFailure(bool repeat);

 private:
  bool AskSearch();
  void SetRange();
  // The line of the first hit from start on; 0 when none, -1 on Esc.
  long Scan(image::LineNumber start, bool repeat);
  void ShowHit(image::LineNumber line, int position, int length);

  viewer::Viewer& viewer_;
  viewer::Prompts& prompts_;
  // The document's lines as they are matched, made on the first search.
  std::unique_ptr<LineScanner> scanner_;
  // The search text's finder in a UTF-8 image, made for each new text.
  std::unique_ptr<Utf8Finder> utf8_finder_;
  image::LineLayout layout_;  // of the latest hit's line
};

}  // namespace search

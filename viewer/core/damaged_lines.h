// The lines of a damaged long image that an output met and could not read
// (they went out blank), kept as ranges, and the words that name them for
// the one message the output ends with.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "image/document.h"

namespace viewer {

class DamagedLines {
 public:
  // Notes line when it does not read as it was written; lines come in
  // rising order.
  void Check(const image::Document& document, image::LineNumber line);
  void Note(image::LineNumber line);
  bool Any() const { return !ranges_.empty(); }
  // "line 7", "lines 5-9", "lines 5-9, 12 and 20-31".
  std::string Named() const;
  // "damaged image: lines 5-9 were left blank", as standard error has it
  // after "docview: ", and the same for the status row, with a capital.
  std::string Message() const;
  std::string RowMessage() const;

 private:
  std::vector<std::pair<image::LineNumber, image::LineNumber>> ranges_;
};

}  // namespace viewer

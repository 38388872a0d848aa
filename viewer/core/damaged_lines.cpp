#include "viewer/core/damaged_lines.h"

namespace viewer {

void DamagedLines::Check(const image::Document& document, image::LineNumber line) {
  if (!document.LineSound(line)) Note(line);
}

void DamagedLines::Note(image::LineNumber line) {
  if (!ranges_.empty() && ranges_.back().second + 1 == line) {
    ranges_.back().second = line;
  } else if (ranges_.empty() || ranges_.back().second < line) {
    ranges_.emplace_back(line, line);
  }
}

std::string DamagedLines::Named() const {
  const bool one = ranges_.size() == 1 && ranges_[0].first == ranges_[0].second;
  std::string named = one ? "line " : "lines ";
  for (std::size_t i = 0; i < ranges_.size(); ++i) {
    if (i > 0) named += i + 1 == ranges_.size() ? " and " : ", ";
    named += std::to_string(ranges_[i].first);
    if (ranges_[i].second != ranges_[i].first) named += "-" + std::to_string(ranges_[i].second);
  }
  return named;
}

std::string DamagedLines::Message() const {
  const bool one = ranges_.size() == 1 && ranges_[0].first == ranges_[0].second;
  return "damaged image: " + Named() + (one ? " was" : " were") + " left blank";
}

std::string DamagedLines::RowMessage() const {
  std::string message = Message();
  message[0] = 'D';
  return message;
}

}  // namespace viewer

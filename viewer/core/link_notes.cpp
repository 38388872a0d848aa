#include "viewer/core/link_notes.h"

#include <algorithm>
#include <utility>

namespace viewer {
namespace {

using image::longimage::Link;
using image::longimage::LongImage;
using image::longimage::Target;

// The offset in text of cell `cell`: emphasis codes and "~" take none, a
// Tab eight.
std::size_t OffsetOfCell(const std::string& text, int cell) {
  int at = 0;
  std::size_t i = 0;
  for (; i < text.size() && at < cell; ++i) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (image::IsEmphasisCode(b) || b == image::kSoftPageBreak) continue;
    at += b == image::kTab ? 8 : 1;
  }
  // Emphasis that closes right behind the link's text stays with it.
  while (i < text.size() && image::IsEmphasisCode(static_cast<std::uint8_t>(text[i])) &&
         !image::IsEmphasisOn(static_cast<std::uint8_t>(text[i])))
    ++i;
  return i;
}

// The links that end on line: their last records, with their targets.
std::vector<std::pair<int, Target>> EndingOn(const LongImage* image, image::LineNumber line) {
  std::vector<std::pair<int, Target>> out;
  if (!image || image->LinkCount() == 0) return out;
  for (std::uint32_t i = image->FirstLinkFrom(line); i < image->LinkCount(); ++i) {
    const Link link = image->LinkAt(i);
    if (link.line != line) break;
    if (i + 1 < image->LinkCount() && image->LinkAt(i + 1).continues) continue;
    out.emplace_back(link.end, image->TargetAt(link.target));
  }
  return out;
}

// text with each insert put after its cell, from the right.
std::string Inserted(std::string text, const std::vector<std::pair<int, std::string>>& inserts) {
  for (auto it = inserts.rbegin(); it != inserts.rend(); ++it)
    text.insert(std::min(OffsetOfCell(text, it->first), text.size()), it->second);
  return text;
}

std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::string TargetText(const image::Document& document, const Target& target) {
  if (target.kind != image::longimage::TargetKind::kHere) return target.text;
  const std::size_t section = document.SectionOf(target.line);
  if (section == 0) return "see line " + std::to_string(target.line);
  return "see " + Trimmed(document.SectionTitle(section));
}

std::string LinkNotes::Numbered(image::LineNumber line, std::string text) {
  std::vector<std::pair<int, std::string>> inserts;
  for (const auto& [end, target] : EndingOn(document_.Long(), line)) {
    targets_.push_back(TargetText(document_, target));
    inserts.emplace_back(end, "[" + std::to_string(targets_.size()) + "]");
  }
  return inserts.empty() ? text : Inserted(std::move(text), inserts);
}

std::vector<std::string> LinkNotes::TakeList() {
  std::vector<std::string> list;
  for (std::size_t i = 0; i < targets_.size(); ++i) list.push_back("[" + std::to_string(i + 1) + "] " + targets_[i]);
  targets_.clear();
  return list;
}

std::string WithUrls(const image::Document& document, image::LineNumber line, std::string text) {
  std::vector<std::pair<int, std::string>> inserts;
  for (const auto& [end, target] : EndingOn(document.Long(), line))
    if (target.kind == image::longimage::TargetKind::kUrl) inserts.emplace_back(end, " [" + target.text + "]");
  return inserts.empty() ? text : Inserted(std::move(text), inserts);
}

}  // namespace viewer

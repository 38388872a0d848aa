#include "tools/docimage/link_builder.h"

#include <algorithm>
#include <cctype>
#include <tuple>
#include <utility>

namespace docimage {
namespace {

using image::longimage::Anchor;
using image::longimage::Link;
using image::longimage::Target;
using image::longimage::TargetKind;

constexpr std::size_t kMaxCell = 255;

// The bytes a screen-only ("-C-") or program ("[X ... ]") line hides.
std::size_t HiddenPrefix(const ByteString& b) {
  if (b.size() >= 3 && b[0] == '-' && b[1] == 'C' && b[2] == '-') return 3;
  if (b.size() < 2 || b[0] != '[' || b[1] != 'X') return 0;
  const auto bracket = std::find(b.begin() + 2, b.end(), ']');
  return static_cast<std::size_t>(bracket - b.begin()) + (bracket == b.end() ? 0 : 1);
}

// The cells a byte takes: a Tab 8, emphasis codes and "~" none.
std::size_t Cells(std::uint8_t b) {
  switch (b) {
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x10:
    case 0x11:
    case '~': return 0;
    case 0x09: return 8;
    default: return 1;
  }
}

// A target that names a scheme ("https:", "mailto:") is a URL.
bool IsUrl(const std::string& t) {
  const std::size_t colon = t.find(':');
  if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(t[0]))) return false;
  return std::all_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

// A relative path that stays in the document's folder.
bool StaysInFolder(const std::string& target) {
  const std::string path = target.substr(0, target.find('#'));
  if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
  int depth = 0;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(at, slash - at);
    depth += part == ".." ? -1 : part.empty() || part == "." ? 0 : 1;
    if (depth < 0) return false;
    at = slash + 1;
  }
  return true;
}

std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string NearestAnchors(const std::string& name, const std::vector<std::string>& anchors) {
  std::vector<std::pair<std::size_t, const std::string*>> ranked;
  const std::string key = name.substr(0, 64);
  for (const std::string& a : anchors) ranked.emplace_back(EditDistance(key, a.substr(0, 64)), &a);
  const std::size_t shown = std::min<std::size_t>(3, ranked.size());
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(shown), ranked.end());
  std::string out;
  for (std::size_t i = 0; i < shown; ++i) out += (i ? ", #" : "#") + *ranked[i].second;
  return out;
}

void LinkBuilder::Segment(std::uint32_t line, std::size_t first, std::size_t end) {
  end = std::min(end, kMaxCell);
  if (first >= end) return;
  const bool continues = !links_.empty() && links_.back().target == *open_ && last_line_ + 1 == line && first == 0;
  links_.push_back(Link{line, static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(end),
                        static_cast<std::uint32_t>(*open_), continues});
  last_line_ = line;
}

ByteString LinkBuilder::TakeLine(std::uint32_t line, const ByteString& bytes) {
  ByteString clean;
  std::vector<std::pair<std::size_t, std::size_t>> places;  // (offset in clean, mark number)
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == kMark && at + kMarkSize <= bytes.size()) {
      places.emplace_back(clean.size(), MarkNumber(bytes, at));
      at += kMarkSize - 1;
    } else {
      clean.push_back(bytes[at]);
    }
  }
  const std::size_t text = HiddenPrefix(clean);
  std::size_t at = 0, cell = 0;
  const auto cell_at = [&](std::size_t offset) {
    for (; at < offset; ++at)
      if (at >= text) cell += Cells(clean[at]);
    return cell;
  };
  if (open_) open_cell_ = 0;  // a link carried over from the line before
  for (const auto& [offset, number] : places) {
    if (number >= marks_.size()) continue;
    const SourceMark& mark = marks_[number];
    const std::size_t here = cell_at(offset);
    if (mark.kind == MarkKind::kAnchor) {
      anchors_.push_back(Anchor{mark.text, line, static_cast<std::uint8_t>(std::min(here, kMaxCell - 1))});
      anchor_marks_.push_back(number);
      continue;
    }
    if (open_) Segment(line, open_cell_, here);  // an end, or a start that ends the one open
    open_.reset();
    if (mark.kind == MarkKind::kLinkStart) {
      open_ = number;
      open_cell_ = here;
    }
  }
  if (open_) Segment(line, open_cell_, cell_at(clean.size()));
  return clean;
}

void LinkBuilder::Finish(image::longimage::Document& out, std::vector<Diagnostic>& diagnostics,
                         bool warn_missing_anchors) {
  // The anchors by name, the first of a name kept.
  std::vector<std::size_t> order(anchors_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return anchors_[a].name < anchors_[b].name; });
  std::map<std::string, const Anchor*> by_name;
  std::vector<std::string> names;
  for (std::size_t i : order) {
    const Anchor& a = anchors_[i];
    if (!out.anchors.empty() && out.anchors.back().name == a.name) {
      const SourceMark& m = marks_[anchor_marks_[i]];
      diagnostics.push_back(
          {m.line, m.column, false, "the anchor " + a.name + " is named before: this one is left out"});
      continue;
    }
    out.anchors.push_back(a);
    names.push_back(a.name);
  }
  for (const Anchor& a : out.anchors) by_name[a.name] = &a;
  // Each link's target, kept once; a start mark's number maps to its target.
  std::map<std::size_t, std::optional<std::uint32_t>> resolved;
  std::map<std::tuple<int, std::uint32_t, int, std::string>, std::uint32_t> kept;
  const auto resolve = [&](std::size_t number) -> std::optional<std::uint32_t> {
    const SourceMark& m = marks_[number];
    Target t;
    if (m.text[0] == '#') {
      const auto found = by_name.find(m.text.substr(1));
      if (found == by_name.end()) {
        if (warn_missing_anchors)
          diagnostics.push_back(
              {m.line, m.column, false,
               "the link's target " + m.text + " is no anchor of this document" +
                   (names.empty() ? std::string()
                                  : " (the nearest: " + NearestAnchors(m.text.substr(1), names) + ")")});
        return std::nullopt;
      }
      t = Target{TargetKind::kHere, found->second->line, found->second->cell, 0, {}};
    } else if (IsUrl(m.text)) {
      t = Target{TargetKind::kUrl, 0, 0, 0, m.text};
    } else if (StaysInFolder(m.text)) {
      t = Target{TargetKind::kOther, 0, 0, 0, m.text};
    } else {
      diagnostics.push_back({m.line, m.column, false,
                             "the link's path " + m.text + " leaves the document's folder: the link is left out"});
      return std::nullopt;
    }
    const auto key = std::make_tuple(static_cast<int>(t.kind), t.line, int{t.cell}, t.text);
    const auto [place, added] = kept.emplace(key, static_cast<std::uint32_t>(out.targets.size()));
    if (added) out.targets.push_back(std::move(t));
    return place->second;
  };
  for (Link link : links_) {
    auto [place, added] = resolved.try_emplace(link.target);
    if (added) place->second = resolve(link.target);
    if (!place->second) continue;
    link.target = *place->second;
    out.links.push_back(link);
  }
}

}  // namespace docimage

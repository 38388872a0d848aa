// Right-to-left text in visual order, by the Unicode bidirectional
// algorithm (GNU FriBidi, loaded the first time a line needs it). Each line
// is a paragraph of its own; its base direction is that of its first strong
// character, left to right when it has none. Lines are reordered cluster by
// cluster (a letter keeps its marks), and a mirrored character (a bracket)
// in a right-to-left run shows as its mirror image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform::bidi {

// Whether UTF-8 text holds a right-to-left character (Hebrew, Arabic and
// the like) or a control that opens right-to-left text.
bool HasRightToLeft(std::string_view text);

// One cluster as shown, left to right.
struct Shown {
  std::uint32_t cluster = 0;  // its number in logical order
  char32_t mirror = 0;  // the character shown instead (a mirrored bracket), or 0
  friend bool operator==(const Shown&, const Shown&) = default;
};

// The clusters of a line (UTF-8; starts: each cluster's first byte, from 0,
// ascending) in visual order; nullopt when the line has nothing right to
// left, or when FriBidi cannot be loaded (the line then shows as stored).
std::optional<std::vector<Shown>> VisualOrder(std::string_view text, std::span<const std::size_t> starts);

// Whether FriBidi can be loaded here.
bool Available();

// DOCVIEW_BIDI=terminal: the terminal orders right-to-left text itself, so
// lines are sent in logical order.
bool TerminalOrders();

}  // namespace platform::bidi

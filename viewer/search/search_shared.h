// What the text search of F and R and the search of / ? n N have in common:
// the row a hit is brought to and the status row of a long search.
#pragma once

#include <cstdint>
#include <string_view>

namespace search {

// A search running longer than this shows its figure as it goes.
inline constexpr std::uint64_t kSearchFigureAfterMs = 100;
// Screen row of a hit beyond the first ten lines.
inline constexpr int kHitRow = 12;
// The status row while a search runs, before its figure.
inline constexpr std::string_view kSearchingLabel = " Searching (";

}  // namespace search

// Filling text into lines of a width: breaks at blanks, emphasis carried
// over line ends so that each line opens and closes its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace docimage {

using ByteString = std::vector<std::uint8_t>;

// The plain-text width of bytes as a line shows them: a Tab takes 8 columns,
// emphasis codes none.
std::size_t ShownWidth(const ByteString& bytes);

// How many of the leading bytes show in at most room columns (emphasis codes
// right behind the last of them included), found in one pass.
std::size_t BytesWithin(const ByteString& bytes, std::size_t room);

// Fills text (code page 437 bytes with emphasis codes; no line ends) into
// lines of at most width columns, the first behind firstPrefix and the rest
// behind nextPrefix. A word wider than the room gets a line of its own, and
// is cut only where it would pass hardWidth (0: the width). Blanks at a
// break are dropped.
std::vector<ByteString> FillText(const ByteString& text, std::size_t width, const ByteString& first_prefix,
                                 const ByteString& next_prefix, std::size_t hard_width = 0);

}  // namespace docimage

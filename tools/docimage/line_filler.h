// Filling text into lines of a width: breaks at blanks, emphasis carried
// over line ends so that each line opens and closes its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/docimage/text_cells.h"

namespace docimage {

// The plain-text width of bytes as a line shows them: a Tab takes 8 columns,
// emphasis codes none (in UTF-8, a cluster its cells).
std::size_t ShownWidth(const ByteString& bytes, Charset charset = Charset::kCp437);

// How many of the leading bytes show in at most room columns (emphasis codes
// right behind the last of them included), found in one pass; never a cut
// inside a cluster.
std::size_t BytesWithin(const ByteString& bytes, std::size_t room, Charset charset = Charset::kCp437);

// Fills text (code page 437 bytes with emphasis codes; no line ends) into
// lines of at most width columns, the first behind firstPrefix and the rest
// behind nextPrefix. A word wider than the room gets a line of its own, and
// is cut only where it would pass hardWidth (0: the width), between
// clusters. Blanks at a break are dropped.
std::vector<ByteString> FillText(const ByteString& text, std::size_t width, const ByteString& first_prefix,
                                 const ByteString& next_prefix, std::size_t hard_width = 0,
                                 Charset charset = Charset::kCp437);

}  // namespace docimage

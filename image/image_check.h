// Checking an image before the viewer trusts it: every invariant the decoder
// and the screen rely on to stay inside the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "image/image.h"

namespace image {

// Empty when the image is sound; otherwise one line naming the first fault.
std::string CheckImage(const DocumentImage& image);

struct ImageFault {
  std::string message;     // as CheckImage gives it; empty when sound
  std::size_t line = 0;    // the document line at fault; 0 when the fault is elsewhere
};
ImageFault FindImageFault(const DocumentImage& image);

// The same rules for one encoded line given with its CR, as a long image
// holds it: empty when sound, otherwise its fault (a CR inside the line, a
// plain text over 255 characters, runs of a cell line that pass its CR).
std::string CheckLine(std::span<const std::uint8_t> line, bool compressed);

}  // namespace image

// Checking an image before the viewer trusts it: every invariant the decoder
// and the screen rely on to stay inside the image.
#pragma once

#include <cstddef>
#include <string>

#include "image/image.h"

namespace docimage {

// Empty when the image is sound; otherwise one line naming the first fault.
std::string CheckImage(const DocumentImage& image);

struct ImageFault {
  std::string message;     // as CheckImage gives it; empty when sound
  std::size_t line = 0;    // the document line at fault; 0 when the fault is elsewhere
};
ImageFault FindImageFault(const DocumentImage& image);

}  // namespace docimage

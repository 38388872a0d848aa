// Checking an image before the viewer trusts it: every invariant the decoder
// and the screen rely on to stay inside the image.
#pragma once

#include <string>

#include "viewer/core/image.h"

namespace docimage {

// Empty when the image is sound; otherwise one line naming the first fault.
std::string CheckImage(const DocumentImage& image);

}  // namespace docimage

// Writing an image back as a document source that compiles to the same
// image byte for byte.
#pragma once

#include <string>

#include "image/image.h"

namespace docimage {

// The image must be sound (CheckImage). The result names no file.
std::string DumpImage(const DocumentImage& image);

}  // namespace docimage

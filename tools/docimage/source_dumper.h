// Writing an image back as a document source that compiles to the same
// image byte for byte.
#pragma once

#include <string>

#include "image/image.h"
#include "image/long_image.h"

namespace docimage {

// The image must be sound (CheckImage). The result names no file.
std::string DumpImage(const image::DocumentImage& image);
// A long image (fully checked) as a source that builds it again.
// Its links and anchors are written in its lines (\l[...]...\L, \a[...]).
std::string DumpLongImage(const image::longimage::LongImage& image);
// A target as the dump and the link lists write it: a URL or path as it
// is, a place here as "line N cell C".
std::string LinkTargetText(const image::longimage::Target& target);

}  // namespace docimage

// Compiling a document source (docs/document-source.md) into an image.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "image/image.h"

namespace docimage {

struct CompileResult {
  std::unique_ptr<DocumentImage> image;  // null on error
  std::string error;                     // "FILE:LINE: what is wrong"
};

// The information lines a document gets when its source names none.
extern const std::array<std::string_view, 9> kDefaultInfoLines;

CompileResult CompileSource(std::string_view source, const std::string& fileName);

}  // namespace docimage

// Finding the document bound to an executable: a classic image (read and
// checked whole) or a long image (mapped where it lies, its header and
// tables checked).
#pragma once

#include <optional>
#include <string>

#include "image/document.h"

namespace viewer {

struct LoadedDocument {
  std::optional<image::Document> document;  // empty on failure
  std::string error;                           // one line when empty
};

LoadedDocument LoadBoundDocument(const std::string& executable);

}  // namespace viewer

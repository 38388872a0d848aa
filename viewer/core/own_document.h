// Finding the document bound to an executable: a classic image (read and
// checked whole) or a long image (mapped where it lies, its header and
// tables checked).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "image/document.h"

namespace viewer {

struct LoadedDocument {
  std::optional<image::Document> document;  // empty on failure
  std::string error;                           // one line when empty
};

LoadedDocument LoadBoundDocument(const std::string& executable);
// True when the executable carries no image at all (a bare docview), as
// opposed to one it cannot read.
bool CarriesNoImage(const std::string& executable);

// A document from bytes the keeper owns: a raw image of either kind or an
// executable carrying one. Nothing else is a document.
LoadedDocument DocumentFromBytes(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> keeper);
// A document image file (a raw image or a reader), mapped.
LoadedDocument LoadImageFile(const std::string& path);
// True when bytes hold a document image of either kind, raw or bound.
bool LooksLikeImage(std::span<const std::uint8_t> bytes);

// The width table's clusters and code page 437's characters, which a UTF-8
// image's lines are laid out and checked by (set on every long image read).
const image::TextTables& ViewerTextTables();

}  // namespace viewer

#include "viewer/core/digest.h"

#include "platform/sha256.h"

namespace viewer {

std::string ImageDigest(const image::DocumentImage& image) {
  return platform::HexDigest(platform::Sha256({image::ImageBytes(image), image::kImageSize}));
}

std::string DocumentDigest(const image::Document& document) {
  if (const image::DocumentImage* classic = document.Classic()) return ImageDigest(*classic);
  return platform::HexDigest(document.Long()->StoredDigest());
}

LazyDigest::LazyDigest(const image::Document& document) : cell_(std::make_shared<Cell>()) {
  if (document.IsLong()) cell_->digest = DocumentDigest(document);
  else cell_->image = document.ImageBytes();
}

LazyDigest::LazyDigest(std::string digest) : cell_(std::make_shared<Cell>(Cell{{}, std::move(digest)})) {}

const std::string& LazyDigest::Hex() const {
  static const std::string none;
  if (!cell_) return none;
  // The result stays in the cell, so later calls return it without hashing.
  if (cell_->digest.empty() && !cell_->image.empty()) cell_->digest = platform::HexDigest(platform::Sha256(cell_->image));
  return cell_->digest;
}

std::string ShortDigest(std::string_view digest) { return std::string(digest.substr(0, kShortDigestDigits)); }

// Upper-case digits are refused, and the length must match exactly.
bool IsDigestText(std::string_view text, bool short_form) {
  if (text.size() != (short_form ? kShortDigestDigits : kDigestHexDigits)) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace viewer

#include "viewer/core/digest.h"

#include "platform/sha256.h"

namespace viewer {

std::string ImageDigest(const docimage::DocumentImage& image) {
  return platform::HexDigest(platform::Sha256({docimage::ImageBytes(image), docimage::kImageSize}));
}

std::string DocumentDigest(const docimage::Document& document) {
  if (const docimage::DocumentImage* classic = document.Classic()) return ImageDigest(*classic);
  return platform::HexDigest(document.Long()->StoredDigest());
}

std::string ShortDigest(std::string_view digest) { return std::string(digest.substr(0, kShortDigestDigits)); }

bool IsDigestText(std::string_view text, bool short_form) {
  if (text.size() != (short_form ? kShortDigestDigits : kDigestHexDigits)) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace viewer

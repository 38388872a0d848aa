// The identity of a document: the SHA-256 of its image, byte for byte as
// the executable carries it. Renaming or copying the executable keeps it; a
// rebuilt document gets another.
#pragma once

#include <string>
#include <string_view>

#include "image/document.h"
#include "image/image.h"

namespace viewer {

inline constexpr std::size_t kDigestHexDigits = 64;
// The digest as the information box and citations show it.
inline constexpr std::size_t kShortDigestDigits = 12;

// The digest in lower-case hexadecimal, 64 digits.
std::string ImageDigest(const docimage::DocumentImage& image);
// A document's digest: a classic image's as above; a long image carries
// its own (over the image with that field zeroed), read, not recomputed.
std::string DocumentDigest(const docimage::Document& document);
std::string ShortDigest(std::string_view digest);
// 64 lower-case hexadecimal digits (or, with short_form, 12)?
bool IsDigestText(std::string_view text, bool short_form = false);

}  // namespace viewer

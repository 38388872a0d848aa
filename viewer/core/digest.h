// The identity of a document: the SHA-256 of its image, byte for byte as
// the executable carries it. Renaming or copying the executable keeps it; a
// rebuilt document gets another.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "image/document.h"
#include "image/image.h"

namespace viewer {

inline constexpr std::size_t kDigestHexDigits = 64;
// The digest as the information box and citations show it.
inline constexpr std::size_t kShortDigestDigits = 12;

// The digest in lower-case hexadecimal, 64 digits.
std::string ImageDigest(const image::DocumentImage& image);
// A document's digest: a classic image's as above; a long image carries
// its own (over the image with that field zeroed), read, not recomputed.
std::string DocumentDigest(const image::Document& document);
std::string ShortDigest(std::string_view digest);

// A document's digest, worked out the first time it is asked for (a classic
// image's takes a SHA-256 over the whole image, which a start without
// reading state never needs). Copies share the answer. It keeps a view of
// the image's bytes, which stay in place when the document is moved.
class LazyDigest {
 public:
  LazyDigest() = default;
  explicit LazyDigest(const image::Document& document);
  // A digest already known.
  explicit LazyDigest(std::string digest);
  // 64 lower-case hexadecimal digits; empty for a default-made one.
  const std::string& Hex() const;

 private:
  struct Cell {
    std::span<const std::uint8_t> image;  // still to be digested when digest is empty
    std::string digest;
  };
  std::shared_ptr<Cell> cell_;
};
// 64 lower-case hexadecimal digits (or, with short_form, 12)?
bool IsDigestText(std::string_view text, bool short_form = false);

}  // namespace viewer

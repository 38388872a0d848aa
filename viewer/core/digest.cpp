#include "viewer/core/digest.h"

#include <sodium.h>

namespace viewer {

std::string ImageDigest(const docimage::DocumentImage& image) {
  unsigned char hash[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(hash, docimage::ImageBytes(image), docimage::kImageSize);
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return hex;
}

std::string DocumentDigest(const docimage::Document& document) {
  if (const docimage::DocumentImage* classic = document.Classic()) return ImageDigest(*classic);
  const docimage::longimage::Digest stored = document.Long()->StoredDigest();
  char hex[sizeof stored * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, stored.data(), stored.size());
  return hex;
}

docimage::longimage::Digest Sha256(std::span<const std::uint8_t> bytes) {
  docimage::longimage::Digest digest{};
  static_assert(sizeof digest == crypto_hash_sha256_BYTES);
  crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
  return digest;
}

std::string ShortDigest(std::string_view digest) { return std::string(digest.substr(0, kShortDigestDigits)); }

bool IsDigestText(std::string_view text, bool short_form) {
  if (text.size() != (short_form ? kShortDigestDigits : kDigestHexDigits)) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace viewer

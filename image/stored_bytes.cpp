#include "image/stored_bytes.h"

#include <string.h>

#include "image/phrase_table.h"

namespace image {
namespace {

// More bytes than this are not worth a pass over the run each.
constexpr std::size_t kMostBytesLookedFor = 4;

}  // namespace

std::vector<std::uint8_t> StoredBytesShowing(bool compressed, const std::function<bool(std::uint8_t)>& shown) {
  std::vector<std::uint8_t> bytes;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    bool stored = shown(byte);
    // One accepted character is enough to add a phrase code: with only 'v' accepted, 81h (" have
    // ") joins 76h in a compressed image.
    if (!stored && compressed && IsPhraseCode(byte)) {
      for (char c : PhraseFor(byte).Text()) stored = stored || shown(static_cast<std::uint8_t>(c));
    }
    if (stored) bytes.push_back(byte);
  }
  return bytes;
}

bool RunMayHold(const Document& document, LineNumber first, LineNumber last, std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > kMostBytesLookedFor) return true;
  const std::span<const std::uint8_t> run = document.LineRun(first, last);
  // An empty run proves nothing about the lines, so the answer stays true.
  if (run.empty()) return true;
  for (std::uint8_t b : bytes)
    if (memchr(run.data(), b, run.size()) != nullptr) return true;
  return false;
}

}  // namespace image

// Telling, without decoding them, that lines of a long image cannot hold a
// character: every character a line shows but a blank is stored as itself
// or, in an ordinary line of a compressed image, inside a phrase. Standard
// library only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "image/document.h"

namespace image {

// The bytes a line stores where it shows a character that `shown` accepts
// (not a blank): those characters and, when compressed, the phrase codes of
// the phrases holding one.
std::vector<std::uint8_t> StoredBytesShowing(bool compressed, const std::function<bool(std::uint8_t)>& shown);

// False only when lines first..last of a long image lie stored in one run
// without any of the bytes; true for a classic image, or with more than a
// few bytes to look for.
bool RunMayHold(const Document& document, LineNumber first, LineNumber last, std::span<const std::uint8_t> bytes);

}  // namespace image

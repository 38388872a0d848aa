#include "image/utf8_text.h"

#include <algorithm>

#include "image/line_decoder.h"

namespace image {
namespace {

bool IsContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::size_t Utf8CharacterSize(std::span<const std::uint8_t> bytes, std::size_t at) {
  const std::uint8_t lead = bytes[at];
  if (lead < 0x7F) return 1;
  if (lead < 0xC2 || lead > 0xF4) return 0;
  // The range the second byte must lie in, for each lead byte: it rules out
  // overlong forms, C1 controls (U+0080..U+009F, after C2h), surrogates
  // (after EDh) and code points over U+10FFFF (after F4h).
  const std::size_t size = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  const std::uint8_t low = lead == 0xC2 || lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const std::uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (bytes.size() - at < size || bytes[at + 1] < low || bytes[at + 1] > high) return 0;
  for (std::size_t i = 2; i < size; ++i)
    if (!IsContinuation(bytes[at + i])) return 0;
  return size;
}

std::size_t FirstBadUtf8(std::span<const std::uint8_t> bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    if (bytes[at] < 0x7F) {
      ++at;
      continue;
    }
    const std::size_t size = Utf8CharacterSize(bytes, at);
    if (size == 0) return at;
    at += size;
  }
  return bytes.size();
}

char32_t Utf8CharacterAt(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
  static constexpr std::uint8_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = bytes[at] & kLeadBits[size];
  for (std::size_t i = 1; i < size; ++i) c = (c << 6) | (bytes[at + i] & 0x3F);
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string_view CutUtf8(std::string_view text, std::size_t room) {
  if (text.size() <= room) return text;
  // The first byte past the room continues a character: the cut goes
  // before that character's lead byte when it is a sound one.
  std::size_t lead = room;
  while (lead > 0 && IsContinuation(static_cast<std::uint8_t>(text[lead]))) --lead;
  if (lead == room) return text.substr(0, room);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const std::size_t size = Utf8CharacterSize(bytes, lead);
  return text.substr(0, size != 0 && lead + size > room ? lead : room);
}

ClusterCells ClusterAt(const TextTables& tables, std::string_view text) {
  if (tables.cluster) return tables.cluster(text);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const std::size_t size = Utf8CharacterSize(bytes, 0);
  return {size == 0 ? 1 : size, 1};
}

std::size_t TextCells(const TextTables& tables, std::string_view text) {
  std::size_t cells = 0;
  while (!text.empty()) {
    const ClusterCells c = ClusterAt(tables, text);
    cells += static_cast<std::size_t>(c.width);
    text.remove_prefix(std::min(c.size, text.size()));
  }
  return cells;
}

ClusterCells Utf8LinePiece(std::span<const std::uint8_t> line, std::size_t at, const TextTables& tables) {
  const std::uint8_t b = line[at];
  if (b < 0x20 || b == kSoftPageBreak) return {1, b == kTab ? 8 : IsEmphasisCode(b) || b == kSoftPageBreak ? 0 : 1};
  if (b < 0x7F && (at + 1 == line.size() || line[at + 1] < 0x80)) return {1, 1};
  // The cluster is looked for in a window, widened only while the cluster
  // fills it: the cost stays with the cluster's size, not the rest of the
  // line. A code after it is no joining character: the cluster ends there.
  for (std::size_t window = 16;; window *= 2) {
    const std::size_t size = std::min(line.size() - at, window);
    const ClusterCells c = ClusterAt(tables, {reinterpret_cast<const char*>(line.data() + at), size});
    if (size == line.size() - at || c.size + 4 < size) {
      std::size_t end = at + std::clamp<std::size_t>(c.size, 1, size);
      // A table that took codes into the cluster is cut before them.
      for (std::size_t i = at + 1; i < end; ++i)
        if (line[i] < 0x20 || line[i] == kSoftPageBreak) end = i;
      return {end - at, c.width};
    }
  }
}

std::size_t Utf8LineCells(std::span<const std::uint8_t> line, const TextTables& tables) {
  std::size_t cells = 0;
  for (std::size_t at = 0; at < line.size();) {
    const ClusterCells piece = Utf8LinePiece(line, at, tables);
    cells += static_cast<std::size_t>(piece.width);
    at += piece.size;
  }
  return cells;
}

}  // namespace image

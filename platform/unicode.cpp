#include "platform/unicode.h"

#include <utf8proc.h>

#include <cstdlib>

namespace platform::unicode {

namespace {

constexpr char32_t kNoBreakSpace = 0x00A0;

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029; }

auto Bytes(std::string_view text) { return reinterpret_cast<const utf8proc_uint8_t*>(text.data()); }

}  // namespace

Decoded Decode(std::string_view text) {
  auto first = static_cast<unsigned char>(text[0]);
  if (first < 0x80) return {first, 1, true};
  utf8proc_int32_t c = 0;
  utf8proc_ssize_t n = utf8proc_iterate(Bytes(text), static_cast<utf8proc_ssize_t>(text.size()), &c);
  if (n <= 0) return {};
  return {static_cast<char32_t>(c), static_cast<int>(n), true};
}

std::size_t FirstInvalid(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    Decoded d = Decode(text.substr(i));
    if (!d.valid) return i;
    i += static_cast<std::size_t>(d.size);
  }
  return i;
}

bool IsValid(std::string_view text) { return FirstInvalid(text) == text.size(); }

void AppendUtf8(std::string& out, char32_t character) {
  utf8proc_uint8_t bytes[4];
  utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(character), bytes);
  out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
}

Placement Place(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return Placement::kNarrow;
  if (IsControl(c)) return Placement::kNarrow;  // drawn as its picture
  if (c == 0x200C || c == 0x200D) return Placement::kJoins;
  auto cp = static_cast<utf8proc_int32_t>(c);
  int width = utf8proc_charwidth(cp);
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME: return Placement::kJoins;
    case UTF8PROC_CATEGORY_MC: return Placement::kNarrow;  // terminals give a spacing mark its own cell
    case UTF8PROC_CATEGORY_CF: return width == 0 ? Placement::kHidden : Placement::kNarrow;
    default: break;
  }
  if (width == 2) return Placement::kWide;
  return width == 0 ? Placement::kJoins : Placement::kNarrow;
}

int Width(char32_t character) {
  switch (Place(character)) {
    case Placement::kWide: return 2;
    case Placement::kNarrow: return 1;
    default: return 0;
  }
}

char32_t Visible(char32_t c) {
  if (c < 0x20) return 0x2400 + c;
  if (c == 0x7F) return 0x2421;
  if (c >= 0x80 && c < 0xA0) return kReplacement;
  if (c == 0x2028 || c == 0x2029) return 0x2424;
  return c;
}

Cluster NextCluster(std::string_view text, std::string* shown) {
  Cluster cluster;
  int characters = 0;
  auto show = [&](char32_t c) {
    if (shown != nullptr && characters < kMaxClusterCharacters) AppendUtf8(*shown, Visible(c));
    ++characters;
  };
  while (cluster.size < text.size()) {
    Decoded d = Decode(text.substr(cluster.size));
    Placement place = d.valid ? Place(d.character) : Placement::kNarrow;
    if (place == Placement::kHidden) {
      cluster.size += static_cast<std::size_t>(d.size);
      continue;
    }
    bool joins = place == Placement::kJoins;
    if (cluster.width > 0 && !joins) break;  // the next cluster's base
    if (cluster.width == 0) {
      if (joins) show(kNoBreakSpace);  // a joining character with nothing to join
      cluster.width = place == Placement::kWide ? 2 : 1;
    }
    show(d.character);
    cluster.valid = cluster.valid && d.valid;
    cluster.size += static_cast<std::size_t>(d.size);
    if (!d.valid) break;  // a bad byte stands alone
  }
  return cluster;
}

int TextWidth(std::string_view text) {
  int width = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F && (i + 1 == text.size() || static_cast<unsigned char>(text[i + 1]) < 0x80)) {
      ++width;  // plain ASCII not followed by a joining character
      ++i;
      continue;
    }
    Cluster c = NextCluster(text.substr(i));
    width += c.width;
    i += c.size;
  }
  return width;
}

std::string_view CutToCells(std::string_view text, int cells, int* width) {
  int used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    Cluster c = NextCluster(text.substr(i));
    if (used + c.width > cells) break;
    used += c.width;
    i += c.size;
  }
  if (width != nullptr) *width = used;
  return text.substr(0, i);
}

std::string Composed(std::string_view text) {
  utf8proc_uint8_t* out = nullptr;
  const utf8proc_ssize_t n = utf8proc_map(Bytes(text), static_cast<utf8proc_ssize_t>(text.size()), &out,
                                          static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  std::string composed =
      n < 0 ? std::string(text) : std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
  std::free(out);
  return composed;
}

std::size_t NextGrapheme(std::string_view text) {
  if (text.empty()) return 0;
  Decoded first = Decode(text);
  if (!first.valid) return 1;
  utf8proc_int32_t state = 0;
  auto before = static_cast<utf8proc_int32_t>(first.character);
  std::size_t i = static_cast<std::size_t>(first.size);
  while (i < text.size()) {
    Decoded d = Decode(text.substr(i));
    if (!d.valid) break;
    auto next = static_cast<utf8proc_int32_t>(d.character);
    if (utf8proc_grapheme_break_stateful(before, next, &state)) break;
    before = next;
    i += static_cast<std::size_t>(d.size);
  }
  return i;
}

std::size_t PreviousGrapheme(std::string_view text, std::size_t end) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < end;) {
    start = i;
    i += NextGrapheme(text.substr(i, end - i));
  }
  return start;
}

}  // namespace platform::unicode

// The document image: a fixed-layout header and a 64,512-byte text area,
// byte for byte as docview carries it. Standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace image {

// A 16-bit little-endian number stored as two bytes (no alignment).
struct LeWord {
  std::uint8_t bytes[2];
  std::uint16_t Value() const { return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)); }
  void Set(std::uint16_t v) {
    bytes[0] = static_cast<std::uint8_t>(v & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(v >> 8);
  }
};

// A length-prefixed string with room for N characters.
template <std::size_t N>
struct ShortString {
  std::uint8_t length;
  std::uint8_t chars[N];
  static constexpr std::size_t kRoom = N;
  // The characters the length byte covers (never more than the room).
  std::string_view View() const {
    std::size_t n = length <= N ? length : N;
    return {reinterpret_cast<const char*>(chars), n};
  }
};

inline constexpr std::size_t kMaxLines = 16800;
inline constexpr std::size_t kMaxSections = 56;
inline constexpr std::size_t kSectionStartRoom = 140;
inline constexpr std::size_t kMaxBannerLines = 3;
inline constexpr std::size_t kMaxInfoLines = 10;
inline constexpr std::size_t kTextAreaSize = 64512;
inline constexpr std::size_t kMaxLineText = 255;
inline constexpr std::uint8_t kLineEnd = 0x0D;
inline constexpr std::uint8_t kSpareFiller = 0x49;

struct ImageHeader {
  std::uint8_t FirstByte;          // 1 in the standard images; not read by the viewer
  std::uint8_t Margin;
  std::uint8_t ColourScheme;
  ShortString<30> Title;
  std::uint8_t BannerCount;
  ShortString<40> BannerLines[kMaxBannerLines];
  std::uint8_t MenuStyle;
  std::uint8_t SectionCount;
  ShortString<40> SectionTitles[kMaxSections];
  LeWord SpareWords[7];            // LineCount and six zeros in the standard images
  LeWord LineCount;
  LeWord LineStarts[kMaxLines];    // LineStarts[i - 1] is the offset of line i
  std::uint8_t SectionStartCount;
  LeWord SectionStarts[kSectionStartRoom];  // SectionStarts[i - 1]: first line of section i
  std::uint8_t Compressed;
  std::uint8_t InfoCount;
  ShortString<58> InfoLines[kMaxInfoLines];
  std::uint8_t OutputPermission;
};

struct TextArea {
  std::uint8_t bytes[kTextAreaSize];
};

struct DocumentImage {
  ImageHeader header;
  TextArea text;
};

inline constexpr std::size_t kHeaderSize = 36946;
inline constexpr std::size_t kImageSize = kHeaderSize + kTextAreaSize;  // 101,458

static_assert(sizeof(ImageHeader) == kHeaderSize);
static_assert(sizeof(TextArea) == kTextAreaSize);
static_assert(sizeof(DocumentImage) == kImageSize);
static_assert(offsetof(ImageHeader, FirstByte) == 0);
static_assert(offsetof(ImageHeader, Margin) == 1);
static_assert(offsetof(ImageHeader, ColourScheme) == 2);
static_assert(offsetof(ImageHeader, Title) == 3);
static_assert(offsetof(ImageHeader, BannerCount) == 34);
static_assert(offsetof(ImageHeader, BannerLines) == 35);
static_assert(offsetof(ImageHeader, MenuStyle) == 158);
static_assert(offsetof(ImageHeader, SectionCount) == 159);
static_assert(offsetof(ImageHeader, SectionTitles) == 160);
static_assert(offsetof(ImageHeader, SpareWords) == 2456);
static_assert(offsetof(ImageHeader, LineCount) == 2470);
static_assert(offsetof(ImageHeader, LineStarts) == 2472);
static_assert(offsetof(ImageHeader, SectionStartCount) == 36072);
static_assert(offsetof(ImageHeader, SectionStarts) == 36073);
static_assert(offsetof(ImageHeader, Compressed) == 36353);
static_assert(offsetof(ImageHeader, InfoCount) == 36354);
static_assert(offsetof(ImageHeader, InfoLines) == 36355);
static_assert(offsetof(ImageHeader, OutputPermission) == 36945);
static_assert(offsetof(DocumentImage, text) == kHeaderSize);

// Line i (1..LineCount) starts at this offset of the text area.
inline std::uint16_t LineStart(const DocumentImage& image, std::uint16_t line) {
  return image.header.LineStarts[line - 1].Value();
}

// The byte at an offset of the text area; past the area it reads as CR, so a
// reader that stops at CR can never run outside the image.
inline std::uint8_t TextByte(const DocumentImage& image, std::size_t offset) {
  return offset < kTextAreaSize ? image.text.bytes[offset] : kLineEnd;
}

// The whole text area as bytes.
inline std::span<const std::uint8_t> TextAreaBytes(const DocumentImage& image) {
  return {image.text.bytes, kTextAreaSize};
}

// Writes a string field: length byte and characters (cut to the room).
template <std::size_t N>
void SetShortString(ShortString<N>& field, std::string_view text) {
  std::size_t n = text.size() < N ? text.size() : N;
  field.length = static_cast<std::uint8_t>(n);
  for (std::size_t i = 0; i < n; ++i) field.chars[i] = static_cast<std::uint8_t>(text[i]);
}

// Raw bytes of an image (for storing and comparing).
inline const std::uint8_t* ImageBytes(const DocumentImage& image) {
  return reinterpret_cast<const std::uint8_t*>(&image);
}
inline std::uint8_t* ImageBytes(DocumentImage& image) { return reinterpret_cast<std::uint8_t*>(&image); }

}  // namespace image

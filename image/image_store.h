// Storing a document image: as a raw file of 101,458 bytes, or appended to
// an executable with a trailer (magic, size, CRC-32) so that the program can
// find and verify its own image through /proc/self/exe.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/long_image.h"

namespace image {

inline constexpr char kTrailerMagic[8] = {'D', 'O', 'C', 'V', 'I', 'M', 'G', '1'};
inline constexpr std::size_t kTrailerSize = 16;  // magic, image size (LE32), CRC-32 (LE32)

struct LoadedImage {
  std::unique_ptr<DocumentImage> image;  // null on failure
  std::string error;                     // one line when image is null
};

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);

// The image bound to an executable (its trailer and checksum verified).
LoadedImage LoadImageFromExecutable(const std::string& path);
// A raw image file, or an executable carrying one.
LoadedImage LoadImageFromFile(const std::string& path);
// The same from bytes already read or mapped; a buffer without a trailer
// must be exactly one raw image. The checksum is verified by checksum when
// one is given (a reader passes one at memory speed).
LoadedImage ImageFromBytes(std::span<const std::uint8_t> bytes, bool allow_raw,
                           longimage::ChecksumFunction checksum = nullptr);
// The image an executable's bytes end with, its trailer and checksum
// verified, where it lies in them (no copy): it lives as long as they do.
struct BoundImage {
  const DocumentImage* image = nullptr;  // null on failure
  std::string error;                     // one line when image is null
};
BoundImage FindBoundImage(std::span<const std::uint8_t> bytes, longimage::ChecksumFunction checksum = nullptr);

// Every docview program carries these bytes (its main program defines
// them), so that images are bound to real viewers only.
#define DOCVIEW_VIEWER_MARK "\x7F" "docview: a document viewer that carries its image"
// True when program (with or without an image) is a docview.
bool IsViewerProgram(const std::vector<std::uint8_t>& program);

// True when the bytes end with an image trailer.
bool HasImageTrailer(std::span<const std::uint8_t> bytes);
// The bytes of an executable without an image it may already carry.
std::vector<std::uint8_t> StripImage(std::vector<std::uint8_t> executable);
// The executable followed by the image and its trailer.
std::vector<std::uint8_t> AppendImage(std::vector<std::uint8_t> executable, const DocumentImage& image);

}  // namespace image

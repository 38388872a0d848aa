/*
 * Carries a document image at the tail of an executable and gets it back out. A bound file ends
 * with the image bytes and a trailer: the magic, the image size at offset 8 and the image's CRC-32
 * at offset 12, both little-endian. AppendImage writes that layout, StripImage takes it off, and
 * ImageFromBytes, which both loaders end in, checks it before copying the image out. AppendImage
 * does not strip, so StripImage has to run first where an earlier image may be present.
 */
#include "viewer/core/image_store.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace docimage {
namespace {

// Built byte by byte, so neither the host's byte order nor the alignment of p matters.
std::uint32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

LoadedImage Failure(std::string message) { return LoadedImage{nullptr, std::move(message)}; }

// Copies kImageSize bytes without a check; the caller must have made sure that many are there.
LoadedImage Success(const std::uint8_t* bytes) {
  auto image = std::make_unique<DocumentImage>();
  std::memcpy(ImageBytes(*image), bytes, kImageSize);
  return LoadedImage{std::move(image), {}};
}

}  // namespace

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      // The reflected form of the polynomial, so bits leave at the low end.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

bool HasImageTrailer(const std::vector<std::uint8_t>& bytes) {
  // The length is tested first, or the pointer would fall before the buffer. Only the magic is
  // compared; size and checksum are left to ImageFromBytes.
  return bytes.size() >= kTrailerSize &&
         std::memcmp(bytes.data() + bytes.size() - kTrailerSize, kTrailerMagic, sizeof kTrailerMagic) == 0;
}

LoadedImage ImageFromBytes(const std::vector<std::uint8_t>& bytes, bool allowRaw) {
  if (!HasImageTrailer(bytes)) {
    // A bare image has no checksum to test, so its exact length is the only check made here.
    if (allowRaw && bytes.size() == kImageSize) return Success(bytes.data());
    return Failure("no document image");
  }
  const std::uint8_t* trailer = bytes.data() + bytes.size() - kTrailerSize;
  std::uint32_t size = ReadLe32(trailer + 8);
  std::uint32_t crc = ReadLe32(trailer + 12);
  // This must come before the pointer steps back by kImageSize, which would otherwise leave the
  // buffer.
  if (size != kImageSize || bytes.size() < kTrailerSize + kImageSize)
    return Failure("damaged image: its size is wrong");
  const std::uint8_t* image = trailer - kImageSize;
  if (Crc32(image, kImageSize) != crc) return Failure("damaged image: its checksum does not match");
  return Success(image);
}

std::vector<std::uint8_t> StripImage(const std::vector<std::uint8_t>& executable) {
  std::vector<std::uint8_t> bytes = executable;
  // An earlier image is replaced, never stacked: take off every one found.
  while (HasImageTrailer(bytes)) {
    std::uint32_t size = ReadLe32(bytes.data() + bytes.size() - kTrailerSize + 8);
    // A trailer with another size stays where it is, since the start of its image is unknown. The
    // checksum is not consulted, so a damaged image of the right size is removed too.
    if (size != kImageSize || bytes.size() < kTrailerSize + size) break;
    bytes.resize(bytes.size() - kTrailerSize - size);
  }
  return bytes;
}

std::vector<std::uint8_t> AppendImage(std::vector<std::uint8_t> executable, const DocumentImage& image) {
  const std::uint8_t* raw = ImageBytes(image);
  executable.insert(executable.end(), raw, raw + kImageSize);
  executable.insert(executable.end(), kTrailerMagic, kTrailerMagic + sizeof kTrailerMagic);
  AppendLe32(executable, static_cast<std::uint32_t>(kImageSize));
  AppendLe32(executable, Crc32(raw, kImageSize));
  return executable;
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, unsigned mode,
                         std::string& error) {
  namespace fs = std::filesystem;
  std::random_device random;
  fs::path target(path);
  // The temporary file lies beside the target, which keeps the rename within one directory.
  fs::path temp = target;
  temp += ".tmp" + std::to_string(random() % 1000000u);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, because buffered bytes may fail to reach the disk only now.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      error = "cannot write " + path;
      return false;
    }
  }
  std::error_code ec;
  // The mode is set before the rename, so the target never appears under its name with other
  // permissions. On failure the old target stays as it was.
  fs::permissions(temp, static_cast<fs::perms>(mode), fs::perm_options::replace, ec);
  if (!ec) fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    error = "cannot write " + path + ": " + ec.message();
    return false;
  }
  return true;
}

LoadedImage LoadImageFromExecutable(const std::string& path) {
  // Only the tail is needed: the image and its trailer end the file.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return Failure("no document image: cannot open " + path);
  std::streamoff size = in.tellg();
  std::streamoff tail = static_cast<std::streamoff>(kImageSize + kTrailerSize);
  // A file shorter than image and trailer together is read whole, and ImageFromBytes then turns it
  // down.
  std::streamoff from = size > tail ? size - tail : 0;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size - from));
  in.seekg(from);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) return Failure("no document image: cannot read " + path);
  return ImageFromBytes(bytes, false);
}

LoadedImage LoadImageFromFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!ReadWholeFile(path, bytes, error)) return Failure(error);
  return ImageFromBytes(bytes, true);
}

}  // namespace docimage

#include "image/image_store.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>

#include "image/long_image.h"

namespace image {
namespace {

std::uint32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

LoadedImage Failure(std::string message) { return LoadedImage{nullptr, std::move(message)}; }

constexpr const char* kChecksumMismatch = "damaged image: its checksum does not match";

LoadedImage Success(const std::uint8_t* bytes) {
  auto image = std::make_unique_for_overwrite<DocumentImage>();
  std::memcpy(ImageBytes(*image), bytes, kImageSize);
  return LoadedImage{std::move(image), {}};
}

// The checksum a trailer holds; an error when the trailer cannot end a file
// of fileSize bytes that carries an image.
std::string ReadTrailer(const std::uint8_t* trailer, std::size_t file_size, std::uint32_t& crc) {
  crc = ReadLe32(trailer + 12);
  if (ReadLe32(trailer + 8) != kImageSize || file_size < kTrailerSize + kImageSize)
    return "damaged image: its size is wrong";
  return {};
}

// With checksum when one is given, else with Crc32.
bool ChecksumMatches(const std::uint8_t* bytes, std::uint32_t crc, longimage::ChecksumFunction checksum) {
  return (checksum ? checksum({bytes, kImageSize}) : Crc32(bytes, kImageSize)) == crc;
}

LoadedImage Verified(std::unique_ptr<DocumentImage> image, std::uint32_t crc) {
  if (!ChecksumMatches(ImageBytes(*image), crc, nullptr)) return Failure(kChecksumMismatch);
  return LoadedImage{std::move(image), {}};
}

bool IsTrailer(const std::uint8_t* tail) { return std::memcmp(tail, kTrailerMagic, sizeof kTrailerMagic) == 0; }

// Reads size bytes from offset; false when fewer are there.
bool ReadAt(std::FILE* in, long offset, std::uint8_t* out, std::size_t size) {
  return std::fseek(in, offset, SEEK_SET) == 0 && std::fread(out, 1, size, in) == size;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The image a file carries, reading only its trailer and then the image (or
// a whole raw image when allowRaw). cannotOpen starts the message for a file
// that cannot be opened or read.
LoadedImage LoadFromFile(const std::string& path, bool allow_raw, const std::string& cannot_open) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return Failure(cannot_open + "cannot open " + path);
  std::FILE* in = file.get();
  const long end = std::fseek(in, 0, SEEK_END) == 0 ? std::ftell(in) : -1;
  if (end < 0) return Failure(cannot_open + "cannot read " + path);
  const auto size = static_cast<std::size_t>(end);
  auto image = std::make_unique_for_overwrite<DocumentImage>();
  std::uint8_t trailer[kTrailerSize];
  if (size >= kTrailerSize) {
    if (!ReadAt(in, end - static_cast<long>(kTrailerSize), trailer, kTrailerSize))
      return Failure(cannot_open + "cannot read " + path);
    if (IsTrailer(trailer)) {
      std::uint32_t crc = 0;
      std::string error = ReadTrailer(trailer, size, crc);
      if (!error.empty()) return Failure(error);
      if (!ReadAt(in, end - static_cast<long>(kTrailerSize + kImageSize), ImageBytes(*image), kImageSize))
        return Failure(cannot_open + "cannot read " + path);
      return Verified(std::move(image), crc);
    }
  }
  if (!allow_raw || size != kImageSize) return Failure("no document image");
  if (!ReadAt(in, 0, ImageBytes(*image), kImageSize)) return Failure(cannot_open + "cannot read " + path);
  return LoadedImage{std::move(image), {}};
}

// The viewer mark as this program keeps it: changed, so that a program that
// looks for the mark does not carry it itself.
constexpr std::uint8_t kMarkKey = 0xA5;
constexpr auto kHiddenViewerMark = [] {
  constexpr char mark[] = DOCVIEW_VIEWER_MARK;
  std::array<std::uint8_t, sizeof mark - 1> hidden{};
  for (std::size_t i = 0; i < hidden.size(); ++i) hidden[i] = static_cast<std::uint8_t>(mark[i] ^ kMarkKey);
  return hidden;
}();

}  // namespace

bool IsViewerProgram(const std::vector<std::uint8_t>& program) {
  std::array<std::uint8_t, kHiddenViewerMark.size()> mark{};
  for (std::size_t i = 0; i < mark.size(); ++i) mark[i] = kHiddenViewerMark[i] ^ kMarkKey;
  return std::search(program.begin(), program.end(), std::boyer_moore_horspool_searcher(mark.begin(), mark.end())) !=
         program.end();
}

namespace {

// CRC-32 (reflected, polynomial EDB88320h) eight bytes at a step: table k
// gives the CRC of a byte followed by k zero bytes. The tables are worked
// out on first use rather than stored: 8 KB less in every program.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
CrcTables MakeCrcTables() {
  CrcTables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (std::uint32_t i = 0; i < 256; ++i) {
    for (std::size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
  return t;
}

}  // namespace

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  static const CrcTables tables = MakeCrcTables();
  // The tables as plain pointers: a byte's lookup is one load, with no call
  // or bounds check in a build that does not inline (as under the fuzzer).
  const std::uint32_t *t0 = tables[0].data(), *t1 = tables[1].data(), *t2 = tables[2].data(), *t3 = tables[3].data(),
                      *t4 = tables[4].data(), *t5 = tables[5].data(), *t6 = tables[6].data(), *t7 = tables[7].data();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (; size >= 8; data += 8, size -= 8) {
    std::uint32_t low = crc ^ (data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24);
    crc = t7[low & 0xFF] ^ t6[(low >> 8) & 0xFF] ^ t5[(low >> 16) & 0xFF] ^ t4[low >> 24] ^ t3[data[4]] ^ t2[data[5]] ^
          t1[data[6]] ^ t0[data[7]];
  }
  for (; size > 0; ++data, --size) crc = t0[(crc ^ *data) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

bool HasImageTrailer(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kTrailerSize && IsTrailer(bytes.data() + bytes.size() - kTrailerSize);
}

LoadedImage ImageFromBytes(std::span<const std::uint8_t> bytes, bool allow_raw, longimage::ChecksumFunction checksum) {
  if (!HasImageTrailer(bytes) && allow_raw && bytes.size() == kImageSize) return Success(bytes.data());
  BoundImage bound = FindBoundImage(bytes, checksum);
  if (!bound.image) return Failure(bound.error);
  return Success(ImageBytes(*bound.image));
}

BoundImage FindBoundImage(std::span<const std::uint8_t> bytes, longimage::ChecksumFunction checksum) {
  // Every member is made of bytes: an image may lie at any address.
  static_assert(alignof(DocumentImage) == 1);
  if (!HasImageTrailer(bytes)) return {nullptr, "no document image"};
  const std::uint8_t* trailer = bytes.data() + bytes.size() - kTrailerSize;
  std::uint32_t crc = 0;
  if (std::string error = ReadTrailer(trailer, bytes.size(), crc); !error.empty()) return {nullptr, error};
  const std::uint8_t* image = trailer - kImageSize;
  if (!ChecksumMatches(image, crc, checksum)) return {nullptr, kChecksumMismatch};
  return {reinterpret_cast<const DocumentImage*>(image), {}};
}

std::vector<std::uint8_t> StripImage(std::vector<std::uint8_t> bytes) {
  // An earlier image of either kind is replaced, never stacked: take off
  // every one found.
  for (;;) {
    if (HasImageTrailer(bytes)) {
      std::uint32_t size = ReadLe32(bytes.data() + bytes.size() - kTrailerSize + 8);
      if (size != kImageSize || bytes.size() < kTrailerSize + size) break;
      bytes.resize(bytes.size() - kTrailerSize - size);
    } else if (longimage::HasLongTrailer(bytes)) {
      std::size_t size = longimage::WithoutLongImage(bytes).size();
      if (size == bytes.size()) break;
      bytes.resize(size);
    } else {
      break;
    }
  }
  return bytes;
}

std::vector<std::uint8_t> AppendImage(std::vector<std::uint8_t> executable, const DocumentImage& image) {
  const std::uint8_t* raw = ImageBytes(image);
  executable.reserve(executable.size() + kImageSize + kTrailerSize);
  executable.insert(executable.end(), raw, raw + kImageSize);
  executable.insert(executable.end(), kTrailerMagic, kTrailerMagic + sizeof kTrailerMagic);
  AppendLe32(executable, static_cast<std::uint32_t>(kImageSize));
  AppendLe32(executable, Crc32(raw, kImageSize));
  return executable;
}

LoadedImage LoadImageFromExecutable(const std::string& path) {
  return LoadFromFile(path, false, "no document image: ");
}

LoadedImage LoadImageFromFile(const std::string& path) { return LoadFromFile(path, true, ""); }

}  // namespace image

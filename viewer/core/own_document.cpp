#include "viewer/core/own_document.h"

#include <memory>
#include <utility>

#include "image/image_check.h"
#include "image/image_store.h"
#include "image/long_image.h"
#include "platform/cp437.h"
#include "platform/crc32.h"
#include "platform/deflate.h"
#include "platform/mapped_file.h"
#include "platform/unicode.h"

namespace viewer {
namespace {

LoadedDocument Failure(std::string error) { return {std::nullopt, std::move(error)}; }

// A UTF-8 image's lines are laid out and checked by the width table.
image::ClusterCells Cluster(std::string_view text) {
  const platform::unicode::Cluster c = platform::unicode::NextCluster(text);
  return {c.size, c.width};
}

// A long image where it lies in bytes (raw, or bound with its trailer).
LoadedDocument LoadLong(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> keeper) {
  std::span<const std::uint8_t> raw = bytes;
  if (image::longimage::HasLongTrailer(bytes)) {
    image::longimage::Located located = image::longimage::LocateLongImage(bytes);
    if (!located.error.empty()) return Failure(located.error);
    raw = located.image;
  }
  image::longimage::LongImage image;
  image.SetBlockChecksum(platform::Crc32);
  image.SetTextTables(ViewerTextTables());
  image.SetBlockExpander(platform::Inflate);
  if (std::string error = image.Open(raw); !error.empty()) return Failure(error);
  return {image::Document(std::move(image), std::move(keeper)), {}};
}

// The image is read where it lies in the mapped executable, which the
// document keeps mapped (a copy would cost a page fault for each 4 KB),
// checked with the platform's CRC-32.
LoadedDocument LoadClassic(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> keeper) {
  image::BoundImage bound = image::FindBoundImage(bytes, platform::Crc32);
  if (!bound.image) return Failure(bound.error);
  if (std::string fault = image::CheckImage(*bound.image); !fault.empty()) return Failure(fault);
  return {image::Document(*bound.image, std::move(keeper)), {}};
}

// A raw classic image: exactly one image's bytes, no trailer.
LoadedDocument LoadRawClassic(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> keeper) {
  // Every member is made of bytes: an image may lie at any address.
  static_assert(alignof(image::DocumentImage) == 1);
  const auto& raw = *reinterpret_cast<const image::DocumentImage*>(bytes.data());
  if (std::string fault = image::CheckImage(raw); !fault.empty()) return Failure(fault);
  return {image::Document(raw, std::move(keeper)), {}};
}

std::shared_ptr<platform::MappedFile> Mapped(const std::string& path, std::string& error) {
  auto file = std::make_shared<platform::MappedFile>();
  if (!file->Open(path, error)) return nullptr;
  return file;
}

}  // namespace

LoadedDocument LoadBoundDocument(const std::string& executable) {
  std::string error;
  std::shared_ptr<platform::MappedFile> file = Mapped(executable, error);
  if (!file) return Failure(error);
  const std::span<const std::uint8_t> bytes = file->Bytes();
  if (!image::longimage::HasLongTrailer(bytes)) return LoadClassic(bytes, std::move(file));
  // A long scan lets go of the mapped pages it has read.
  LoadedDocument loaded = LoadLong(bytes, std::move(file));
  if (loaded.document) loaded.document->SetPageRelease(platform::ForgetPages);
  return loaded;
}

const image::TextTables& ViewerTextTables() {
  static const image::TextTables tables{Cluster, platform::Cp437ToUnicode};
  return tables;
}

bool CarriesNoImage(const std::string& executable) {
  std::string error;
  std::shared_ptr<platform::MappedFile> file = Mapped(executable, error);
  return file && !image::longimage::HasLongTrailer(file->Bytes()) && !image::HasImageTrailer(file->Bytes());
}

bool LooksLikeImage(std::span<const std::uint8_t> bytes) {
  return image::longimage::HasLongTrailer(bytes) || image::longimage::IsLongImage(bytes) ||
         image::HasImageTrailer(bytes) || bytes.size() == image::kImageSize;
}

LoadedDocument DocumentFromBytes(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> keeper) {
  if (image::longimage::HasLongTrailer(bytes) || image::longimage::IsLongImage(bytes))
    return LoadLong(bytes, std::move(keeper));
  if (image::HasImageTrailer(bytes)) return LoadClassic(bytes, std::move(keeper));
  if (bytes.size() == image::kImageSize) return LoadRawClassic(bytes, std::move(keeper));
  return Failure("no document image");
}

LoadedDocument LoadImageFile(const std::string& path) {
  std::string error;
  std::shared_ptr<platform::MappedFile> file = Mapped(path, error);
  if (!file) return Failure(error);
  const std::span<const std::uint8_t> bytes = file->Bytes();
  return DocumentFromBytes(bytes, std::move(file));
}

}  // namespace viewer

#include "viewer/core/own_document.h"

#include <memory>
#include <utility>

#include "image/image_check.h"
#include "image/image_store.h"
#include "image/long_image.h"
#include "platform/crc32.h"
#include "platform/mapped_file.h"

namespace viewer {
namespace {

LoadedDocument Failure(std::string error) { return {std::nullopt, std::move(error)}; }

LoadedDocument LoadLong(std::shared_ptr<platform::MappedFile> file) {
  image::longimage::Located located = image::longimage::LocateLongImage(file->Bytes());
  if (!located.error.empty()) return Failure(located.error);
  image::longimage::LongImage image;
  image.SetBlockChecksum(platform::Crc32);
  if (std::string error = image.Open(located.image); !error.empty()) return Failure(error);
  return {image::Document(std::move(image), std::move(file)), {}};
}

// The image is read where it lies in the mapped executable, which the
// document keeps mapped (a copy would cost a page fault for each 4 KB),
// checked with the platform's CRC-32.
LoadedDocument LoadClassic(std::shared_ptr<platform::MappedFile> file) {
  image::BoundImage bound = image::FindBoundImage(file->Bytes(), platform::Crc32);
  if (!bound.image) return Failure(bound.error);
  if (std::string fault = image::CheckImage(*bound.image); !fault.empty()) return Failure(fault);
  return {image::Document(*bound.image, std::move(file)), {}};
}

}  // namespace

LoadedDocument LoadBoundDocument(const std::string& executable) {
  auto file = std::make_shared<platform::MappedFile>();
  std::string error;
  if (!file->Open(executable, error)) return Failure(error);
  if (image::longimage::HasLongTrailer(file->Bytes())) return LoadLong(std::move(file));
  return LoadClassic(std::move(file));
}

}  // namespace viewer

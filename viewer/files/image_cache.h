// The images of files opened from the command line: a document image is
// read as it is; Markdown and text are laid out by docimage into the cache
// ($XDG_CACHE_HOME/docview, default ~/.cache/docview, owner-only), one
// image per content digest and width, so that a second open of the same
// file at the same width maps the image docimage made the first time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "viewer/files/file_source.h"

namespace files {

// The folder the images are kept in; "" when neither XDG_CACHE_HOME nor
// HOME says where.
std::string CacheFolderFromEnvironment();

struct CacheSetup {
  std::string folder;  // "" or one that cannot be made: a temporary folder serves once
  std::string docimage;  // the program that lays sources out
};

// The width Markdown is filled to in a window of `columns` (at most 100,
// two columns short of the window), or the width asked for.
int ProseWidth(int columns, int asked);

// The image's name in the cache: digest, kind, width and version.
std::string CacheName(const FileSource& source, int width);

struct SourceImage {
  std::span<const std::uint8_t> bytes;  // the image, raw or bound
  std::shared_ptr<const void> keeper;  // owns bytes
  bool from_cache = false;  // a layout made before was used
  std::string error;  // one line when bytes are empty
};

// The image of source laid out at width: the file itself for an image, the
// cached one when there is a sound one, else the one docimage makes now
// (its diagnostics to diagnostics_fd, -1 for nowhere).
SourceImage ImageOf(const FileSource& source, int width, const CacheSetup& cache, int diagnostics_fd);

}  // namespace files

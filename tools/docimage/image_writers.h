// Laying a document source, once read, out as a classic image or a long one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "image/image.h"
#include "tools/docimage/diagnostics.h"
#include "tools/docimage/source_document.h"

namespace docimage {

// The stored bytes of one line, CR included; an error when it cannot be stored.
ByteString StoredLine(const SourceLineItem& item, bool compressed, std::string& error,
                      Charset charset = Charset::kCp437);
// The bytes the text needs when its lines are stored one after another.
std::size_t TextSize(const SourceDocument& doc, bool compressed);
// "20,058": a count with its thousands marked.
std::string Thousands(std::size_t n);

// The classic image: the header filled in, the lines placed in the text
// area and the patches applied; errors name the source line.
void WriteClassicImage(const SourceDocument& doc, image::DocumentImage& image, std::vector<Diagnostic>& out);

// True when the document's lines hold links (a classic image has none).
bool HasLinks(const SourceDocument& doc);

// Why the document is built as a long image; empty when it fits the classic
// image (or is asked to be long, which needs no reason).
std::string LongImageReason(const SourceDocument& doc);

// The long image's bytes; empty, with the errors in out, when it cannot be
// built. note says why the document is built as one, if it did not ask.
// Given the style of each source line, each line gets the style of the
// source line it came from, in the image's style table; given full titles
// by their directive's source line, the image keeps them in its title table.
// The lines' marks become the image's links and anchors.
// A text over kCompressFrom bytes is stored compressed, when allowed.
inline constexpr std::size_t kCompressFrom = std::size_t{1} << 20;
std::vector<std::uint8_t> WriteLongImage(SourceDocument doc, const std::string& note,
                                         const std::function<void(int)>& progress, std::vector<Diagnostic>& out,
                                         const std::vector<std::uint8_t>& source_styles = {},
                                         const std::map<std::size_t, std::string>& full_titles = {},
                                         bool warn_missing_anchors = true, bool compress = true);

// Compresses blocks of a long image's body at the level that keeps a
// reader near gzip -9's size, a few blocks at once.
std::vector<std::vector<std::uint8_t>> CompressBlocks(const std::vector<std::span<const std::uint8_t>>& blocks);

}  // namespace docimage

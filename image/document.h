// The document as the viewer reads it: one interface over both image kinds,
// the classic image (a fixed header and a 64 KB text area) and the long
// image (read in place). Lines are numbered from 1 to LineCount(); line 0
// and lines above LineCount() have empty text. Standard library only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"
#include "image/line_decoder.h"
#include "image/line_store.h"
#include "image/long_image.h"

namespace image {

// A line number of either kind.
using LineNumber = std::uint32_t;

// Where a line's encoded bytes are: a run of text and the line's first byte
// in it. Past the run every byte reads as CR. A line of a UTF-8 image
// carries the tables its cells are counted by (null: code page 437).
struct LineBytes {
  std::span<const std::uint8_t> text;
  std::size_t start = 0;
  const TextTables* utf8 = nullptr;
};

inline std::uint8_t TextByte(const LineBytes& line, std::size_t offset) {
  return offset < line.text.size() ? line.text[offset] : kLineEnd;
}
inline CellRun ReadRun(const LineBytes& line, const LineDecoderState& state, std::size_t& position,
                       std::uint8_t normal_attr) {
  return ReadRun(line.text, state, position, normal_attr);
}

// Deletes a classic image a document owns, and leaves one it reads where
// it lies.
struct ClassicImageRelease {
  bool owned = true;
  void operator()(const DocumentImage* image) const {
    if (owned) delete image;
  }
};

class Document {
 public:
  Document() = default;
  explicit Document(std::unique_ptr<DocumentImage> classic);
  // A classic image read where it lies; its bytes stay owned by keeper.
  Document(const DocumentImage& classic, std::shared_ptr<const void> keeper);
  // A long image that has opened; the bytes it reads stay owned by keeper.
  Document(longimage::LongImage image, std::shared_ptr<const void> keeper);
  // Text that arrives while it is read (a pipe's), in store; it reads as a
  // long image without tables whose lines and sections grow.
  Document(std::shared_ptr<const LineStore> store, std::string title);

  // The store of a growing document; null for an image.
  const LineStore* Store() const { return store_; }
  // A section found in a growing document's text; it starts at or after
  // the one before.
  void AddSection(std::string title, LineNumber start, std::uint8_t level);

  bool IsLong() const { return classic_ == nullptr; }
  // True for a long image whose text is UTF-8: its lines' plain text, its
  // title, strings and section titles are UTF-8; code page 437 otherwise.
  bool IsUtf8() const { return IsLong() && long_.IsUtf8(); }
  // The caller's character tables, which a UTF-8 image's lines are laid out
  // and checked by (see utf8_text.h); a classic image has no use for them.
  void SetTextTables(const TextTables& tables) { long_.SetTextTables(tables); }
  // The classic image, or null for a long image.
  const DocumentImage* Classic() const { return classic_.get(); }
  const longimage::LongImage* Long() const { return IsLong() ? &long_ : nullptr; }

  // The image's bytes as they are bound (its identity).
  std::span<const std::uint8_t> ImageBytes() const;

  LineNumber LineCount() const;
  LineBytes Line(LineNumber line) const;
  // The encoded bytes of lines first..last of a long image, each line with
  // its CR, when they are sound and lie one after another; empty otherwise
  // and for a classic image.
  std::span<const std::uint8_t> LineRun(LineNumber first, LineNumber last) const {
    return IsLong() ? long_.LineRun(first, last) : std::span<const std::uint8_t>();
  }
  // The plain text of a line: code page 437 bytes (at most 255), or UTF-8
  // in a UTF-8 image (see DecodeUtf8LineInto; IsUtf8 tells which).
  std::string GetLineText(LineNumber line, LineDecoderState& state, bool keep_markers) const;
  // The same into `out` (emptied first), reusing its room; true when the
  // line is a cell line (false for no line).
  bool GetLineTextInto(std::string& out, LineNumber line, LineDecoderState& state, bool keep_markers) const;
  // The style of a line (longimage::kStyleProse and on): prose for a
  // classic image and a long one without a style table.
  std::uint8_t LineStyleOf(LineNumber line) const { return IsLong() ? long_.LineStyle(line) : longimage::kStyleProse; }
  // A long scan's reading lets go of the pages it has read (those of a
  // long image lying in a mapped file): the function that does so, and
  // the scan's call after reading. Without a function nothing is done.
  using PageRelease = void (*)(std::span<const std::uint8_t> bytes);
  void SetPageRelease(PageRelease release) { page_release_ = release; }
  void ReleaseReadPages() const {
    if (page_release_ != nullptr && IsLong()) page_release_(long_.Bytes());
  }
  // True once reading met a damaged part of a long image.
  bool Damaged() const { return IsLong() && store_ == nullptr && long_.Damaged(); }
  // Line reads as it was written: always in a classic image (checked whole
  // when it was read), in a long one when its blocks are sound.
  bool LineSound(LineNumber line) const { return !IsLong() || store_ != nullptr || long_.LineSound(line); }

  // Settings; the colour scheme changes in memory.
  std::uint8_t Margin() const;
  std::uint8_t& ColourScheme() { return colour_scheme_; }
  std::uint8_t ColourScheme() const { return colour_scheme_; }
  std::uint8_t MenuStyle() const { return menu_style_; }
  bool Compressed() const;
  std::uint8_t OutputPermission() const;
  std::string_view Title() const { return title_; }
  const std::vector<std::string>& BannerLines() const { return banner_; }
  const std::vector<std::string>& InfoLines() const { return info_; }

  // Sections, 1-based; the titles can be changed in memory (the menu pads
  // them).
  std::size_t SectionCount() const { return section_starts_.size(); }
  std::string& SectionTitle(std::size_t i) { return section_titles_[i - 1]; }
  const std::string& SectionTitle(std::size_t i) const { return section_titles_[i - 1]; }
  // The full title of a long image's section (1-based) when its image keeps
  // one; SectionTitle(i) otherwise.
  std::string FullSectionTitle(std::size_t i) const {
    std::string full = IsLong() && long_.HasFullTitles() ? long_.FullTitle(static_cast<std::uint32_t>(i - 1)) : "";
    return full.size() > longimage::kSectionTitleRoom ? full : SectionTitle(i);
  }
  LineNumber SectionStart(std::size_t i) const { return section_starts_[i - 1]; }
  std::uint8_t SectionLevel(std::size_t i) const { return section_levels_[i - 1]; }
  // The section (1-based) that line lies in: the last one to start at or
  // before it, the first one for a line before every section; 0 without
  // sections. The starts never decrease, so it is looked up, not counted.
  std::size_t SectionOf(LineNumber line) const {
    if (section_starts_.empty()) return 0;
    return static_cast<std::size_t>(std::upper_bound(section_starts_.begin() + 1, section_starts_.end(), line) - section_starts_.begin());
  }

 private:
  void TakeSettings(const longimage::Settings& s);

  void TakeHeader(const ImageHeader& h);

  // A classic image goes with the document unless it lies in the keeper's bytes.
  std::unique_ptr<const DocumentImage, ClassicImageRelease> classic_;
  longimage::LongImage long_;
  const LineStore* store_ = nullptr;  // kept by keeper_
  std::shared_ptr<const void> keeper_;
  PageRelease page_release_ = nullptr;
  std::uint8_t colour_scheme_ = 0;
  std::uint8_t menu_style_ = 0;
  std::string title_;
  std::vector<std::string> banner_;
  std::vector<std::string> info_;
  std::vector<std::string> section_titles_;
  std::vector<LineNumber> section_starts_;
  std::vector<std::uint8_t> section_levels_;
};

}  // namespace image

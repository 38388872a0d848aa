#include "image/document.h"

#include <utility>

namespace image {

// Making a document runs once for each image: its functions are marked cold,
// made small rather than fast.
[[gnu::cold]] Document::Document(std::unique_ptr<DocumentImage> classic)
    : classic_(classic.release(), ClassicImageRelease{true}) {
  TakeHeader(classic_->header);
}

[[gnu::cold]] Document::Document(const DocumentImage& classic, std::shared_ptr<const void> keeper)
    : classic_(&classic, ClassicImageRelease{false}), keeper_(std::move(keeper)) {
  TakeHeader(classic.header);
}

[[gnu::cold]] void Document::TakeHeader(const ImageHeader& h) {
  colour_scheme_ = h.ColourScheme;
  menu_style_ = h.MenuStyle;
  title_ = std::string(h.Title.View());
  for (std::size_t i = 0; i < h.BannerCount && i < kMaxBannerLines; ++i) banner_.emplace_back(h.BannerLines[i].View());
  for (std::size_t i = 0; i < h.InfoCount && i < kMaxInfoLines; ++i) info_.emplace_back(h.InfoLines[i].View());
  const std::size_t sections = std::min<std::size_t>(h.SectionCount, kMaxSections);
  for (std::size_t i = 0; i < sections; ++i) {
    section_titles_.emplace_back(h.SectionTitles[i].View());
    section_starts_.push_back(h.SectionStarts[i].Value());
    section_levels_.push_back(1);
  }
}

[[gnu::cold]] Document::Document(longimage::LongImage image, std::shared_ptr<const void> keeper)
    : long_(std::move(image)), keeper_(std::move(keeper)) {
  TakeSettings(long_.GetSettings());
  const std::uint32_t sections = long_.SectionCount();
  section_titles_.reserve(sections);
  section_starts_.reserve(sections);
  section_levels_.reserve(sections);
  for (std::uint32_t i = 0; i < sections; ++i) {
    longimage::Section s = long_.SectionAt(i);
    section_titles_.push_back(std::move(s.title));
    section_starts_.push_back(s.firstLine);
    section_levels_.push_back(s.level);
  }
}

[[gnu::cold]] Document::Document(std::shared_ptr<const LineStore> store, std::string title)
    : store_(store.get()), keeper_(std::move(store)) {
  title_ = std::move(title);
}

void Document::AddSection(std::string title, LineNumber start, std::uint8_t level) {
  section_titles_.push_back(std::move(title));
  section_starts_.push_back(start);
  section_levels_.push_back(level);
}

[[gnu::cold]] void Document::TakeSettings(const longimage::Settings& s) {
  colour_scheme_ = s.colourScheme;
  menu_style_ = s.menuStyle;
  title_ = s.title;
  banner_ = s.bannerLines;
  info_ = s.infoLines;
}

std::span<const std::uint8_t> Document::ImageBytes() const {
  if (IsLong()) return long_.Bytes();
  return {image::ImageBytes(*classic_), kImageSize};
}

LineNumber Document::LineCount() const {
  if (store_ != nullptr) return store_->LineCount();
  return IsLong() ? long_.LineCount() : classic_->header.LineCount.Value();
}

LineBytes Document::Line(LineNumber line) const {
  if (line == 0 || line > LineCount()) return {};
  if (store_ != nullptr) {
    const LineStore::Place place = store_->Line(line);
    return {place.text, place.start};
  }
  if (IsLong()) return {long_.LineBytes(line), 0, long_.IsUtf8() ? &long_.GetTextTables() : nullptr};
  if (line > kMaxLines) return {};
  return {TextAreaBytes(*classic_), LineStart(*classic_, static_cast<std::uint16_t>(line))};
}

std::string Document::GetLineText(LineNumber line, LineDecoderState& state, bool keep_markers) const {
  std::string out;
  GetLineTextInto(out, line, state, keep_markers);
  return out;
}

bool Document::GetLineTextInto(std::string& out, LineNumber line, LineDecoderState& state, bool keep_markers) const {
  out.clear();
  if (line == 0 || line > LineCount()) return false;
  if (!IsLong()) {
    if (line > kMaxLines) return false;
    return DecodeLineInto(out, TextAreaBytes(*classic_), LineStart(*classic_, static_cast<std::uint16_t>(line)),
                          classic_->header.Compressed != 0, state, keep_markers);
  }
  LineBytes bytes = Line(line);
  if (bytes.utf8) return DecodeUtf8LineInto(out, bytes.text, *bytes.utf8, state, keep_markers);
  return DecodeLineInto(out, bytes.text, bytes.start, Compressed(), state, keep_markers);
}

std::uint8_t Document::Margin() const { return IsLong() ? long_.GetSettings().margin : classic_->header.Margin; }

bool Document::Compressed() const {
  return IsLong() ? long_.GetSettings().compressed : classic_->header.Compressed != 0;
}

std::uint8_t Document::OutputPermission() const {
  return IsLong() ? long_.GetSettings().outputPermission : classic_->header.OutputPermission;
}

}  // namespace image

#include "viewer/places/edition.h"

#include <algorithm>
#include <cctype>

#include "image/line_layout.h"
#include "toolkit/toolkit.h"

namespace places {

namespace {

// The colour given to the runs of a cell line, which the text does not use.
constexpr std::uint8_t kNormalColour = 0x07;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> TitleViews(const std::vector<std::string>& titles) {
  return {titles.begin(), titles.end()};
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

bool StartsWithCaseBlind(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  return true;
}

int Edition::SectionOf(image::LineNumber line) const {
  int found = section_starts.empty() ? 0 : 1;
  for (std::size_t i = 0; i < section_starts.size(); ++i)
    if (section_starts[i] <= line) found = static_cast<int>(i) + 1;
  return found;
}

image::LineNumber Edition::SectionFirst(int i) const { return section_starts[static_cast<std::size_t>(i) - 1]; }

image::LineNumber Edition::SectionLast(int i) const {
  if (static_cast<std::size_t>(i) >= section_starts.size()) return line_count;
  const image::LineNumber next = section_starts[static_cast<std::size_t>(i)];
  return next > SectionFirst(i) ? static_cast<image::LineNumber>(next - 1) : SectionFirst(i);
}

std::string_view Edition::SectionTitle(int i) const {
  if (i < 1 || static_cast<std::size_t>(i) > section_titles.size()) return {};
  return section_titles[static_cast<std::size_t>(i) - 1];
}

int Edition::FindSection(std::string_view typed) const {
  const std::size_t found = toolkit::FindTitle(TitleViews(section_titles), typed);
  return found < section_titles.size() ? static_cast<int>(found) + 1 : 0;
}

std::string_view Edition::NearestSectionTitle(std::string_view typed) const {
  const std::size_t nearest = toolkit::NearestTitle(TitleViews(section_titles), typed);
  return nearest < section_titles.size() ? std::string_view(section_titles[nearest]) : std::string_view();
}

void AppendShownLineText(std::string& out, const image::Document& image, image::LineDecoderState& decoder,
                         image::LineNumber line, image::LineLayout& layout) {
  if (line == 0 || line > image.LineCount()) return;
  const std::size_t start = out.size();
  image::LayOutLine(image.Line(line), image.Compressed(), image.Margin(), kNormalColour, decoder, layout,
                    image::LayoutParts::kVisible);
  out += layout.visible;
  // A form feed shows as a blank.
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), static_cast<char>(image::kFormFeed), ' ');
  while (out.size() > start && out.back() == ' ') out.pop_back();
}

std::string ShownLineText(const image::Document& image, image::LineDecoderState& decoder, image::LineNumber line) {
  std::string text;
  image::LineLayout layout;
  AppendShownLineText(text, image, decoder, line, layout);
  return text;
}

Edition ReadEdition(const image::Document& document) {
  Edition edition;
  edition.digest = viewer::LazyDigest(document);
  edition.line_count = document.LineCount();
  edition.section_titles.reserve(document.SectionCount());
  edition.section_starts.reserve(document.SectionCount());
  for (std::size_t i = 1; i <= document.SectionCount(); ++i) {
    edition.section_titles.emplace_back(Trimmed(document.SectionTitle(i)));
    edition.section_starts.push_back(document.SectionStart(i));
  }
  edition.title = std::string(Trimmed(document.Title()));
  image::LineDecoderState decoder;
  for (image::LineNumber line = 1; edition.title.empty() && line <= edition.line_count; ++line)
    edition.title = std::string(Trimmed(ShownLineText(document, decoder, line)));
  if (edition.title.size() > kMaxTitle)
    edition.title =
        document.IsUtf8() ? std::string(image::CutUtf8(edition.title, kMaxTitle)) : edition.title.substr(0, kMaxTitle);
  if (edition.title.empty()) edition.title = "docview";
  return edition;
}

}  // namespace places

#include "viewer/places/relocate.h"

#include <algorithm>


namespace places {

namespace {

// The shown text of every line, cut as a place keeps it, read once.
class LineTexts {
 public:
  explicit LineTexts(const image::Document& image) : image_(image) {}
  const std::string& Text(image::LineNumber line) {
    if (texts_.empty()) {
      const image::LineNumber count = image_.LineCount();
      texts_.resize(static_cast<std::size_t>(count) + 1);
      image::LineDecoderState decoder;
      for (std::uint32_t i = 1; i <= count; ++i)
        texts_[i] = ShownLineText(image_, decoder, static_cast<image::LineNumber>(i)).substr(0, kPlaceTextLength);
    }
    return texts_[line];
  }

 private:
  const image::Document& image_;
  std::vector<std::string> texts_;
};

// The line of [first, last] nearest to expected whose text is text; 0
// when none.
image::LineNumber NearestLineWithText(LineTexts& texts, image::LineNumber first, image::LineNumber last, long expected,
                                      std::string_view text) {
  if (first > last) return 0;
  expected = std::clamp<long>(expected, first, last);
  for (long distance = 0; expected - distance >= first || expected + distance <= last; ++distance) {
    const long before = expected - distance, after = expected + distance;
    if (before >= first && texts.Text(static_cast<image::LineNumber>(before)) == text)
      return static_cast<image::LineNumber>(before);
    if (distance > 0 && after <= last && texts.Text(static_cast<image::LineNumber>(after)) == text)
      return static_cast<image::LineNumber>(after);
  }
  return 0;
}

Place Relocate(const Place& place, LineTexts& texts, const Edition& edition) {
  Place found = place;
  const image::LineNumber count = edition.line_count;
  const int section = SectionByTitle(edition, place.section);
  long expected = place.line;
  image::LineNumber line = 0;
  if (section > 0) {
    expected = static_cast<long>(edition.SectionFirst(section)) + place.section_line;
    line = NearestLineWithText(texts, edition.SectionFirst(section), edition.SectionLast(section), expected, place.text);
  }
  if (line == 0) line = NearestLineWithText(texts, 1, count, expected, place.text);
  if (line == 0) {
    // Kept as it was made, so that a later edition may still find it.
    found.moved = true;
    found.line = static_cast<image::LineNumber>(std::clamp<long>(expected, 1, count));
    return found;
  }
  found.moved = false;
  found.line = line;
  const int now = edition.SectionOf(line);
  found.section = now > 0 ? std::string(edition.SectionTitle(now)) : std::string();
  found.section_line = now > 0 && line >= edition.SectionFirst(now)
                           ? static_cast<image::LineNumber>(line - edition.SectionFirst(now))
                           : 0;
  return found;
}

}  // namespace

int SectionByTitle(const Edition& edition, std::string_view title) {
  if (title.empty()) return 0;
  for (std::size_t i = 0; i < edition.section_titles.size(); ++i)
    if (edition.section_titles[i] == title) return static_cast<int>(i) + 1;
  // The exact pass comes first, so a title differing only in case cannot win over an exact one
  // further on. Equal sizes turn the prefix comparison into one of the whole title.
  for (std::size_t i = 0; i < edition.section_titles.size(); ++i)
    if (edition.section_titles[i].size() == title.size() && StartsWithCaseBlind(edition.section_titles[i], title))
      return static_cast<int>(i) + 1;
  return 0;
}

Place RelocatePlace(const Place& place, const image::Document& image, const Edition& edition) {
  LineTexts texts(image);
  return Relocate(place, texts, edition);
}

int RelocateState(ReadingState& state, const image::Document& image, const Edition& edition) {
  int moved = 0;
  LineTexts texts(image);
  auto relocate = [&](std::optional<Place>& place) {
    if (!place) return;
    place = Relocate(*place, texts, edition);
    if (place->moved) ++moved;
  };
  relocate(state.last);
  for (std::optional<Place>& bookmark : state.bookmarks) relocate(bookmark);
  state.digest = edition.digest.Hex();
  state.title = edition.title;
  state.section_starts = edition.section_starts;
  return moved;
}

}  // namespace places

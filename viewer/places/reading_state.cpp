#include "viewer/places/reading_state.h"

#include <algorithm>
#include <charconv>

namespace places {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Printable ASCII other than '%' stays; every other byte becomes %XX. An
// empty field is "%".
std::string Escape(std::string_view text) {
  // A real "%" is written as "%25", so a lone "%" can only mean an empty text.
  if (text.empty()) return "%";
  std::string out;
  for (char ch : text) {
    // Where char is signed, byte E9h would be negative and the shift below would index before
    // kHex.
    auto c = static_cast<unsigned char>(ch);
    if (c > 0x20 && c < 0x7F && c != '%') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

// -1 for anything but a hex digit. Lower case is read too, though Escape writes upper case.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(std::string_view field, std::string& out) {
  out.clear();
  if (field == "%") return true;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    // Both digits must lie inside the field: "%41" has i + 2 = 2 below size 3 and gives "A", while
    // "%4" has size 2 and fails.
    if (i + 2 >= field.size()) return false;
    int high = HexValue(field[i + 1]), low = HexValue(field[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

// An empty line yields one empty field, so callers may read fields[0] unchecked. Two blanks in a
// row, or one at the end, also yield an empty field. The views point into line's text, which must
// outlive them.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

bool Number(std::string_view field, unsigned long low, unsigned long high, unsigned long& value) {
  if (field.empty()) return false;
  // from_chars skips no blanks and takes no sign for an unsigned type, and end must reach the
  // field's end, so "+5", " 5" and "5x" all fail.
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  return error == std::errc() && end == field.data() + field.size() && value >= low && value <= high;
}

std::string PlaceFields(const Place& place) {
  return std::to_string(place.line) + ' ' + std::to_string(place.offset) + ' ' + std::to_string(place.section_line) +
         ' ' + (place.moved ? "1" : "0") + ' ' + Escape(place.section) + ' ' + Escape(place.text);
}

// line offset section_line moved section text
bool ParsePlace(const std::vector<std::string_view>& fields, std::size_t first, Place& place) {
  if (fields.size() != first + 6) return false;
  unsigned long line, offset, section_line, moved;
  if (!Number(fields[first], 1, image::longimage::kMaxLines, line) || !Number(fields[first + 1], 0, 255, offset) ||
      !Number(fields[first + 2], 0, image::longimage::kMaxLines, section_line) || !Number(fields[first + 3], 0, 1, moved))
    return false;
  place.line = static_cast<image::LineNumber>(line);
  place.offset = static_cast<std::uint8_t>(offset);
  place.section_line = static_cast<image::LineNumber>(section_line);
  place.moved = moved == 1;
  return Unescape(fields[first + 4], place.section) && Unescape(fields[first + 5], place.text);
}

}  // namespace

bool Place::operator==(const Place&) const = default;
ReadingState::ReadingState() = default;
ReadingState::ReadingState(const ReadingState&) = default;
ReadingState::ReadingState(ReadingState&&) noexcept = default;
ReadingState& ReadingState::operator=(const ReadingState&) = default;
ReadingState& ReadingState::operator=(ReadingState&&) noexcept = default;
ReadingState::~ReadingState() = default;

Place MakePlace(const image::Document& image, image::LineDecoderState& decoder, const Edition& edition,
                image::LineNumber line, std::uint8_t offset) {
  Place place;
  place.line = line;
  place.offset = offset;
  const int section = edition.SectionOf(line);
  if (section > 0) {
    place.section = edition.SectionTitle(section);
    place.section_line = line >= edition.SectionFirst(section) ? static_cast<image::LineNumber>(line - edition.SectionFirst(section)) : 0;
  }
  place.text = ShownLineText(image, decoder, line).substr(0, kPlaceTextLength);
  return place;
}

std::string SerializeState(const ReadingState& state) {
  std::string out(kStateMagic);
  out += "\ndigest " + Escape(state.digest);
  out += "\ntitle " + Escape(state.title);
  out += "\nprogram " + Escape(state.program);
  out += "\nsections";
  for (image::LineNumber start : state.section_starts) out += ' ' + std::to_string(start);
  if (state.last) out += "\nlast " + PlaceFields(*state.last);
  for (int i = 0; i < kBookmarks; ++i)
    if (state.bookmarks[static_cast<std::size_t>(i)])
      out += "\nmark " + std::to_string(i + 1) + ' ' + PlaceFields(*state.bookmarks[static_cast<std::size_t>(i)]);
  out += "\nsearch " + Escape(state.search_text);
  for (const auto& [line, offset] : state.history)
    out += "\nback " + std::to_string(line) + ' ' + std::to_string(offset);
  out += '\n';
  return out;
}

ReadingState MergeState(const ReadingState& base, const ReadingState& ours, const ReadingState& theirs, int& lost) {
  ReadingState merged = theirs;
  merged.digest = ours.digest;
  merged.title = ours.title;
  merged.program = ours.program;
  merged.section_starts = ours.section_starts;
  if (ours.last != base.last) merged.last = ours.last;
  if (ours.search_text != base.search_text) merged.search_text = ours.search_text;
  if (ours.history != base.history) merged.history = ours.history;
  lost = 0;
  auto& slots = merged.bookmarks;
  // Removals first, so that what they free can take additions.
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (base.bookmarks[i] && ours.bookmarks[i] != base.bookmarks[i] && slots[i] == base.bookmarks[i]) slots[i].reset();
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const std::optional<Place>& added = ours.bookmarks[i];
    if (!added || added == base.bookmarks[i] || std::find(slots.begin(), slots.end(), added) != slots.end()) continue;
    auto free = slots[i] ? std::find(slots.begin(), slots.end(), std::nullopt) : slots.begin() + static_cast<long>(i);
    if (free == slots.end()) ++lost;
    else *free = added;
  }
  return merged;
}

bool ParseState(std::string_view text, ReadingState& state, std::string& why) {
  state = ReadingState{};
  if (text.size() > kMaxStateFile) return why = "too large", false;
  if (!text.ends_with('\n')) return why = "cut short", false;
  std::size_t start = 0;
  bool first = true, have_digest = false;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (first) {
      if (line != kStateMagic) return why = "not a reading state file", false;
      first = false;
      continue;
    }
    std::vector<std::string_view> fields = Fields(line);
    const std::string_view key = fields[0];
    bool good = true;
    if (key == "digest") {
      good = fields.size() == 2 && Unescape(fields[1], state.digest);
      have_digest = good;
    } else if (key == "title") {
      good = fields.size() == 2 && Unescape(fields[1], state.title);
    } else if (key == "program") {
      good = fields.size() == 2 && Unescape(fields[1], state.program);
    } else if (key == "search") {
      good = fields.size() == 2 && Unescape(fields[1], state.search_text);
    } else if (key == "sections") {
      state.section_starts.clear();
      for (std::size_t i = 1; good && i < fields.size(); ++i) {
        unsigned long value;
        good = state.section_starts.size() < image::longimage::kMaxSections && Number(fields[i], 1, image::longimage::kMaxLines, value);
        if (good) state.section_starts.push_back(static_cast<image::LineNumber>(value));
      }
    } else if (key == "back") {
      unsigned long line, offset;
      good = fields.size() == 3 && state.history.size() < kHistoryPlaces &&
             Number(fields[1], 1, image::longimage::kMaxLines, line) && Number(fields[2], 0, 255, offset);
      if (good) state.history.emplace_back(static_cast<image::LineNumber>(line), static_cast<std::uint8_t>(offset));
    } else if (key == "last") {
      Place place;
      good = !state.last && ParsePlace(fields, 1, place);
      if (good) state.last = place;
    } else if (key == "mark") {
      unsigned long number;
      Place place;
      good = fields.size() > 1 && Number(fields[1], 1, kBookmarks, number) && !state.bookmarks[number - 1] &&
             ParsePlace(fields, 2, place);
      if (good) state.bookmarks[number - 1] = place;
    }
    // Other records come from a later version of the format and are passed over.
    if (!good) return why = "a damaged record \"" + std::string(line.substr(0, 40)) + "\"", false;
  }
  if (first) return why = "empty", false;
  if (!have_digest || state.digest.size() != 64) return why = "no digest", false;
  return true;
}

}  // namespace places

// What a reader leaves in a document between runs: the last place, up to
// nine bookmarks and the last search text, with enough of each place's
// surroundings (its section's title, the text of its line) to find it
// again in a new edition. Kept as a small text file: a first line naming
// the format, then one record per line, fields separated by blanks, each
// field percent-escaped.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/document.h"
#include "image/line_decoder.h"
#include "viewer/places/edition.h"

namespace places {

inline constexpr int kBookmarks = 9;
// The places of the history of jumps kept, the latest last.
inline constexpr std::size_t kHistoryPlaces = 200;
// How much of a line's text a place keeps.
inline constexpr std::size_t kPlaceTextLength = 60;
// A state file larger than this is not one of ours.
inline constexpr std::size_t kMaxStateFile = 128 * 1024;
inline constexpr std::string_view kStateMagic = "docview-state 1";

struct Place {
  image::LineNumber line = 1;
  std::uint8_t offset = 0;             // the window's sideways shift (last place only)
  image::LineNumber section_line = 0;  // line - start of its section (0 without sections)
  std::string section;                 // its section's title, "" without sections
  std::string text;                    // its line as shown, cut to kPlaceTextLength
  bool moved = false;                  // not found again in a new edition

  bool operator==(const Place&) const;
};

struct ReadingState {
  std::string digest;                  // the edition the places were made in
  std::string title;                   // the document's title then
  std::string program;                 // the executable that showed it last
  std::vector<image::LineNumber> section_starts;
  std::optional<Place> last;
  std::array<std::optional<Place>, kBookmarks> bookmarks;
  std::string search_text;
  // The history of places in this edition: where the window was before each
  // jump (line and sideways shift), the latest last.
  std::vector<std::pair<image::LineNumber, std::uint8_t>> history;

  // Made in one place: the state is copied and moved about whole.
  ReadingState();
  ReadingState(const ReadingState&);
  ReadingState(ReadingState&&) noexcept;
  ReadingState& operator=(const ReadingState&);
  ReadingState& operator=(ReadingState&&) noexcept;
  ~ReadingState();
  bool operator==(const ReadingState&) const = default;
};

// The place of a line (and sideways shift) in an edition.
Place MakePlace(const image::Document& image, image::LineDecoderState& decoder, const Edition& edition,
                image::LineNumber line, std::uint8_t offset = 0);

std::string SerializeState(const ReadingState& state);

// What another viewer of the same document wrote meets this viewer's own
// changes: theirs is the file as it is now, base as this viewer last read
// or wrote it, ours this viewer's state. The result is theirs with ours's
// changes since base applied: bookmarks removed (unless theirs changed
// that slot) and added (in their slot, or the first free one when theirs
// filled it; none twice), the last place and the search text when ours
// changed them (and the history), the edition's own fields from ours. A bookmark that finds
// every slot taken is not kept and counts in lost.
ReadingState MergeState(const ReadingState& base, const ReadingState& ours, const ReadingState& theirs, int& lost);
// False with a reason when the text is not a sound state file.
bool ParseState(std::string_view text, ReadingState& state, std::string& why);

}  // namespace places

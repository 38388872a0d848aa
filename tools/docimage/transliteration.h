// Characters that code page 437 lacks, written with the nearest characters
// it has: typographic punctuation by a short table, letters and the rest by
// ICU's Latin transliteration.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace docimage {

enum class StandInKind {
  Quote,      // curly quotes and primes
  Dash,       // dashes and the minus sign
  Ellipsis,
  Blank,      // non-breaking and other special blanks
  Invisible,  // zero-width characters, soft hyphens, lone accents: left out
  Bullet,
  Letter,     // letters of other scripts and letters with other accents
  Symbol,     // any other character with a transliteration
  Unknown,    // no transliteration at all: written as "?"
};
inline constexpr std::size_t kStandInKinds = 9;

struct StandIn {
  StandInKind kind = StandInKind::Unknown;
  std::string text;  // UTF-8; every character of it has a code page 437 code
};

// What to write for a character that has no code page 437 code.
StandIn StandInFor(char32_t cp);

// Where the characters of one kind were first met, and how many there were.
struct StandInCount {
  std::size_t count = 0;
  std::size_t line = 0, column = 0;
  char32_t first = 0;
};

struct StandInTally {
  std::array<StandInCount, kStandInKinds> kinds{};
  void Add(StandInKind kind, char32_t cp, std::size_t line, std::size_t column);
};

// The warning for one kind, e.g. "3 curly quotes written as straight quotes".
std::string StandInMessage(StandInKind kind, const StandInCount& count);

}  // namespace docimage

// Fast scans over the stored bytes of code page 437 text, for the searches
// to pass over what cannot hold a hit without decoding it: whether bytes
// hold a search text (each of its characters matching one of two bytes, so
// that either case of a letter matches), and whether they hold a byte that
// does not show as itself. Sixteen bytes at a step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "image/document.h"

namespace search {

class BytePattern {
 public:
  BytePattern() = default;
  // Each character of text matches itself and the byte other_case gives
  // for it (itself when it has no other).
  template <typename OtherCase>
  BytePattern(std::string_view text, OtherCase other_case) : first_(text), second_(text) {
    for (char& c : second_) c = static_cast<char>(other_case(static_cast<std::uint8_t>(c)));
  }

  std::size_t size() const { return first_.size(); }
  // The offset of the first place in bytes, from `from` on, that matches;
  // npos when there is none (and for an empty pattern).
  std::size_t Find(std::span<const std::uint8_t> bytes, std::size_t from = 0) const;
  bool FoundIn(std::span<const std::uint8_t> bytes) const { return Find(bytes) != std::string::npos; }

 private:
  bool MatchesAt(const std::uint8_t* at) const;

  std::string first_, second_;  // the two bytes each character matches
};

// The bytes of stored text that do not show as themselves, by kind.
struct Breakers {
  bool phrase_codes = false;  // 7Fh and above: a compressed image's phrases
  bool tabs = false;
  bool tildes = false;  // "~", which takes no column
  bool line_end_blanks = false;  // a hyphen or a blank just before a line end (CR)
};

// Whether bytes hold an emphasis code or another control character below
// 12h but Tab, form feed and CR (the literal marker and NUL among them),
// ESC, or a byte of the kinds asked for.
bool HoldsBreaker(std::span<const std::uint8_t> bytes, const Breakers& kinds);

// Counts the stored bytes a scan reads, and every few megabytes lets the
// pages it has read go (Document::ReleaseReadPages), so that a scan over a
// long document keeps little of it in memory.
class ReadPages {
 public:
  explicit ReadPages(const image::Document& document) : document_(document) {}
  ~ReadPages();
  ReadPages(const ReadPages&) = delete;
  ReadPages& operator=(const ReadPages&) = delete;

  void Read(std::size_t bytes);

 private:
  static constexpr std::size_t kReleaseEvery = std::size_t{2} << 20;
  const image::Document& document_;
  std::size_t read_ = 0;
};

}  // namespace search

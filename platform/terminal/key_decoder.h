// Turns the bytes a terminal sends for keys into the PC's key values.
// Pure: it is fed bytes with the time they arrived and asked for keys with
// the current time, so a test drives it without a terminal or real time.
//
// Every known variant of a key is accepted whatever TERM says: CSI and SS3
// cursor keys, ESC [1~ and ESC [H for Home, the Linux console's ESC [[A
// function keys, CSI 1;5D modified keys, xterm's modifyOtherKeys
// (CSI 27;5;13~) and the CSI u form. Sequences that mean nothing here are
// dropped whole. A lone Esc becomes a key once no further byte followed
// within the Esc timeout.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace platform {

class KeyDecoder {
 public:
  static constexpr std::uint64_t kDefaultEscTimeoutMs = 25;

  explicit KeyDecoder(std::uint64_t esc_timeout_ms = kDefaultEscTimeoutMs, bool utf8 = true)
      : esc_timeout_ms_(esc_timeout_ms), utf8_(utf8) {}

  // An extra sequence for a key, such as a terminfo key string. Sequences
  // added here win over the built-in parser.
  void AddSequence(std::string_view bytes, KeyEvent key);

  // Bytes as one read returned them, with the clock's time of that read.
  void Feed(std::string_view bytes, std::uint64_t now_ms);
  // The next complete key, if any; bytes that only a timeout can settle
  // (a lone Esc, a cut-off sequence) are settled once it has passed.
  std::optional<KeyEvent> Next(std::uint64_t now_ms);
  // Is a key ready at this time? Does not take it.
  bool Ready(std::uint64_t now_ms);
  // When the bytes held back will be settled by the timeout; nullopt when
  // nothing is held back.
  std::optional<std::uint64_t> Deadline() const;
  bool HasPending() const { return !buffer_.empty() || !ready_.empty(); }
  // While on, a character without a code page 437 code, or the glyph of a
  // control code, becomes KeyEvent::Typed instead of being dropped.
  void ReportTypedCharacters(bool on) { report_typed_ = on; }
  // While on, the terminal's mouse reports (the SGR form) are read: the
  // wheel as three Up or Down keys, a left click as KeyEvent::Click.
  // Otherwise they are dropped like any other report.
  void ReportMouse(bool on) { report_mouse_ = on; }
  // Forgets every byte and key held.
  void Clear() {
    buffer_.clear();
    ready_.clear();
  }

 private:
  enum class Parse { Key, Dropped, Incomplete };
  struct Result {
    Parse parse = Parse::Incomplete;
    std::size_t length = 0;
    KeyEvent key;
    int repeat = 1;  // the key stands for this many
  };
  struct Extra {
    std::string bytes;
    KeyEvent key;
  };

  // Decodes what the buffer holds into ready keys; held-back bytes are
  // settled once the timeout has passed.
  void Drain(std::uint64_t now_ms);
  Result ParseFront() const;
  Result ParseExtra(bool& prefix_of_extra) const;
  Result ParseEscape() const;
  Result ParseCsi() const;
  Result ParseSs3() const;
  Result ParseUtf8() const;
  Result ParseMouse(std::string_view params, char final, std::size_t length) const;

  std::uint64_t esc_timeout_ms_;
  bool utf8_;
  bool report_typed_ = false;
  bool report_mouse_ = false;
  std::string buffer_;
  std::deque<KeyEvent> ready_;
  std::uint64_t last_byte_ms_ = 0;
  std::vector<Extra> extras_;
};

namespace decoding {
// Modifier bits as terminals encode them (parameter value minus 1).
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;
// The key for an ordinary character code with modifiers (CSI u and
// modifyOtherKeys forms); nullopt when it has no PC value.
std::optional<KeyEvent> FromCodepoint(std::uint32_t code, int modifiers);
}  // namespace decoding

}  // namespace platform

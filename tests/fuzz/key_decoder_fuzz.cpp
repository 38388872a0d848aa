// Fuzzes the key decoder with byte streams read in pieces at random times.
//
// A gap of at least the Esc timeout between two reads ends a burst: what was
// held back is settled then, so no key may join bytes of two bursts. Within
// a burst, how the bytes were split into reads must not matter. So the keys
// of the whole stream must equal the keys of each burst decoded alone, in
// one read, by a fresh decoder; and once the last timeout has passed nothing
// is held back.
//
// Input: byte 0 picks the locale (UTF-8 or single-byte) and whether the
// terminfo strings of the Linux console are added; then reads, each a gap
// byte (milliseconds since the previous read: odd values stay inside the
// timeout, even ones reach past it), a length byte (1..16) and the bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace {

using platform::KeyDecoder;
using platform::KeyEvent;
namespace scan = platform::scan;

constexpr std::uint64_t kTimeout = KeyDecoder::kDefaultEscTimeoutMs;

struct Read {
  std::uint64_t at;
  std::string bytes;
};

KeyDecoder MakeDecoder(std::uint8_t flags) {
  KeyDecoder decoder(kTimeout, (flags & 1) != 0);
  if (flags & 2) {
    decoder.AddSequence("\x1b[[A", KeyEvent::Ext(scan::kF1));
    decoder.AddSequence("\x1b[[E", KeyEvent::Ext(scan::kF5));
    decoder.AddSequence("\x1b[25~", KeyEvent::Ext(scan::kShiftF1));
    decoder.AddSequence("\x1b[34~", KeyEvent::Ext(scan::kShiftF8));
    decoder.AddSequence("\x1b[1~", KeyEvent::Ext(scan::kHome));
  }
  return decoder;
}

bool Same(const KeyEvent& a, const KeyEvent& b) {
  return a.ch == b.ch && a.scan == b.scan && a.ctrl_enter == b.ctrl_enter && a.ctrl_esc == b.ctrl_esc;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "key decoder: %s\n", what);
  std::abort();
}

void Take(KeyDecoder& decoder, std::uint64_t now, std::vector<KeyEvent>& keys) {
  while (std::optional<KeyEvent> key = decoder.Next(now)) keys.push_back(*key);
}

std::vector<Read> ParseReads(const std::uint8_t* data, std::size_t size) {
  std::vector<Read> reads;
  std::uint64_t now = 1000;
  for (std::size_t at = 1; at + 2 < size;) {
    const std::uint8_t gap = data[at];
    const std::size_t length = std::min<std::size_t>(data[at + 1] % 16 + 1, size - at - 2);
    now += gap & 1 ? (gap >> 1) % kTimeout : kTimeout + (gap >> 1);
    reads.push_back(Read{now, std::string(reinterpret_cast<const char*>(data + at + 2), length)});
    at += 2 + length;
  }
  return reads;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  const std::vector<Read> reads = ParseReads(data, size);

  // The stream as a terminal delivers it, keys taken after every read.
  KeyDecoder decoder = MakeDecoder(flags);
  std::vector<KeyEvent> keys;
  std::size_t fed = 0;
  for (const Read& read : reads) {
    decoder.Feed(read.bytes, read.at);
    fed += read.bytes.size();
    Take(decoder, read.at, keys);
    if (std::optional<std::uint64_t> deadline = decoder.Deadline(); deadline && *deadline != read.at + kTimeout)
      Fail("the deadline is not the timeout after the last read");
  }
  const std::uint64_t end = reads.empty() ? 0 : reads.back().at + kTimeout;
  Take(decoder, end, keys);
  if (decoder.HasPending() || decoder.Deadline()) Fail("bytes held back after the last timeout");
  if (keys.size() > fed) Fail("more keys than bytes");

  // Each burst alone, in one read.
  std::vector<KeyEvent> expected;
  for (std::size_t i = 0; i < reads.size();) {
    std::string burst = reads[i].bytes;
    std::size_t j = i + 1;
    for (; j < reads.size() && reads[j].at - reads[j - 1].at < kTimeout; ++j) burst += reads[j].bytes;
    KeyDecoder alone = MakeDecoder(flags);
    alone.Feed(burst, 0);
    Take(alone, kTimeout, expected);
    i = j;
  }
  if (expected.size() != keys.size()) Fail("a key joins bytes of two bursts, or a split read changed the keys");
  for (std::size_t k = 0; k < keys.size(); ++k)
    if (!Same(keys[k], expected[k])) Fail("a key joins bytes of two bursts, or a split read changed the keys");
  return 0;
}

#include "viewer/output/print_job.h"

#include <charconv>

#include "image/line_decoder.h"
#include "viewer/output/output_text.h"

namespace output {
namespace {

const PrinterCodes kLaserCodes = {"\x1b(s5B", "\x1b(s0B", "\x1b(s1S", "\x1b(s0S", "\x1b&dD", "\x1b&d@", "\x1b&lP"};
// The literals are split because a hex escape takes in every hex digit after it, so the E in
// "\x1bE" would join the number. The explicit length 3 keeps the zero byte that would otherwise
// end the string.
const PrinterCodes kDotMatrixCodes = {"\x1b" "E", "\x1b" "F", "\x1b" "4", "\x1b" "5",
                                      std::string("\x1b-\x01", 3), std::string("\x1b-\x00", 3), "\x1b" "C"};

constexpr std::uint8_t kFormFeed = 12;

bool IsHorizontalLine(std::uint8_t c) { return c == 196 || c == 205; }
bool IsVerticalLine(std::uint8_t c) { return c == 179 || c == 186; }
bool IsCornerOrCross(std::uint8_t c) {
  switch (c) {
    case 191: case 187: case 218: case 201: case 192: case 200: case 217:
    case 188: case 197: case 206: case 204: case 185: case 195: case 180:
      return true;
    default:
      return false;
  }
}

// The printer code an emphasis code stands for, or -1.
int EmphasisSlot(std::uint8_t c) {
  switch (c) {
    case image::kBoldOn: return kBoldOn;
    case image::kBoldOff: return kBoldOff;
    case image::kItalicOn: return kItalicOn;
    case image::kItalicOff: return kItalicOff;
    case image::kUnderlineOn: return kUnderlineOn;
    case image::kUnderlineOff: return kUnderlineOff;
    default: return -1;
  }
}

}  // namespace

std::optional<std::int16_t> ReadWholeNumber(std::string_view entry) {
  while (entry.starts_with(' ')) entry.remove_prefix(1);
  // from_chars accepts a minus sign but no plus, so the plus is removed first.
  if (entry.starts_with('+')) entry.remove_prefix(1);
  std::int16_t value = 0;
  auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), value);
  // The whole entry must be used up: "66" passes, "66x" does not, and 40000 fails as out of range
  // for 16 bits.
  if (entry.empty() || error != std::errc() || end != entry.data() + entry.size()) return std::nullopt;
  return value;
}

void SelectPrinterCodes(PrintState& state) {
  state.PageLength = kDefaultPageLength;
  state.Codes = state.LaserPrinter ? kLaserCodes : kDotMatrixCodes;
}

std::string PageLengthCommand(const PrintState& state) {
  std::string command = state.Codes[kPageLengthCommand];
  if (state.LaserPrinter) {
    if (command.empty()) return command;
    // The number goes before the command's final letter: 66 turns "\x1b&lP" into "\x1b&l66P". The
    // other family takes the length as a single raw byte.
    command.insert(command.size() - 1, std::to_string(state.PageLength));
  } else {
    command += static_cast<char>(static_cast<std::uint8_t>(state.PageLength));
  }
  return command;
}

std::string PageHeader(std::uint16_t page_number) {
  std::string number = std::to_string(page_number);
  std::string header(number.size() < kHeaderWidth ? kHeaderWidth - number.size() : 0, ' ');
  header += number;
  header += ".\r\n";
  for (int i = 1; i < kHeaderLines; ++i) header += "\r\n";
  return header;
}

PrintJob::PrintJob(PrintState& state, int margin, std::uint32_t first_section_start, PrintJobHooks hooks, bool utf8)
    : state_(state), margin_(margin), first_section_start_(first_section_start), hooks_(std::move(hooks)) {
  utf8_ = utf8;
}

void PrintJob::Flush() {
  if (!pending_.empty() && hooks_.Send) hooks_.Send(pending_);
  pending_.clear();
}

// SelectPrinterCodes must have filled Codes before this. The counters are reset here, so one
// PrintState can serve several jobs.
void PrintJob::Start() {
  pending_ += PageLengthCommand(state_);
  state_.PageNumber = 1;
  state_.LinesOnPage = 0;
  pending_ += PageHeader(state_.PageNumber);
  Flush();
}

// The next page's number, the question when pausing, its header.
bool PrintJob::NewPage() {
  ++state_.PageNumber;
  if (state_.PauseEachPage) {
    // Everything for the finished page must reach the printer before the user is asked. A missing
    // hook counts as a refusal.
    Flush();
    if (!hooks_.ContinueWithNextPage || !hooks_.ContinueWithNextPage()) return false;
  }
  pending_ += PageHeader(state_.PageNumber);
  state_.LinesOnPage = 0;
  return true;
}

bool PrintJob::EndPageAtLimit() {
  // The 12 is the header's 6 lines plus 6 at the foot, so 66 leaves 54 text lines. The check runs
  // before a line is printed, so a full last page does not start another.
  if (state_.LinesOnPage != state_.PageLength - 12) return true;
  if (state_.LaserPrinter)
    for (int i = 0; i < kHeaderLines; ++i) LineEnd();
  else
    pending_ += static_cast<char>(kFormFeed);
  return NewPage();
}

bool PrintJob::PrintChar(std::uint8_t c, std::uint32_t n) {
  const bool alt = state_.AltLineDrawing && !(utf8_ && c >= 0x80);
  if (int slot = EmphasisSlot(c); slot >= 0) {
    pending_ += state_.Codes[static_cast<std::size_t>(slot)];
  } else if (c == 13) {
    LineEnd();
  } else if (alt && IsHorizontalLine(c)) {
    pending_ += '-';
  } else if (alt && IsVerticalLine(c)) {
    pending_ += '|';
  } else if (alt && IsCornerOrCross(c)) {
    pending_ += '+';
  } else if (c == kFormFeed || c == image::kSoftPageBreak) {
    bool ignored = c == image::kSoftPageBreak &&
                   (state_.LinesOnPage == 0 || (first_section_start_ != 0 && n + 1 == first_section_start_));
    if (!ignored) {
      pending_ += static_cast<char>(kFormFeed);
      return NewPage();
    }
  } else {
    pending_ += static_cast<char>(c);
  }
  return true;
}

bool PrintJob::PrintLine(std::uint32_t n, std::string_view text, bool cell_line) {
  if (hooks_.Cancelled && hooks_.Cancelled()) return false;
  if (!EndPageAtLimit()) return false;
  if (IsScreenOnlyLine(text, cell_line)) {
    Flush();
    return true;
  }
  for (char ch : WithMargin(text, margin_, utf8_))
    if (!PrintChar(static_cast<std::uint8_t>(ch), n)) return false;
  LineEnd();
  ++state_.LinesOnPage;
  Flush();
  return true;
}

void PrintJob::Finish() {
  // The header's 6 lines are not in LinesOnPage: after 10 text lines at length 66, 50 line ends
  // follow, and 6 + 10 + 50 = 66.
  for (int count = state_.LinesOnPage + 1; count <= state_.PageLength - kHeaderLines; ++count) LineEnd();
  Flush();
}

}  // namespace output

// The byte stream of a print job: printer codes of the two printer families,
// page headers, page breaks and the filling of the last page. The prompts
// and the keyboard reach it through hooks, so the stream can be produced
// without a screen.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace output {

// Slots of the printer codes.
enum PrinterCode { kBoldOn, kBoldOff, kItalicOn, kItalicOff, kUnderlineOn, kUnderlineOff, kPageLengthCommand };
using PrinterCodes = std::array<std::string, 7>;

inline constexpr std::int16_t kDefaultPageLength = 66;
inline constexpr std::int16_t kShortestPage = 13;
inline constexpr std::int16_t kLongestPage = 199;
inline constexpr int kHeaderLines = 6;
inline constexpr int kHeaderWidth = 73;  // the page number ends in this column

// The printing module.
struct PrintState {
  bool LaserPrinter = false;       // PCL laser family; false: ESC/P dot matrix
  std::int16_t PageLength = kDefaultPageLength;
  std::uint16_t PageNumber = 0;
  bool AltLineDrawing = false;     // box-drawing characters as + - |
  bool ContinueNextPage = true;    // last answer to "Continue with next page"
  bool PauseEachPage = false;
  std::uint16_t LinesOnPage = 0;   // text lines since the page's header
  PrinterCodes Codes;
};

// An entry read as a whole number of the page length's size (leading
// blanks and a sign allowed); nothing when it is not one.
std::optional<std::int16_t> ReadWholeNumber(std::string_view entry);

// PageLength back to 66 and the codes of the chosen family.
void SelectPrinterCodes(PrintState& state);

// The page length command for PageLength.
std::string PageLengthCommand(const PrintState& state);

// "   ...  7." and a line end, then five empty lines.
std::string PageHeader(std::uint16_t page_number);

struct PrintJobHooks {
  // Receives the bytes for the printer, at least once a line and before
  // every question.
  std::function<void(std::string_view)> Send;
  // Polled before every line: true when the user cancelled with Esc.
  std::function<bool()> Cancelled;
  // Asked at every new page while PauseEachPage is set; false stops the job.
  std::function<bool()> ContinueWithNextPage;
};

class PrintJob {
 public:
  // first_section_start: the first line of the first section, 0 without
  // sections. With utf8 the lines are UTF-8 (for a print command in a UTF-8
  // locale): their bytes from 80h on are sent as they are, never taken for
  // code page 437's line drawing.
  PrintJob(PrintState& state, int margin, std::uint32_t first_section_start, PrintJobHooks hooks, bool utf8 = false);

  // The page length command and the header of page 1.
  void Start();
  // Line n with its plain text (emphasis codes kept). False once the job has
  // ended early (Esc before the line, or N at "Continue with next page");
  // nothing more may be sent then.
  bool PrintLine(std::uint32_t n, std::string_view text, bool cell_line);
  // Fills the last page up to PageLength lines.
  void Finish();

 private:
  bool EndPageAtLimit();
  bool NewPage();
  bool PrintChar(std::uint8_t c, std::uint32_t n);
  void LineEnd() { pending_ += "\r\n"; }
  bool utf8_ = false;
  void Flush();

  PrintState& state_;
  int margin_;
  std::uint32_t first_section_start_;
  PrintJobHooks hooks_;
  std::string pending_;
};

}  // namespace output

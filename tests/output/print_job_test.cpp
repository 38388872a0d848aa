/*
 * Feeds text lines to a PrintJob and compares the exact bytes it sends, with no printer, screen or
 * keyboard involved. A test fills in a JobRun and calls Run, which sets up the state, wires the
 * job's hooks to a string and a list of answers, and takes the lines through Start, PrintLine and
 * Finish. The returned bytes are checked against a stream put together from Hex, Header, Text and
 * Ends; questions and finished tell afterwards how the job went. The last test checks the parsing
 * of a typed number on its own.
 */
#include "viewer/output/print_job.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/output/bytes.h"

namespace {

using output::PrintJob;
using output::PrintState;
using output_test::Hex;
using output_test::Printable;

// Ends a full page for the family that is not laser; laser pages are ended with line ends instead.
constexpr char kFF = '\x0c';
using output_test::Ends;
using output_test::Header;
using output_test::kCrLf;

struct Line {
  std::string text;
  // True keeps a line that starts with -C- in the print; otherwise that prefix makes PrintLine
  // leave the line out.
  bool cell = false;
};

// A job over the given lines, with an answer for every pause.
struct JobRun {
  bool laser = false;
  std::int16_t page_length = 66;
  bool pause = false;
  bool alt = false;
  int margin = 0;
  std::uint16_t first_section = 0;
  std::vector<bool> answers;   // to "Continue with next page", in order
  int cancel_before_line = 0;  // Esc waiting before this line (0: never)

  // Also the index of the next answer, and Run does not reset it, so each JobRun serves for one
  // Run.
  int questions = 0;
  bool finished = false;

  std::string Run(const std::vector<Line>& lines) {
    PrintState state;
    state.LaserPrinter = laser;
    // Has to come after LaserPrinter is set, which chooses the codes, and before PageLength is
    // set: selecting puts the length back to 66 and would undo a test's 13.
    output::SelectPrinterCodes(state);
    state.PageLength = page_length;
    state.PauseEachPage = pause;
    state.AltLineDrawing = alt;
    std::string sent;
    std::uint16_t current = 0;
    output::PrintJobHooks hooks;
    hooks.Send = [&](std::string_view b) { sent += b; };
    // Line numbers start at 1, so while lines are being printed a cancel_before_line of 0 matches
    // none of them.
    hooks.Cancelled = [&] { return current == cancel_before_line; };
    hooks.ContinueWithNextPage = [&] {
      // Once the listed answers are used up the reply is yes, so a test lists just the answers it
      // cares about.
      bool yes = questions < static_cast<int>(answers.size()) ? answers[static_cast<std::size_t>(questions)] : true;
      ++questions;
      return yes;
    };
    PrintJob job(state, margin, first_section, hooks);
    job.Start();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      current = static_cast<std::uint16_t>(i + 1);
      // A false return means the job was stopped. Finish is then skipped, so the last page is not
      // filled and finished stays false.
      if (!job.PrintLine(current, lines[i].text, lines[i].cell)) return sent;
    }
    job.Finish();
    finished = true;
    return sent;
  }
};

// The expected body of a page: every line with CR LF after it, without margin or page breaks.
std::string Text(const std::vector<Line>& lines) {
  std::string s;
  for (const Line& l : lines) s += l.text + kCrLf;
  return s;
}
std::vector<Line> Numbered(int count) {
  std::vector<Line> lines;
  for (int i = 1; i <= count; ++i) lines.push_back({std::string("L").append(std::to_string(i))});
  return lines;
}

// The digits grow to the left: 72 blanks and "1", or 71 blanks and "10", both put the last digit
// in column 73 with the point after it. The six line ends are the six header lines that the page
// arithmetic in the other tests relies on.
TEST(PrintJob, PageHeadersEndTheNumberInColumn73) {
  EXPECT_EQ(output::PageHeader(1), std::string(72, ' ') + "1.\r\n\r\n\r\n\r\n\r\n\r\n");
  EXPECT_EQ(output::PageHeader(10), std::string(71, ' ') + "10.\r\n\r\n\r\n\r\n\r\n\r\n");
}

// One family takes the length as a single binary byte (66 is 42 hex, 199 is C7), the laser family
// as decimal digits (36 36 is "66"). A job without lines is enough, as the command is the first
// thing sent.
TEST(PrintJob, PageLengthCommandOfEachFamily) {
  struct Case {
    bool laser;
    std::int16_t length;
    std::string bytes;
  } cases[] = {
      {false, 66, Hex("1B 43 42")},
      {false, 13, Hex("1B 43 0D")},
      {false, 199, Hex("1B 43 C7")},
      {true, 66, Hex("1B 26 6C 36 36 50")},
      {true, 13, Hex("1B 26 6C 31 33 50")},
      {true, 199, Hex("1B 26 6C 31 39 39 50")},
  };
  for (const Case& c : cases) {
    JobRun run;
    run.laser = c.laser;
    run.page_length = c.length;
    std::string sent = run.Run({});
    EXPECT_EQ(Printable(sent.substr(0, c.bytes.size())), Printable(c.bytes)) << c.laser << " " << c.length;
  }
}

TEST(PrintJob, SelectingAFamilyFillsItsCodesAndResetsThePageLength) {
  PrintState state;
  // A value other than 66, so that the reset shows.
  state.PageLength = 20;
  state.LaserPrinter = true;
  output::SelectPrinterCodes(state);
  EXPECT_EQ(state.PageLength, 66);
  EXPECT_EQ(state.Codes[output::kBoldOn], Hex("1B 28 73 35 42"));
  EXPECT_EQ(state.Codes[output::kUnderlineOff], Hex("1B 26 64 40"));
  state.LaserPrinter = false;
  output::SelectPrinterCodes(state);
  EXPECT_EQ(state.Codes[output::kUnderlineOn], Hex("1B 2D 01"));
  EXPECT_EQ(state.Codes[output::kUnderlineOff], Hex("1B 2D 00"));
}

TEST(PrintJob, FiftyFourTextLinesAPageAtSixtySix) {
  std::vector<Line> lines = Numbered(55);
  std::vector<Line> first(lines.begin(), lines.begin() + 54);
  for (bool laser : {false, true}) {
    JobRun run;
    run.laser = laser;
    std::string page_end = laser ? Ends(6) : std::string(1, kFF);
    std::string expected = (laser ? Hex("1B 26 6C 36 36 50") : Hex("1B 43 42")) + Header(1) + Text(first) +
                           page_end + Header(2) + "L55\r\n" + Ends(59);
    EXPECT_EQ(run.Run(lines), expected) << "laser " << laser;
  }
}

TEST(PrintJob, LastPageIsFilledToThePageLength) {
  // 6 header lines, the text lines and the filling make PageLength lines.
  for (int length : {13, 20, 66}) {
    // length - 12 is exactly one full page of text, 54 lines at 66. It must not start a second
    // page: 6 + 54 + 6 line ends and no form feed.
    for (int count : {0, 1, length - 12}) {
      JobRun run;
      run.page_length = static_cast<std::int16_t>(length);
      // Drops the three bytes of the page length command.
      std::string sent = run.Run(Numbered(count)).substr(3);
      std::size_t line_ends = 0;
      for (std::size_t p = sent.find(kCrLf); p != std::string::npos; p = sent.find(kCrLf, p + 2)) ++line_ends;
      EXPECT_EQ(line_ends, static_cast<std::size_t>(length)) << length << " " << count;
      EXPECT_EQ(sent.find(kFF), std::string::npos);
    }
  }
}

// Neither break character is printed itself. In "B~C" the B goes out, then the form feed and the
// next header, then C, so page 2 has one text line and 59 line ends of filling. Where the tilde is
// ignored, "BC" stays the second line of page 1 and 58 remain. After a form feed at the end of a
// line, the empty rest still takes a line on the new page.
TEST(PrintJob, FormFeedAndTildeBreaks) {
  const std::string start = Hex("1B 43 42") + Header(1);
  struct Case {
    const char* name;
    std::vector<Line> lines;
    std::uint16_t first_section;
    std::string expected;
  } cases[] = {
      {"form feed on a fresh page still ejects it", {{"\x0cX"}}, 0,
       start + kFF + Header(2) + "X\r\n" + Ends(59)},
      {"tilde on a fresh page does nothing", {{"~X"}}, 0, start + "X\r\n" + Ends(59)},
      {"tilde later on the page breaks", {{"A"}, {"B~C"}}, 0,
       start + "A\r\n" + "B" + kFF + Header(2) + "C\r\n" + Ends(59)},
      {"tilde in the line before the first section does nothing", {{"A"}, {"B~C"}}, 3,
       start + "A\r\nBC\r\n" + Ends(58)},
      {"tilde elsewhere with sections breaks", {{"A"}, {"B~C"}}, 2,
       start + "A\r\n" + "B" + kFF + Header(2) + "C\r\n" + Ends(59)},
      {"form feed mid-line", {{"A"}, {"B\x0c"}}, 0, start + "A\r\nB" + kFF + Header(2) + "\r\n" + Ends(59)},
  };
  for (const Case& c : cases) {
    JobRun run;
    run.first_section = c.first_section;
    EXPECT_EQ(Printable(run.Run(c.lines)), Printable(c.expected)) << c.name;
  }
}

TEST(PrintJob, ScreenOnlyLinesAreLeftOutAndNotCounted) {
  JobRun run;
  run.page_length = 13;  // one text line a page
  // If the hidden line were counted, it would use up page 1 and A would move to page 2. The line
  // marked as a cell is printed with its prefix and takes a page of its own.
  std::string sent = run.Run({{"-C-hidden"}, {"A"}, {"-C-cells", true}});
  EXPECT_EQ(Printable(sent), Printable(Hex("1B 43 0D") + Header(1) + "A\r\n" + kFF + Header(2) + "-C-cells\r\n" + Ends(6)));
}

TEST(PrintJob, EmphasisBecomesTheFamilysCodes) {
  // The literals are split because a hex escape takes in every hex digit that follows: "\x06b"
  // would be a single escape.
  const std::string text = "\x06" "b" "\x05" "\x10" "i" "\x11" "\x03" "u" "\x04";
  struct Case {
    bool laser;
    std::string line;
  } cases[] = {
      {false, Hex("1B 45") + "b" + Hex("1B 46 1B 34") + "i" + Hex("1B 35 1B 2D 01") + "u" + Hex("1B 2D 00")},
      {true, Hex("1B 28 73 35 42") + "b" + Hex("1B 28 73 30 42 1B 28 73 31 53") + "i" +
                 Hex("1B 28 73 30 53 1B 26 64 44") + "u" + Hex("1B 26 64 40")},
  };
  for (const Case& c : cases) {
    JobRun run;
    run.laser = c.laser;
    std::string sent = run.Run({{text}});
    // Found by searching, since the page length command is 3 bytes long in one family and 6 in the
    // other.
    std::size_t at = sent.find(Header(1)) + Header(1).size();
    EXPECT_EQ(Printable(sent.substr(at, c.line.size() + 2)), Printable(c.line + kCrLf)) << c.laser;
  }
}

// Codes 194, 193, 203 and 202 are expected unchanged even with the alternative set on; their
// second column is the same byte written in hex. With the set off, every code goes through as it
// is.
TEST(PrintJob, AlternativeLineDrawing) {
  struct Case {
    std::uint8_t c;
    char alt;
  } cases[] = {
      {196, '-'}, {205, '-'}, {179, '|'}, {186, '|'}, {191, '+'}, {187, '+'}, {218, '+'}, {201, '+'},
      {192, '+'}, {200, '+'}, {217, '+'}, {188, '+'}, {197, '+'}, {206, '+'}, {204, '+'}, {185, '+'},
      {195, '+'}, {180, '+'}, {194, '\xc2'}, {193, '\xc1'}, {203, '\xcb'}, {202, '\xca'}, {'a', 'a'},
  };
  for (const Case& c : cases) {
    for (bool alt : {false, true}) {
      JobRun run;
      run.alt = alt;
      std::string sent = run.Run({{std::string(1, static_cast<char>(c.c))}});
      char expected = alt ? c.alt : static_cast<char>(c.c);
      EXPECT_EQ(sent.substr(3 + Header(1).size(), 3), std::string(1, expected) + kCrLf) << int(c.c) << " " << alt;
    }
  }
}

TEST(PrintJob, MarginGoesInFrontCutTo255) {
  JobRun run;
  run.margin = 4;
  std::string sent = run.Run({{"abc"}, {std::string(254, 'x')}});
  std::string body = sent.substr(3 + Header(1).size());
  EXPECT_EQ(body.substr(0, 9), "    abc\r\n");
  // 4 blanks and 254 characters make 258, so the last 3 are lost and 251 remain. CR LF is not part
  // of the 255, which gives 257 bytes.
  EXPECT_EQ(body.substr(9, 257), "    " + std::string(251, 'x') + kCrLf);
}

// The form feed goes out before the question and the next header only after a yes, so a job
// stopped with N ends in a form feed. At 13 lines a page holds one text line. Two lines ask just
// once: the end of the last page brings no question.
TEST(PrintJob, PausesAskAtEveryNewPageAndNStopsAtOnce) {
  struct Case {
    const char* name;
    std::vector<Line> lines;
    std::vector<bool> answers;
    std::string expected;
    int questions;
    bool finished;
  } cases[] = {
      {"N at a form feed", {{"B\x0c" "C"}, {"D"}}, {false}, Hex("1B 43 0D") + Header(1) + "B" + kFF, 1, false},
      {"N at a full page", {{"A"}, {"B"}}, {false}, Hex("1B 43 0D") + Header(1) + "A\r\n" + kFF, 1, false},
      {"Y goes on", {{"A"}, {"B"}}, {true}, Hex("1B 43 0D") + Header(1) + "A\r\n" + kFF + Header(2) + "B\r\n" + Ends(6),
       1, true},
  };
  for (const Case& c : cases) {
    JobRun run;
    run.page_length = 13;
    run.pause = true;
    run.answers = c.answers;
    EXPECT_EQ(Printable(run.Run(c.lines)), Printable(c.expected)) << c.name;
    EXPECT_EQ(run.questions, c.questions) << c.name;
    EXPECT_EQ(run.finished, c.finished) << c.name;
  }
}

TEST(PrintJob, EscBeforeALineStopsWithoutFilling) {
  JobRun run;
  run.cancel_before_line = 3;
  EXPECT_EQ(run.Run(Numbered(5)), Hex("1B 43 42") + Header(1) + "L1\r\nL2\r\n");
  EXPECT_FALSE(run.finished);
}

}  // namespace

namespace {

// Leading blanks and a sign are accepted, anything after the digits is not, not even a blank.
// 32767 is the largest value of the 16-bit result, and one more gives no value instead of
// wrapping. Zero and negative numbers are read; whether a length is usable is not decided here.
TEST(PageLengthEntry, WholeNumbersOnly) {
  struct Case {
    const char* entry;
    std::optional<std::int16_t> value;
  } cases[] = {
      {"66", 66}, {"  13", 13}, {"+20", 20}, {"-5", -5}, {"0", 0}, {"32767", 32767},
      {"", std::nullopt}, {"abc", std::nullopt}, {"12a", std::nullopt}, {"20 ", std::nullopt},
      {"32768", std::nullopt}, {"1.5", std::nullopt}, {"+", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(output::ReadWholeNumber(c.entry), c.value) << '"' << c.entry << '"';
}

}  // namespace

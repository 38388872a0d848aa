#include "viewer/places/pipe_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "viewer/places/pipe_input.h"

namespace places {
namespace {

struct Taken {
  std::vector<std::string> lines;
  std::vector<bool> bold;
};

// The encoded lines of some input, fed whole or a byte at a time.
Taken Encode(std::string_view input, bool raw = false, bool by_bytes = false) {
  Taken taken;
  TerminalText text(
      [&taken](std::string_view encoded, const TextLineFacts& facts) {
        taken.lines.emplace_back(encoded);
        taken.bold.push_back(facts.all_bold);
      },
      raw);
  if (by_bytes) {
    for (char c : input) text.Feed(std::string_view(&c, 1));
  } else {
    text.Feed(input);
  }
  text.Finish();
  return taken;
}

struct EncodeCase {
  const char* name;
  std::string input;
  std::vector<std::string> lines;
  bool raw = false;
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

using namespace std::string_literals;

class PipeTextEncoding : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(PipeTextEncoding, GivesTheLinesWholeAndFedByteByByte) {
  const EncodeCase& c = GetParam();
  EXPECT_EQ(Encode(c.input, c.raw).lines, c.lines);
  EXPECT_EQ(Encode(c.input, c.raw, true).lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PipeTextEncoding,
    ::testing::Values(
        EncodeCase{"Plain", "one\ntwo\n", {"one", "two"}},
        EncodeCase{"LastLineWithoutLineFeed", "one\ntwo", {"one", "two"}},
        EncodeCase{"SgrBoldAndUnderline",
                   "a \x1b[1mbold\x1b[0m \x1b[4mu\x1b[24m\n",
                   {"a \x06"
                    "bold\x05 \x03u\x04"}},
        EncodeCase{"SgrWithoutNumbersResets", "\x1b[3mi\x1b[mz\n", {"\x10i\x11z"}},
        EncodeCase{"OverstrikeBold", "x\bxy\n", {"\x06x\x05y"}},
        EncodeCase{"OverstrikeUnderlineEitherWay", "_\bu v\b_\n", {"\x03u\x04 \x03v\x04"}},
        EncodeCase{"CarriageReturnStartsOver", "abc\rX\n", {"Xbc"}},
        EncodeCase{"CrLfEndsALine", "ab\r\ncd\r\n", {"ab", "cd"}},
        EncodeCase{"TabToTheNextEighth", "a\tb\n", {"a       b"}},
        EncodeCase{"OscDropped",
                   "a\x1b]0;title\x07"
                   "b\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\\n",
                   {"ablink"}},
        EncodeCase{"DcsApcDropped", "a\x1bPqqq\x1b\\b\x1b_apc\x1b\\c\n", {"abc"}},
        EncodeCase{"CursorMovesAndClearingDropped", "a\x1b[2J\x1b[H\x1b[10;5Hb\x1b[?25lc\x1b[K\n", {"abc"}},
        EncodeCase{"OtherEscapesDropped",
                   "a\x1b"
                   "7b\x1b(Bc\x1b=\n",
                   {"abc"}},
        EncodeCase{"AStringNeverEndedStopsAtTheLineEnd", "a\x1b]0;xx\nb\n", {"a", "b"}},
        EncodeCase{"ControlsShowAsCaretLetters",
                   "a\x01\x00"
                   "b\x7f\x0c\n"s,
                   {"a^A^@b^?^L"}},
        EncodeCase{"Utf8AsCodePage437", "caf\xc3\xa9 \xe2\x80\x99x\xe2\x80\x90\n", {"caf\x82 'x-"}},
        EncodeCase{"BadUtf8AndUnknownCharactersMarked",
                   "a\xff\xc3"
                   "b\xf0\x9f\x98\x80\xc0\xaf\n",
                   {"a\xa8\xa8"
                    "b\xa8\xa8\xa8"}},
        EncodeCase{"RawShowsTheEscapes", "\x1b[1mx\n", {"^[[1mx"}, true},
        EncodeCase{"TildeMakesACellLine",
                   "a~b\n",
                   {"\x00"
                    "a\x01~\x01"
                    "b\x01"s}},
        EncodeCase{"ProgramLineMarkerMakesACellLine", "[X]\n", {"\x00[\x01X\x01]\x01"s}},
        EncodeCase{"ColoursMakeAColourCellLine", "\x1b[31mrr\x1b[0mn\n", {"\x1b\x04r\x02\x07n\x01"}},
        EncodeCase{"BoldColourIsBrightAndEscaped",
                   "\x1b[1;32mg\n",
                   {"\x1b\x00\x00"
                    "2g\x01"s}},
        EncodeCase{"Colour256AndRgb",
                   "\x1b[38;5;196mR\x1b[38;2;0;0;255mB\n",
                   {"\x1b\x0cR\x01\x00\x00"
                    "1B\x01"s}},
        EncodeCase{"LongLinesGoOn", std::string(300, 'a') + "\n", {std::string(255, 'a'), std::string(45, 'a')}}),
    [](const ::testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

TEST(PipeText, BoldLinesAreToldApart) {
  const Taken taken = Encode("N\bNA\bA\nplain\n\x1b[1mX Y\x1b[0m\n");
  EXPECT_EQ(taken.bold, (std::vector<bool>{true, false, true}));
}

// Sections found in text read from a pipe: title, line, level.
std::vector<std::tuple<std::string, image::LineNumber, int>> SectionsOf(std::string_view text) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fds[1]);
  PipeInput input(fds[0], "t", {});
  while (!input.Ended()) input.ReadSome(1 << 20, true);
  close(fds[0]);
  const image::Document document = input.TakeDocument();
  std::vector<std::tuple<std::string, image::LineNumber, int>> found;
  for (std::size_t i = 1; i <= document.SectionCount(); ++i)
    found.emplace_back(document.SectionTitle(i), document.SectionStart(i), document.SectionLevel(i));
  return found;
}

TEST(PipeSections, AManualPagesHeadingsAndSubheadings) {
  const std::string page =
      "LS(1)        User Commands        LS(1)\n\n"
      "N\bNA\bAM\bME\bE\n       ls - list\n\n"
      "\x1b[1mSYNOPSIS\x1b[0m\n       \x1b[1mls\x1b[0m [OPTION]\n\n"
      "D\bDE\bES\bSC\bC\n   E\bEx\bxi\bit\bt s\bst\bta\bat\btu\bus\bs:\b:\n       -\b-a\ba, --all\n"
      "Exit:\n";
  using S = std::tuple<std::string, image::LineNumber, int>;
  EXPECT_EQ(SectionsOf(page),
            (std::vector<S>{{"NAME", 3, 1}, {"SYNOPSIS", 6, 1}, {"DESC", 9, 1}, {"Exit status:", 10, 2}}));
}

TEST(PipeSections, HelpTextGetsSectionsFromThreeColonLinesOn) {
  using S = std::tuple<std::string, image::LineNumber, int>;
  EXPECT_EQ(SectionsOf("Usage: x [OPTION]\nOptions:\n  -a  all\nExamples:\n  x -a\nReport bugs:\n  here\nMore:\n"),
            (std::vector<S>{{"Options", 2, 1}, {"Examples", 4, 1}, {"Report bugs", 6, 1}, {"More", 8, 1}}));
  EXPECT_TRUE(SectionsOf("Usage: x\nOptions:\n  -a\nExamples:\n  x -a\n").empty());
  // Not at column 1, or not capitals in bold: no section.
  EXPECT_TRUE(SectionsOf("  a:\n  b:\n  c:\nx\bxy\byz\bz\n").empty());
}

}  // namespace
}  // namespace places

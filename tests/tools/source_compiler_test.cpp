#include "tools/docimage/source_compiler.h"

#include <gtest/gtest.h>

#include "image/line_decoder.h"

namespace docimage {
namespace {

std::string Line(const image::DocumentImage& image, std::uint16_t line, bool keep_markers = true) {
  image::LineDecoderState state;
  return image::GetLineText(image, state, line, keep_markers);
}

std::string Stored(const image::DocumentImage& image, std::uint16_t line) {
  std::string out;
  for (std::size_t p = image::LineStart(image, line); image.text.bytes[p] != image::kLineEnd; ++p)
    out += static_cast<char>(image.text.bytes[p]);
  return out;
}

std::unique_ptr<image::DocumentImage> Compile(const std::string& source) {
  CompileResult result = CompileSource(source, "doc.docsrc");
  EXPECT_EQ(result.error, "");
  return std::move(result.image);
}

struct ErrorCase {
  // Becomes part of the test name, so it must be unique in its table and hold only letters, digits
  // and underscores.
  const char* name;
  std::string source;
  std::string error;  // the whole message
  CompileOptions options = {};
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; otherwise
// a failure would show the raw bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// What does not fit the classic image is an error only when a long image is
// not allowed.
const CompileOptions kClassic{.classicOnly = true};

class CompileErrors : public ::testing::TestWithParam<ErrorCase> {};

// An error must leave no image behind, and the error string must equal the expected message from
// file name to last word.
TEST_P(CompileErrors, NameFileLineAndFault) {
  CompileResult result = CompileSource(GetParam().source, "doc.docsrc", GetParam().options);
  EXPECT_EQ(result.image, nullptr);
  EXPECT_EQ(result.error, GetParam().error);
}

std::string Repeat(const std::string& line, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += line;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CompileErrors,
    ::testing::Values(
        ErrorCase{"LineTooLong", "ok\n" + std::string(256, 'x') + "\n",
                  "doc.docsrc:2:1: error: the line's plain text has 256 characters (at most 255; --wrap fills long lines)"},
        ErrorCase{"TabsCountEight", std::string(31, '\t') + "12345678\n",
                  "doc.docsrc:1:1: error: the line's plain text has 256 characters (at most 255; --wrap fills long lines)"},
        ErrorCase{"TooManyLines", Repeat("a\n", 16801), "doc.docsrc:16801:1: error: more than 16,800 lines", kClassic},
        ErrorCase{"AreaFull", Repeat(std::string(200, 'x') + "\n", 323),
                  "doc.docsrc:321:1: error: the text area would be over 64,512 bytes: the text needs 64,923 bytes, 411 too "
                  "many even with compression", kClassic},
        // 252 lines of 256 bytes fill the area exactly; one more CR is too much.
        ErrorCase{"AreaFullByOneByte", Repeat(std::string(255, 'x') + "\n", 252) + "\n",
                  "doc.docsrc:253:1: error: the text area would be over 64,512 bytes: the text needs 64,513 bytes, 1 too "
                  "many even with compression", kClassic},
        ErrorCase{"TooManySections", Repeat("@section s\nx\n", 57), "doc.docsrc:113:10: error: more than 56 sections", kClassic},
        ErrorCase{"TooManyBanners", "@banner a\n@banner b\n@banner c\n@banner d\nx\n",
                  "doc.docsrc:4:9: error: more than 3 banner lines"},
        ErrorCase{"TooManyInfoLines", Repeat("@info i\n", 11) + "x\n", "doc.docsrc:11:7: error: more than 10 information lines"},
        ErrorCase{"TitleTooLong", "@title " + std::string(31, 't') + "\nx\n",
                  "doc.docsrc:1:8: error: the title has 31 characters (at most 30)"},
        ErrorCase{"BannerTooLong", "@banner " + std::string(41, 'b') + "\nx\n",
                  "doc.docsrc:1:9: error: the banner line has 41 characters (at most 40)"},
        ErrorCase{"SectionTitleTooLong", "@section " + std::string(41, 's') + "\nx\n",
                  "doc.docsrc:1:10: error: the section title has 41 characters (at most 40)"},
        ErrorCase{"InfoTooLong", "@info " + std::string(59, 'i') + "\nx\n",
                  "doc.docsrc:1:7: error: the information line has 59 characters (at most 58)"},
        ErrorCase{"NoCodePage437", "x\nsnow \xE2\x98\x83 man\n",
                  "doc.docsrc:2:6: error: character U+2603 has no code page 437 code", {.strict = true}},
        ErrorCase{"BadUtf8", "caf\xC3\n", "doc.docsrc:1:4: error: the text is not valid UTF-8 (for a Latin-1 or code page 437 file give "
                  "--encoding latin1 or --encoding cp437)"},
        ErrorCase{"GlyphOfBoldCode", "a \xE2\x99\xA0 b\n",
                  "doc.docsrc:1:3: error: character U+2660 has code 06h, which acts as a control code in a line; write its "
                  "escape instead"},
        ErrorCase{"ControlCharacter", "a\x0C" "b\n", "doc.docsrc:1:2: error: control character U+000C (write \\f for a form feed)"},
        ErrorCase{"UnknownEscape", "a\\qb\n", "doc.docsrc:1:2: error: unknown escape \\q (write \\\\ for a backslash)"},
        ErrorCase{"LineStartsWithEsc", "\xE2\x86\x90 arrow\n",
                  "doc.docsrc:1:1: error: a text line cannot begin with byte 1Bh: it would start a cell line"},
        ErrorCase{"LineStartsWithNul", "\\x00x\n",
                  "doc.docsrc:1:1: error: a text line cannot begin with byte 00h: it would start a cell line"},
        ErrorCase{"CrInsideLine", "a\\x0Db\n", "doc.docsrc:1:1: error: byte 0Dh ends a line and cannot stand inside one"},
        ErrorCase{"SectionAfterLastLine", "x\n@section End\n", "doc.docsrc:2:1: error: the section starts after the last line"},
        ErrorCase{"NoLines", "@title Empty\n", "doc.docsrc: error: the document has no lines"},
        ErrorCase{"UnknownDirective", "@colour 3\n",
                  "doc.docsrc:1:2: error: unknown directive @colour (a text line that begins with @ is written \\@)"},
        ErrorCase{"NumberTooBig", "@scheme 256\nx\n", "doc.docsrc:1:9: error: the number 256 is above 255"},
        ErrorCase{"NumberTooLongToRead", "@scheme 18446744073709551617\nx\n", "doc.docsrc:1:9: error: a number from 0 to 255 is needed"},
        ErrorCase{"SettingTwice", "@scheme 1\n@scheme 2\nx\n", "doc.docsrc:2:9: error: @scheme is given twice"},
        ErrorCase{"LiteralWithoutCompression", "@literal\nx\n", "doc.docsrc:2:1: error: @literal needs @compress on"},
        ErrorCase{"CellsTooWide", "@cells a*200 b*56\n",
                  "doc.docsrc:1:8: error: the cell line is 256 characters wide (at most 255)"},
        ErrorCase{"BadRun", "@colour-cells 1F-A*3\n", "doc.docsrc:1:15: error: run \"1F-A*3\": write AA/C*N"},
        ErrorCase{"OverlapDisagrees", "abc\n@at 1\nxy\n", "doc.docsrc:3:1: error: the line overlaps line 1 with other bytes"},
        ErrorCase{"RawLineTooLong", "x\n@bytes " + Repeat("41 ", 255) + "42\n",
                  "doc.docsrc:2:1: error: the finished image is not sound: line 2: plain text longer than 255 characters"},
        ErrorCase{"RawCellLineCutShort", "@title t\n@bytes 1B 1F 41\n",
                  "doc.docsrc:2:1: error: the finished image is not sound: line 1: a run of its cell line reads past its CR"},
        ErrorCase{"PatchBreaksImage", "x\n@patch header 2470 00 00\n",
                  "doc.docsrc: error: the finished image is not sound: line count 0 is outside 1..16800"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompileSource, StandardHeaderValues) {
  auto image = Compile("one\ntwo\n");
  const image::ImageHeader& h = image->header;
  EXPECT_EQ(h.FirstByte, 1);
  EXPECT_EQ(h.Margin, 0);
  EXPECT_EQ(h.Title.length, 0);
  EXPECT_EQ(h.SectionCount, 0);
  EXPECT_EQ(h.OutputPermission, 3);
  EXPECT_EQ(h.Compressed, 0);
  EXPECT_EQ(h.SpareWords[0].Value(), 2);
  for (int i = 1; i < 7; ++i) EXPECT_EQ(h.SpareWords[i].Value(), 0);
  ASSERT_EQ(h.InfoCount, 9);
  for (int i : {0, 1, 3, 5, 7}) EXPECT_EQ(h.InfoLines[i].length, 0) << i;
  for (int i : {2, 4, 6, 8}) EXPECT_NE(h.InfoLines[i].length, 0) << i;
  // Spare room holds 49h: behind the title, unused entries, unused line starts.
  EXPECT_EQ(h.Title.chars[0], 0x49);
  EXPECT_EQ(h.BannerLines[0].length, 0x49);
  EXPECT_EQ(h.SectionTitles[55].chars[39], 0x49);
  EXPECT_EQ(h.LineStarts[2].Value(), 0x4949);
  EXPECT_EQ(h.SectionStarts[0].Value(), 0x4949);
  EXPECT_EQ(h.InfoLines[9].length, 0x49);
  EXPECT_EQ(h.InfoLines[2].chars[57], 0x49);
  // Lines packed from offset 0, each ending with CR, blanks behind.
  EXPECT_EQ(image::LineStart(*image, 1), 0);
  EXPECT_EQ(image::LineStart(*image, 2), 4);
  EXPECT_EQ(image->text.bytes[7], image::kLineEnd);
  EXPECT_EQ(image->text.bytes[8], ' ');
  EXPECT_EQ(image->text.bytes[image::kTextAreaSize - 1], ' ');
}

TEST(CompileSource, Settings) {
  auto image = Compile(
      "@title T\\sx\n@margin 5\n@scheme 15\n@menu-style 23\n@banner B1\n@banner\n@output 2\n"
      "@info only\n@section First\n@section Same line\nl1\n@section Third\nl2\n");
  const image::ImageHeader& h = image->header;
  EXPECT_EQ(h.Title.View(), "T x");
  EXPECT_EQ(h.Margin, 5);
  EXPECT_EQ(h.ColourScheme, 15);
  EXPECT_EQ(h.MenuStyle, 23);
  ASSERT_EQ(h.BannerCount, 2);
  EXPECT_EQ(h.BannerLines[0].View(), "B1");
  EXPECT_EQ(h.BannerLines[1].View(), "");
  EXPECT_EQ(h.OutputPermission, 2);
  ASSERT_EQ(h.InfoCount, 1);
  EXPECT_EQ(h.InfoLines[0].View(), "only");
  ASSERT_EQ(h.SectionCount, 3);
  EXPECT_EQ(h.SectionStartCount, 3);
  EXPECT_EQ(h.SectionTitles[1].View(), "Same line");
  EXPECT_EQ(h.SectionStarts[0].Value(), 1);
  EXPECT_EQ(h.SectionStarts[1].Value(), 1);
  EXPECT_EQ(h.SectionStarts[2].Value(), 2);
  EXPECT_EQ(Compile("@no-info\nx\n")->header.InfoCount, 0);
}

// Holds both sides of one line, so a case fails whether the compiler stores the wrong bytes or the
// decoder reads them differently.
struct LineCase {
  const char* name;
  std::string source;   // one document line (settings may come first)
  // Built with an explicit length where it contains 00h, because a plain literal would end at the
  // first one.
  std::string stored;   // the bytes of line 1 in the image
  std::string text;     // its plain text with emphasis codes kept
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CompileLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(CompileLines, StoreAndDecodeAsWritten) {
  auto image = Compile(GetParam().source);
  // Stops here, as both checks below dereference the image.
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Stored(*image, 1), GetParam().stored);
  EXPECT_EQ(Line(*image, 1), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CompileLines,
    ::testing::Values(LineCase{"Emphasis", "\\bb\\B \\ii\\I \\uu\\U\n",
                               "\x06"
                               "b\x05 \x10i\x11 \x03u\x04",
                               "\x06"
                               "b\x05 \x10i\x11 \x03u\x04"},
                      LineCase{"PageBreaks", "a\\fb~c\n",
                               "a\x0C"
                               "b~c",
                               "a\x0C"
                               "b~c"},
                      LineCase{"TabAndEscapes", "a\tb\\t\\\\\\@\\s\\x41\n", "a\tb\t\\@ A", "a        b        \\@ A"},
                      LineCase{"LeadingAt", "\\@home\n", "@home", "@home"}, LineCase{"CrLf", "x\r\n", "x", "x"},
                      LineCase{"ByteOrderMark", "\xEF\xBB\xBFx\n", "x", "x"},
                      LineCase{"Glyphs", "\xE2\x98\xBA\xE2\x94\x80\xC3\xA9\n", "\x01\xC4\x82", "\x01\xC4\x82"},
                      LineCase{"ScreenOnlyAndProgram", "-C-x\n", "-C-x", "-C-x"},
                      LineCase{"OwnHighBytesMakeALiteralLine", "@compress on\nthe \xE2\x94\x80 line\n",
                               "\x01the \xC4 line", "the \xC4 line"},
                      LineCase{"LeadingSmileMakesALiteralLine", "@compress on\n\xE2\x98\xBA the\n", "\x01\x01 the",
                               "\x01 the"},
                      LineCase{"SmileNeedsNoMarkerUncompressed", "\xE2\x98\xBA the\n", "\x01 the", "\x01 the"},
                      LineCase{"ExplicitLiteral", "@compress on\n@literal\n the \n", "\x01 the ", " the "},
                      LineCase{"HighBytesAreCharactersUncompressed",
                               "\xC3\x87"
                               "a\n",
                               "\x80"
                               "a",
                               "\x80"
                               "a"},
                      LineCase{"ColourCells", "@colour-cells 1F/A*3 4F/\xE2\x94\x80*80\n",
                               "\x1B\x1F"
                               "A\x03\x4F\xC4\x50",
                               "AAA" + std::string(80, '\xC4')},
                      LineCase{"CellEscapes", "@cells -*13 \\x09*1\n",
                               std::string("\x00-\x00\x00"
                                           "3\x00\x00"
                                           "1\x01",
                                           9),
                               std::string(13, '-') + " "},
                      LineCase{"LoneNulBeforeNul", "@cells \\x00*0\n",
                               std::string("\x00\x00\x00"
                                           "0\x00",
                                           5),
                               ""},
                      LineCase{"LoneNulBeforeOther", "@cells \\x00*5\n", std::string("\x00\x00\x05", 3), "     "},
                      LineCase{"EmptyCells", "@colour-cells\n", "\x1B", ""},
                      LineCase{"RawBytes", "@bytes 41 7F 42\n",
                               "A\x7F"
                               "B",
                               "A\x7F"
                               "B"},
                      LineCase{"VisibleTildeMakesACellLine", "\\~/.rc\tx\n",
                               std::string("\x00~\x01/\x01.\x01r\x01"
                                           "c\x01 \x08x\x01",
                                           15),
                               "~/.rc        x"},
                      LineCase{"EscapedProgramPrefix", "\\[X] done\n", "\x03\x04[X] done", "\x03\x04[X] done"},
                      LineCase{"EscapedScreenOnlyPrefix", "\\-C- x\n", "\x03\x04-C- x", "\x03\x04-C- x"},
                      LineCase{"PrefixEscapesInsideALineAreCharacters", "a\\[\\-\n", "a[-", "a[-"},
                      LineCase{"ScreenOnlyDirective", "@screen-only \\bx\\B\n", "-C-\x06x\x05", "-C-\x06x\x05"}),
    [](const auto& info) { return std::string(info.param.name); });

struct WarningCase {
  const char* name;
  std::string source;
  // The complete list in order; an empty one demands that nothing at all is reported.
  std::vector<std::string> warnings;  // every diagnostic, formatted
  CompileOptions options = {};
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

class CompileWarnings : public ::testing::TestWithParam<WarningCase> {};

// Warnings must not stop the build, so the image is required as well as the exact list of
// messages.
TEST_P(CompileWarnings, BuildAndSayWhatActsOtherThanItReads) {
  CompileResult result = CompileSource(GetParam().source, "doc.docsrc", GetParam().options);
  EXPECT_NE(result.image, nullptr) << result.error;
  std::vector<std::string> shown;
  for (const Diagnostic& d : result.diagnostics) shown.push_back(FormatDiagnostic("doc.docsrc", d));
  EXPECT_EQ(shown, GetParam().warnings);
}

// Today's code page 437 transliteration, as --cp437 asks for it.
const CompileOptions kCp437 = [] {
  CompileOptions options;
  options.cp437 = true;
  return options;
}();

// A std::string, so that the cases can join it to a literal with +.
const std::string kTildeWarning = "~ is a conditional page break: it never shows on screen (write \\~ to show it)";

INSTANTIATE_TEST_SUITE_P(
    Warnings, CompileWarnings,
    ::testing::Values(
        WarningCase{"TildeInText", "x\nsee ~/.bashrc\n", {"doc.docsrc:2:5: warning: " + kTildeWarning}},
        WarningCase{"TildeAfterAnEscape", "\\b\\B~x\n", {"doc.docsrc:1:5: warning: " + kTildeWarning}},
        WarningCase{"PageBreakLineIsMeant", "x\n~\n ~ \n", {}},
        WarningCase{
            "VisibleTildeWithEmphasis",
            "\\bx\\B \\~\n",
            {"doc.docsrc:1:7: warning: a ~ cannot be shown in a line with emphasis codes, a form feed, a "
             "leading \xE2\x98\xBA or over 255 characters: it stays a conditional page break that never shows"}},
        WarningCase{"ScreenOnlyPrefix",
                    "-C-x\n",
                    {"doc.docsrc:1:1: warning: the line begins with -C-: it shows on screen only and is left out when "
                     "printing or sending to a file (write @screen-only TEXT for such a line, or \\-C- to show the "
                     "characters)"}},
        WarningCase{"ScreenOnlyDirective", "@screen-only x\n", {}},
        WarningCase{"TaskListItem",
                    "[X] done\n",
                    {"doc.docsrc:1:1: warning: the line begins with [X but is no program line of the form "
                     "[X -P -S:COMMAND]TEXT; the screen hides it up to its first ] (write \\[X to show it as text)"}},
        WarningCase{"NoClosingBracket",
                    "[X:ls\n",
                    {"doc.docsrc:1:1: warning: the line begins with [X but is no program line of the form "
                     "[X -P -S:COMMAND]TEXT; the screen hides it up to its first ] (write \\[X to show it as text)"}},
        WarningCase{"ProgramLine", "[X -P:ls -l]List the folder\n", {}},
        WarningCase{"ParametersOf126Reach", "[X:prog " + std::string(126, 'a') + "]run\n", {}},
        WarningCase{"ParametersOver126AreCut",
                    "[X:prog  " + std::string(127, 'a') + "]run\n",
                    {"doc.docsrc:1:10: warning: the program's parameters have 127 characters: only the first 126 "
                     "reach the program"}},
        WarningCase{"TypographyInOneLineAtItsFirstPlace",
                    "\xE2\x80\x9Cq\xE2\x80\x9D\na \xE2\x80\xA6 \xE2\x80\xA6\n",
                    {"doc.docsrc:1:1: warning: typography: 2 curly quotes written as straight quotes, 2 ellipses "
                     "written as three dots"},
                    kCp437},
        WarningCase{"TypographyAtTheFirstOfItsKinds",
                    "a \xE2\x80\x93\n\xE2\x80\x9Cq\n",
                    {"doc.docsrc:1:3: warning: typography: 1 curly quote written as straight quotes, 1 dash written "
                     "as hyphens"},
                    kCp437},
        WarningCase{"EachKindCountedOnce",
                    "\xE2\x80\x9Cq\xE2\x80\x9D\n\xE2\x80\x93 \xE2\x80\x94 \xE2\x80\xA6\n"
                    "a\xC2\xA0"
                    "b\xE2\x80\x8B\n\xC5\x82\xC5\x91 \xC2\xBE \xE2\x82\xAC\n@title \xE2\x80\x98t\xE2\x80\x99\n",
                    {"doc.docsrc:1:1: warning: typography: 4 curly quotes written as straight quotes, 2 dashes "
                     "written as hyphens, 1 ellipsis written as three dots",
                     "doc.docsrc:3:2: warning: 1 special blank (non-breaking and others) written as blanks",
                     "doc.docsrc:3:4: warning: 1 invisible character (zero-width characters, soft hyphens, lone "
                     "accents) left out; the first is U+200B",
                     "doc.docsrc:4:1: warning: 2 letters without a code page 437 code transliterated; the first, "
                     "U+0142, as \"l\"",
                     "doc.docsrc:4:4: warning: 1 character without a code page 437 code transliterated; the first, "
                     "U+00BE, as \" 3/4\"",
                     "doc.docsrc:4:6: warning: 1 character without a code page 437 code or a transliteration written "
                     "as \"?\"; the first is U+20AC"},
                    kCp437}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompileSource, EveryFaultOfOneRunIsReported) {
  CompileResult result = CompileSource("a\\q\n@scheme x\ngood\n" + std::string(300, 'x') + "\n\xC3\n", "doc.docsrc");
  EXPECT_EQ(result.image, nullptr);
  std::vector<std::size_t> lines;
  for (const Diagnostic& d : result.diagnostics) lines.push_back(d.line);
  EXPECT_EQ(lines, (std::vector<std::size_t>{1, 2, 4, 5}));
  EXPECT_EQ(result.error, "doc.docsrc:1:2: error: unknown escape \\q (write \\\\ for a backslash)");
}

TEST(CompileSource, SectionsBehindAFaultyLineKeepTheirPlace) {
  CompileResult result = CompileSource("\\q\n@section S\n\\q\n" + std::string(57, '@') + "\n", "doc.docsrc");
  ASSERT_EQ(result.diagnostics.size(), 3u);
  EXPECT_EQ(result.diagnostics[2].line, 4u);
}

struct ShownCase {
  const char* name;
  std::vector<Diagnostic> diagnostics;
  std::vector<std::string> firstLines;  // the first lines written, in order
  std::string lastLine;
  std::size_t lineCount;
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

// n diagnostics on lines from..from + n - 1, errors or warnings.
std::vector<Diagnostic> Many(std::size_t from, std::size_t n, bool error) {
  std::vector<Diagnostic> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({from + i, 1, error, error ? "e" : "w"});
  return out;
}

std::vector<Diagnostic> Joined(std::vector<Diagnostic> a, const std::vector<Diagnostic>& b) {
  a.insert(a.end(), b.begin(), b.end());
  SortDiagnostics(a);
  return a;
}

class ShownDiagnostics : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownDiagnostics, ErrorsComeFirstThenWarningsInTheRoomLeft) {
  std::string shown = FormatDiagnostics("f", GetParam().diagnostics);
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < shown.size();) {
    std::size_t end = shown.find('\n', pos);
    lines.push_back(shown.substr(pos, end - pos));
    pos = end + 1;
  }
  ASSERT_EQ(lines.size(), GetParam().lineCount) << shown;
  const std::vector<std::string>& first = GetParam().firstLines;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first.size())), first);
  EXPECT_EQ(lines.back(), GetParam().lastLine);
}

INSTANTIATE_TEST_SUITE_P(
    Diagnostics, ShownDiagnostics,
    ::testing::Values(ShownCase{"AllShownWhenFew",
                                Joined(Many(1, 2, false), Many(3, 1, true)),
                                {"f:3:1: error: e", "f:1:1: warning: w"},
                                "f:2:1: warning: w",
                                3},
                      ShownCase{"AnErrorBehindManyWarnings",
                                Joined(Many(1, 60, false), Many(59, 1, true)),
                                {"f:59:1: error: e", "f:1:1: warning: w", "f:2:1: warning: w"},
                                "f: 1 error and 60 warnings in all; 0 errors and 11 warnings not shown",
                                51},
                      ShownCase{"ErrorsFillTheRoom",
                                Joined(Many(1, 10, false), Many(11, 70, true)),
                                {"f:11:1: error: e"},
                                "f: 70 errors and 10 warnings in all; 20 errors and 10 warnings not shown",
                                51},
                      ShownCase{"WarningsOnly",
                                Many(1, 51, false),
                                {"f:1:1: warning: w"},
                                "f: 0 errors and 51 warnings in all; 0 errors and 1 warning not shown",
                                51}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines of phrases: 255 characters each that compress well.
std::string PhraseLines(std::size_t n) {
  // The loop stops at 42 repeats, since a 43rd would pass 255. A line thus has 42 * 6 = 252
  // characters and takes 253 bytes with its end byte when stored uncompressed.
  std::string line;
  while (line.size() + 6 <= 255) line += " will ";
  return Repeat(line + "\n", n);
}

TEST(CompileSource, CompressionComesOnWhenTheTextWouldNotFitWithoutIt) {
  // Ten lines need 2,530 bytes, far below the limit, so the text stays uncompressed.
  auto fits = Compile(PhraseLines(10));
  EXPECT_EQ(fits->header.Compressed, 0);
  // 300 lines need 75,900 bytes, more than the 64,512 of the text area, so compression is switched
  // on without a directive.
  auto squeezed = Compile(PhraseLines(300));
  ASSERT_NE(squeezed, nullptr);
  EXPECT_EQ(squeezed->header.Compressed, 1);
  // The last line decodes to its full length, so nothing was cut to make the text fit.
  EXPECT_EQ(Line(*squeezed, 300).size(), 252u);
  // An explicit "off" is respected even when it makes the build fail. The classic option is
  // needed, as a long image could otherwise take the text.
  CompileResult refused = CompileSource("@compress off\n" + PhraseLines(300), "doc.docsrc", kClassic);
  EXPECT_NE(refused.error.find("the text needs 75,900 bytes (@compress on makes it fit)"), std::string::npos)
      << refused.error;
}

// Wrapping has to close emphasis at the end of each piece and open it again on the next, so that
// every line carries its own codes.
TEST(CompileSource, WrapFillsLongLinesAndCarriesEmphasis) {
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + " ";
  CompileOptions wrap{.wrap = true};
  CompileResult result = CompileSource("\t\\b" + words + "\\B\nshort line\n", "doc.docsrc", wrap);
  ASSERT_NE(result.image, nullptr) << result.error;
  const std::uint16_t count = result.image->header.LineCount.Value();
  // The long line becomes four: words 0 to 10, 11 to 21, 22 to 32 and 33 to 39. The short line is
  // the fifth.
  ASSERT_EQ(count, 5);
  // The tab is now eight blanks. With eleven words the width is 8 + 66 = 74; " word11" would bring
  // it to 81, over the limit of 78.
  EXPECT_EQ(Line(*result.image, 1), "        \x06word0 word1 word2 word3 word4 word5 word6 word7 word8 word9 word10\x05");
  // Emphasis is opened again here, while the indent of the first piece is not repeated.
  EXPECT_TRUE(Line(*result.image, 2).starts_with("\x06word11 ")) << Line(*result.image, 2);
  // Decoded without markers, because emphasis codes take no column and must not count towards the
  // width.
  for (std::uint16_t l = 1; l < 5; ++l) EXPECT_LE(Line(*result.image, l, false).size(), 78u) << l;
  EXPECT_EQ(Line(*result.image, 5), "short line");
  // With wrapAll a line far below 255 characters is filled too. At width 20, "one two three four"
  // has 18 characters and " five" would make 23.
  CompileOptions all{.wrap = true, .wrapAll = true, .width = 20};
  CompileResult narrow = CompileSource("one two three four five six\n", "doc.docsrc", all);
  ASSERT_NE(narrow.image, nullptr);
  EXPECT_EQ(Line(*narrow.image, 1), "one two three four");
  EXPECT_EQ(Line(*narrow.image, 2), "five six");
}

TEST(CompileSource, LinesCanBePlacedAndShared) {
  auto image = Compile("@at 100\nabc\nd\n@at 101\nbc\n");
  EXPECT_EQ(image::LineStart(*image, 1), 100);
  EXPECT_EQ(image::LineStart(*image, 2), 104);
  EXPECT_EQ(image::LineStart(*image, 3), 101);
  EXPECT_EQ(Line(*image, 3), "bc");
  EXPECT_EQ(image->text.bytes[0], ' ');
}

// Patches overwrite the finished image, after header defaults and text are in place. The offset is
// decimal and the bytes are hexadecimal: offset 10 receives 41h and 42h, which lie behind the only
// line and leave it unchanged.
TEST(CompileSource, PatchesComeLast) {
  auto image = Compile("x\n@patch header 0 07\n@patch text 10 41 42\n");
  EXPECT_EQ(image->header.FirstByte, 7);
  EXPECT_EQ(image->text.bytes[10], 'A');
  EXPECT_EQ(image->text.bytes[11], 'B');
}

}  // namespace
}  // namespace docimage

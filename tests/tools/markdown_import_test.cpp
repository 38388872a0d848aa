#include "tools/docimage/markdown_import.h"
#include "tools/docimage/markdown_parts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <sstream>

#include "image/document.h"
#include "image/line_decoder.h"
#include "image/long_image.h"
#include "platform/sha256.h"

namespace docimage {
namespace {

std::string Rule(char left, char cross, char right, std::initializer_list<std::size_t> widths) {
  std::string out(1, left);
  std::size_t i = 0;
  for (std::size_t w : widths) out += std::string(w + 2, '\xC4') + (++i < widths.size() ? cross : right);
  return out;
}

// Every line of an image as image::GetLineText gives it with the emphasis codes.
std::vector<std::string> Lines(const image::DocumentImage& image) {
  std::vector<std::string> lines;
  image::LineDecoderState state;
  for (std::uint16_t l = 1; l <= image.header.LineCount.Value(); ++l)
    lines.push_back(image::GetLineText(image, state, l, true));
  return lines;
}

// The same of a compiled result, a classic image or a long one.
std::vector<std::string> Lines(const CompileResult& result) {
  if (result.image) return Lines(*result.image);
  image::longimage::LongImage view;
  EXPECT_EQ(view.Open(result.longImage), "");
  const image::Document doc(std::move(view), nullptr);
  std::vector<std::string> lines;
  image::LineDecoderState state;
  for (image::LineNumber l = 1; l <= doc.LineCount(); ++l) lines.push_back(doc.GetLineText(l, state, true));
  return lines;
}

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(DOCVIEW_SOURCE_DIR) + "/tests/tools/fixtures/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

CompileResult Build(const std::string& markdown, MarkdownOptions options = {}) {
  return CompileMarkdown(markdown, "doc.md", options);
}

TEST(MarkdownImport, EveryConstructOfTheFixture) {
  MarkdownOptions cp437;
  cp437.compile.cp437 = true;  // the fixture's typography is transliterated
  CompileResult result = Build(ReadFixture("constructs.md"), cp437);
  ASSERT_FALSE(result.longImage.empty()) << result.error;  // it has links
  image::longimage::LongImage view;
  ASSERT_EQ(view.Open(result.longImage), "");
  const std::string bar = "\xB3";
  std::vector<std::string> expected = {
      "\x06The Fixture Handbook\x05",
      "",
      "Text before the \x10"
      "first\x11 section, with \x06strong\x05 words, \x03inline code\x04 and a link to",
      "follow.",
      "A hard break came before this line; curly 'quotes' -- and an ellipsis...",
      "",
      "\x06Lists and quotes\x05",
      "",
      "- a bullet",
      "- another with a long text that has to be filled into more than one line of",
      "  the viewer",
      "  - nested",
      "",
      "1. first",
      "2. second",
      "",
      "10. ten",
      "11. eleven",
      "",
      bar + " quoted \x10text\x11",
      bar,
      bar + " " + bar + " deeper",
      "",
      "- [x] done",
      "- [ ] open",
      "",
      "\x03\x04[X] not a program",
      "",
      "\x03\x04-C- not screen-only",
      "",
      "\x06"
      "Code, rules and tables\x05",
      "",
      "  code line one",
      "          tabbed ~/.bashrc",
      "",
      std::string(78, '\xC4'),
      "",
      Rule('\xDA', '\xC2', '\xBF', {4, 6, 5}),
      bar + " Left " + bar + " Centre " + bar + " Right " + bar,
      Rule('\xC3', '\xC5', '\xB4', {4, 6, 5}),
      bar + " a    " + bar + "   bb   " + bar + "   ccc " + bar,
      bar + " x    " + bar + "        " + bar + " 12345 " + bar,
      Rule('\xC0', '\xC1', '\xD9', {4, 6, 5}),
      "",
      "\x06"
      "A lower heading\x05",
      "",
      "[image: the alt text] and https://example.org/auto and see ~/.profile.",
  };
  EXPECT_EQ(Lines(result), expected);
  const image::Document doc(std::move(view), nullptr);
  EXPECT_EQ(doc.Title(), "The Fixture Handbook");
  ASSERT_EQ(doc.BannerLines().size(), 1u);
  EXPECT_EQ(doc.BannerLines()[0], "The Fixture Handbook");
  ASSERT_EQ(doc.SectionCount(), 4u);  // a long image keeps the lower heading's level
  EXPECT_EQ(doc.SectionTitle(2), "Lists and quotes");
  EXPECT_EQ(doc.SectionStart(1), 1u);
  EXPECT_EQ(doc.SectionStart(2), 7u);
  EXPECT_EQ(doc.SectionStart(3), 31u);
  // The lines with a ~ are drawn as cell lines, so that the ~ shows.
  image::LineDecoderState state;
  doc.GetLineText(34, state, true);
  EXPECT_TRUE(state.LastLineWasCellLine);
  // The link is data: its text shows, its target is in the link table.
  ASSERT_GE(doc.Long()->LinkCount(), 1u);
  const image::longimage::Link link = doc.Long()->LinkAt(0);
  EXPECT_EQ(doc.GetLineText(link.line, state, false).substr(link.first, link.end - link.first), "link");
  EXPECT_EQ(doc.Long()->TargetAt(link.target).text, "https://example.org/a");
  std::vector<std::string> warnings;
  for (const Diagnostic& d : result.diagnostics) warnings.push_back(FormatDiagnostic("doc.md", d));
  EXPECT_EQ(warnings, (std::vector<std::string>{"doc.md:5:1: warning: typography: 2 curly quotes written as "
                                                "straight quotes, 1 dash written as hyphens, 1 ellipsis written as "
                                                "three dots"}));
}

struct LayoutCase {
  const char* name;
  std::string markdown;
  std::vector<std::string> lines;
  MarkdownOptions options = {};
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class MarkdownLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MarkdownLayout, DecodesAsLaidOut) {
  CompileResult result = Build(GetParam().markdown, GetParam().options);
  ASSERT_TRUE(result.Built()) << result.error;
  EXPECT_EQ(Lines(result), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MarkdownLayout,
    ::testing::Values(
        LayoutCase{"LinksAtTheEndOfTheSection",
                   "# A\n[one](http://1) and [two](http://2)\n# B\n[three](http://3)\n",
                   {"\x06"
                    "A\x05",
                    "", "one[1] and two[2]", "", "[1] http://1", "[2] http://2", "",
                    "\x06"
                    "B\x05",
                    "", "three[1]", "", "[1] http://3"},
                   {.compile = {}, .linksAtEnd = true}},
        LayoutCase{"Width",
                   "one two three four five six seven\n",
                   {"one two three four", "five six seven"},
                   {.compile = {.width = 20}}},
        LayoutCase{"LongWordsStayWhole", "a " + std::string(90, 'u') + " b\n", {"a", std::string(90, 'u'), "b"}},
        LayoutCase{"WideCodeLinesAreMarked",
                   "```\n" + std::string(79, 'c') + "\n" + std::string(78, 'c') + "\n```\n",
                   {"\xAF " + std::string(79, 'c'), "  " + std::string(78, 'c')}},
        LayoutCase{"OrderedListNumbersAligned", "9. nine\n10. ten\n", {" 9. nine", "10. ten"}},
        LayoutCase{"EmptyItemKeepsItsBullet", "- \n- b\n", {"- ", "- b"}},
        LayoutCase{"HtmlTagsCarryNoText", "a <b>bold</b><br>c\n", {"a bold", "c"}},
        LayoutCase{"CommentsAreDropped",
                   "<!-- a leading comment -->\n\n# Title\n\ntext <!-- inline --> more\n",
                   {"\x06Title\x05", "", "text more"}},
        LayoutCase{"BlockHtmlShowsItsTextWithoutTags",
                   "<p align=\"center\">\n  Hi &amp; <b>bye</b>\n</p>\n<div><p>one</p><script>x()</script>two</div>\n",
                   {"Hi & bye", "one", "two"}},
        LayoutCase{"ImagesShowTheirDescription",
                   "![the *logo*](x.png), <img src=\"y.png\" alt=\"Logo\"> and ![](z.png)\n",
                   {"[image: the logo], [image: Logo] and [image]"}},
        LayoutCase{"FootnotesAreNumberedNotesAtTheEnd",
                   "Text[^b] and[^a].\n\n[^a]: Note A\n[^b]: Note *B*\n",
                   {"Text[1] and[2].", "",
                    "[1] Note \x10"
                    "B\x11",
                    "", "[2] Note A"}},
        LayoutCase{"StrikethroughBetweenTildes", "a ~~gone~~ b\n", {"a ~~gone~~ b"}},
        LayoutCase{"LongCodeLinesGoOnMarked",
                   "```\n" + std::string(300, 'c') + "\n```\n",
                   {"\xAF " + std::string(253, 'c'), "\x1A " + std::string(47, 'c')}},
        LayoutCase{"LineStartsThatWouldBeCellLines", "\xE2\x86\x90 back\n", {"\x03\x04\x1B back"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkdownImport, TitlesAreCutAtAWordWithAMark) {
  CompileResult result = Build("# " + std::string("The handbook of the many long words that go on") + "\ntext\n");
  ASSERT_NE(result.image, nullptr) << result.error;
  EXPECT_EQ(result.image->header.Title.View(), "The handbook of the many...");
  EXPECT_EQ(result.image->header.SectionTitles[0].View(), "The handbook of the many long words...");
}

TEST(MarkdownImport, TextBeforeTheFirstHeadingGetsASection) {
  CompileResult result = Build("intro\n\n# One\na\n# Two\nb\n");
  ASSERT_NE(result.image, nullptr) << result.error;
  const image::ImageHeader& h = result.image->header;
  ASSERT_EQ(h.SectionCount, 3);
  EXPECT_EQ(h.SectionTitles[0].View(), "One");  // named after the document's title
  EXPECT_EQ(h.SectionStarts[0].Value(), 1);
  EXPECT_EQ(h.SectionStarts[1].Value(), 3);
}

TEST(MarkdownImport, ALeadingCommentMakesNoSectionOfItsOwn) {
  CompileResult result = Build("<!-- generated; do not edit -->\n\n# One\na\n# Two\nb\n");
  ASSERT_NE(result.image, nullptr) << result.error;
  const image::ImageHeader& h = result.image->header;
  ASSERT_EQ(h.SectionCount, 2);
  EXPECT_EQ(h.SectionTitles[0].View(), "One");
  EXPECT_EQ(h.SectionStarts[0].Value(), 1);
}

TEST(MarkdownImport, TooManyHeadingsFoldTheLowerLevels) {
  std::string markdown;
  for (int one = 0; one < 10; ++one) {
    markdown += "# Part " + std::to_string(one) + "\n";
    for (int two = 0; two < 6; ++two) markdown += "## Chapter " + std::to_string(two) + "\n";
  }
  CompileResult result = Build(markdown);
  ASSERT_NE(result.image, nullptr) << result.error;
  EXPECT_EQ(result.image->header.SectionCount, 10);
  EXPECT_EQ(result.image->header.SectionTitles[9].View(), "Part 9");
}

TEST(MarkdownImport, StrictRefusesWhatHasNoCode) {
  CompileResult result = Build("a\n\nsay \xE2\x80\x9Chi\n", {.compile = {.strict = true}});
  EXPECT_EQ(result.image, nullptr);
  EXPECT_EQ(result.error, "doc.md:3:1: error: character U+201C has no code page 437 code");
}

std::string Times(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct BadInputCase {
  const char* name;
  std::string markdown;
  std::string first;  // the first diagnostic, formatted
  bool builds = false;
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class MarkdownBadInput : public ::testing::TestWithParam<BadInputCase> {};

// Headings that the classic menu cannot hold fold into bold lines while the
// text fits a classic image; a text too large for it becomes a long image
// whose sections keep every heading and its level.
TEST(MarkdownImport, ManyHeadingsFoldForTheClassicImageOrKeepTheirLevelsInALongOne) {
  MarkdownOptions classic;
  classic.compile.classicOnly = true;
  CompileResult folded = Build(Times("# h\n", 1000), classic);
  ASSERT_NE(folded.image, nullptr) << folded.error;
  EXPECT_EQ(folded.image->header.SectionCount, 56);
  EXPECT_EQ(FormatDiagnostic("doc.md", folded.diagnostics[0]),
            "doc.md:57:1: warning: more than 56 headings start sections: from \"h\" on they are bold lines, not in "
            "the section menu");

  CompileResult large = Build(Times("# Chapter\n\n## Part\n\ntext\n\n### Detail\n\n", 5000));
  ASSERT_FALSE(large.longImage.empty()) << large.error;
  EXPECT_NE(large.note.find("it has more than 16,800 lines"), std::string::npos) << large.note;
  image::longimage::LongImage image;
  ASSERT_EQ(image.Open(large.longImage), "");
  ASSERT_EQ(image.Sections().size(), 15000u) << "every heading of the first three levels";
  EXPECT_EQ(image.Sections()[0].level, 1);
  EXPECT_EQ(image.Sections()[1].level, 2);
  EXPECT_EQ(image.Sections()[2].level, 3);
  EXPECT_EQ(image.Sections()[3].level, 1);
  EXPECT_EQ(image.Sections()[3].title, "Chapter");
}

// A long line of a code block or an HTML block is cut to the line's room,
// measured once whatever its length: measuring it again for each byte cut
// made a megabyte line take minutes.
TEST(MarkdownImport, HeadingsPastTheMostALongImageHoldsAreNamedInAWarning) {
  std::string markdown;
  for (int i = 1; i <= 100'002; ++i) markdown += "# H" + std::to_string(i) + "\n";
  CompileResult result = Build(markdown);
  ASSERT_FALSE(result.longImage.empty()) << result.error;
  image::longimage::LongImage image;
  ASSERT_EQ(image.Open(result.longImage), "");
  EXPECT_EQ(image.SectionCount(), 100'000u);
  EXPECT_EQ(image.SectionAt(99'999).title, "H100000");
  std::vector<std::string> warnings;
  for (const Diagnostic& d : result.diagnostics) warnings.push_back(FormatDiagnostic("doc.md", d));
  EXPECT_EQ(warnings, (std::vector<std::string>{"doc.md:100001:1: warning: more than 100,000 headings start sections: "
                                                "from \"H100001\" on they are bold lines, not in the section menu"}));
}

TEST(MarkdownImport, LongLinesGoOnInOneMeasure) {
  struct Case {
    const char* name;
    std::string markdown;
    std::string first;  // the first line as the source holds it, after its gutter
    std::size_t lines;  // the source lines it takes
  };
  const std::string tabs = "\t" + Times("t", 300);
  const Case cases[] = {
      {"CodeBlock", "```\n" + Times("c", 100000) + "\n```\n", Times("c", 253), 396},
      {"IndentedCode", "    " + Times("i", 100000) + "\n", Times("i", 253), 396},
      {"HtmlBlock", "<div>" + Times("h", 100000) + "</div>\n", Times("h", 255), 393},
      {"TabTakesEightColumns", "```\n" + tabs + "\n```\n", "\t" + Times("t", 245), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportedSource imported = ImportMarkdown(c.markdown, {});
    EXPECT_LE(imported.measured, 2 * c.markdown.size());
    EXPECT_TRUE(imported.diagnostics.empty());
    const std::string first = imported.source.substr(0, imported.source.find('\n'));
    const std::size_t gutter = first.find(' ') + 1;  // the mark of a wide line, then a blank; none in a paragraph
    EXPECT_EQ(first.substr(gutter), c.first);
    EXPECT_EQ(static_cast<std::size_t>(std::count(imported.source.begin(), imported.source.end(), '\n')), c.lines);
  }
}

// A text too large to parse at once is parsed in parts: it is laid out as
// a whole would be, its lines named by the whole text's numbers, and a
// link finds a definition made in another part.
TEST(MarkdownImport, ATextParsedInPartsIsLaidOutAsOne) {
  const std::string chunk = "Text with [a link][r] and *emphasis*.\n\n- one\n- two\n\n```\ncode\n```\n\n";
  const std::size_t chunk_lines = 9, chunks = 4000;
  const std::string markdown = Times(chunk, chunks) + "[r]: http://r\n";
  MarkdownOptions options;
  options.sectionLevels = true;
  const ImportedSource whole = ImportMarkdown(markdown, options);
  ASSERT_TRUE(whole.diagnostics.empty()) << whole.diagnostics[0].message;
  ASSERT_GT(CutMarkdown(markdown, options.marksPerPart).parts.size(), 1u) << "the text must be parsed in parts";
  const std::vector<std::string> shown = {
      "Text with \\l[http://r]a link\\L and \\iemphasis\\I.", "", "- one", "- two", "", "  code", ""};
  // A blank line comes from the block after it.
  const std::vector<std::size_t> from = {1, 3, 3, 4, 6, 7, 10};
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = whole.source.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(whole.source.substr(at, end - at));
  ASSERT_EQ(lines.size(), chunks * shown.size() - 1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i], shown[i % shown.size()]) << "line " << i + 1;
    ASSERT_EQ(whole.origins[i], from[i % from.size()] + chunk_lines * (i / shown.size())) << "line " << i + 1;
  }
}

TEST_P(MarkdownBadInput, SaysWhereOrWhichLimit) {
  CompileResult result = Build(GetParam().markdown);
  EXPECT_EQ(result.image != nullptr, GetParam().builds) << result.error;
  ASSERT_FALSE(result.diagnostics.empty());
  EXPECT_EQ(FormatDiagnostic("doc.md", result.diagnostics[0]), GetParam().first);
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, MarkdownBadInput,
    ::testing::Values(
        BadInputCase{"InvalidUtf8", "ok\nab\xC3(\n",
                     "doc.md:2:3: error: the text is not valid UTF-8 (for a Latin-1 or code page 437 file give "
                     "--encoding latin1 or --encoding cp437)"},
        BadInputCase{"NulByte", std::string("ok\nx\0y\n", 7),
                     "doc.md:2:2: error: control character U+0000 (is this a binary file?)"},
        BadInputCase{"TableTooWide", "x\n\n|" + Times(" a |", 300) + "\n|" + Times("---|", 300) + "\n",
                     "doc.md:3:1: error: the table has 300 columns: at most 63 fit in a line of 255 characters"},
        BadInputCase{"NestingHundredDeep", Times(">", 100) + " deep\n",
                     "doc.md:1:30: warning: nesting this deep leaves too little room: deeper levels keep this "
                     "indentation",
                     true},
        BadInputCase{"OneBlockOfTooManyMarks", Times("w", 150'000) + "\nx\n",
                     "doc.md:1:1: error: lines 1 to 2 hold 150002 marks of Markdown (punctuation, line ends, w) with "
                     "no place between them to read them in parts: at most 100000 are read at once (part the text "
                     "with headings or with blank lines before paragraphs)"},
        BadInputCase{"NestingOverTheLimit", Times("> ", 1200) + "x\n",
                     "doc.md: error: the text is nested 1202 levels deep; at most 1000 are read"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each line of a long image made from Markdown keeps its style: headings
// their level, code blocks' lines (wherever they are nested) the code style,
// everything else prose.
TEST(MarkdownImport, ALongImageKeepsEachLinesStyle) {
  const std::string markdown =
      "# One\n\nProse line.\n\n## Two\n\n### Three\n\n#### Four\n\n    indented code\n    second\n\n"
      "- item\n\n  ```\n  nested code\n  ```\n\n##### Five\n\n###### Six\n\nLast.\n";
  MarkdownOptions options;
  options.compile.large = true;
  CompileResult result = Build(markdown, options);
  ASSERT_FALSE(result.longImage.empty()) << result.error;
  image::longimage::LongImage image;
  ASSERT_EQ(image.Open(result.longImage), "");
  EXPECT_EQ(image.Version(), image::longimage::kTableVersion);
  ASSERT_TRUE(image.HasLineStyles());
  std::vector<std::pair<std::string, int>> lines;
  for (std::uint32_t line = 1; line <= image.LineCount(); ++line) {
    std::string text;
    for (std::uint8_t b : image.LineBytes(line))
      if (b >= 0x20) text += static_cast<char>(b);
    lines.emplace_back(text, image.LineStyle(line));
  }
  const int code = image::longimage::kStyleCode;
  const std::vector<std::pair<std::string, int>> expected = {
      {"One", 1},
      {"", 0},
      {"Prose line.", 0},
      {"", 0},
      {"Two", 2},
      {"", 0},
      {"Three", 3},
      {"", 0},
      {"Four", 4},
      {"", 0},
      {"  indented code", code},
      {"  second", code},
      {"", 0},
      {"- item", 0},
      {"", 0},
      {"    nested code", code},
      {"", 0},
      {"Five", 5},
      {"", 0},
      {"Six", 6},
      {"", 0},
      {"Last.", 0},
  };
  EXPECT_EQ(lines, expected);
}

// Headings longer than a section record's room keep their whole titles in
// a long image, the records their titles cut at a word; so does the section
// made for the text in front of the first heading, and lines put in front
// of the others later do not move them to other sections.
TEST(MarkdownImport, ALongImageKeepsWholeSectionTitles) {
  const std::string first = "A first chapter whose heading runs on well past forty characters";
  const std::string second = "Another long heading, this one for the second level of sections";
  const std::string markdown =
      "Intro text.\n\n# " + first + "\n\nText.\n\n## Short\n\nMore.\n\n## " + second + "\n\nEnd.\n";
  MarkdownOptions options;
  options.compile.large = true;
  CompileResult result = Build(markdown, options);
  ASSERT_FALSE(result.longImage.empty()) << result.error;
  image::longimage::LongImage image;
  ASSERT_EQ(image.Open(result.longImage), "");
  EXPECT_EQ(image.Version(), image::longimage::kTableVersion);
  ASSERT_TRUE(image.HasFullTitles());
  std::vector<std::pair<std::string, std::string>> titles;
  for (std::uint32_t i = 0; i < image.SectionCount(); ++i)
    titles.emplace_back(image.SectionAt(i).title, image.FullTitle(i));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"A first chapter whose heading runs on...", first},
      {"A first chapter whose heading runs on...", first},
      {"Short", "Short"},
      {"Another long heading, this one for...", second},
  };
  EXPECT_EQ(titles, expected);
  EXPECT_EQ(image.CheckFully(platform::Sha256), "");
}

// A document source's long image has no styles to keep: it stays version 1.
TEST(MarkdownImport, ALongImageFromASourceHasNoStyleTable) {
  CompileOptions options;
  options.large = true;
  CompileResult result = CompileSource("Only a line\n", "doc.docsrc", options);
  ASSERT_FALSE(result.longImage.empty()) << result.error;
  image::longimage::LongImage image;
  ASSERT_EQ(image.Open(result.longImage), "");
  EXPECT_EQ(image.Version(), image::longimage::kVersion);
  EXPECT_FALSE(image.HasLineStyles());
}

}  // namespace
}  // namespace docimage

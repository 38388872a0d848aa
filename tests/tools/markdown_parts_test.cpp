#include "tools/docimage/markdown_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace docimage {
namespace {

// The first line of each part when the text is cut wherever it may be (a
// part of one mark is full): a cut is only made where no block goes on.
struct CutCase {
  const char* name;
  std::string markdown;
  std::vector<std::size_t> firstLines;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class MarkdownCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(MarkdownCut, CutsOnlyWhereNoBlockGoesOn) {
  const std::string& text = GetParam().markdown;
  const MarkdownParts cut = CutMarkdown(text, 1);
  std::vector<std::size_t> first_lines;
  std::size_t end = 0;
  for (const MarkdownPart& part : cut.parts) {
    first_lines.push_back(part.firstLine);
    EXPECT_EQ(part.begin, end) << "the parts follow one another";
    end = part.end;
  }
  EXPECT_EQ(end, text.size());
  EXPECT_EQ(first_lines, GetParam().firstLines);
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkdownCut,
                         ::testing::Values(CutCase{"Paragraphs", "a\n\nb\n\nc\n", {1, 3, 5}},
                                           CutCase{"NotInsideAParagraph", "a\nb\n\nc\n", {1, 4}},
                                           CutCase{"NotInsideAFence", "a\n\n```\n\nb\n```\n\nc\n", {1, 8}},
                                           CutCase{
                                               "AFenceClosedOnlyByItsOwnKind", "```\n\n~~~\n\nb\n````\n\nc\n", {1, 8}},
                                           CutCase{"NotInsideAnHtmlComment", "a\n\n<!--\n\nb\n-->\n\nc\n", {1, 8}},
                                           CutCase{"NotInsideRawHtml", "a\n\n<PRE>\n\nb\n</pre>\n\nc\n", {1, 8}},
                                           CutCase{"AnHtmlCommentOfOneLine", "a\n\n<!-- x -->\n\nb\n", {1, 5}},
                                           CutCase{"NotBeforeTheNextItemOfAList", "- a\n\n- b\n\nc\n", {1, 5}},
                                           CutCase{"NotBeforeAnItemsContinuation", "- a\n\n  b\n\nc\n", {1, 5}},
                                           CutCase{"NotBeforeAQuotesNextLine", "> a\n\n> b\n\nc\n", {1, 5}},
                                           CutCase{"BeforeAHeadingThatEndsAList", "- a\n# H\n", {1, 2}},
                                           CutCase{"NotBeforeAHeadingInsideAnHtmlBlock", "<div>\n# H\n\nc\n", {1, 4}},
                                           CutCase{"NotBeforeAHashtag", "a\n#tag\n", {1}},
                                           CutCase{"NotBeforeAnIndentedLine", "a\n\n    b\n", {1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Link definitions go with every part, so that a link finds one made in
// another part; a text of one part needs none of them.
TEST(MarkdownCut, EveryPartGetsTheDefinitions) {
  const std::string text = "See [x].\n\nAnd [y].\n\n[x]: http://x\n[y]: http://y \"Y\"\n\nz\n";
  const MarkdownParts cut = CutMarkdown(text, 1);
  EXPECT_EQ(cut.parts.size(), 3u);
  EXPECT_EQ(cut.definitions, "[x]: http://x\n[y]: http://y \"Y\"\n");
  EXPECT_EQ(cut.definitionLines, 2u);
  const MarkdownParts whole = CutMarkdown(text, 1000);
  ASSERT_EQ(whole.parts.size(), 1u);
  EXPECT_EQ(whole.definitions, "");
  const MarkdownParts footnoted = CutMarkdown(text + "\n[^1]: a note\n", 1);
  EXPECT_EQ(footnoted.parts.size(), 1u) << "a footnote is listed where it is first named, in one parse";
}

// Marks are what may each become a node of the parse: punctuation, line
// ends and w; fenced code or an HTML block, however long, is one node.
TEST(MarkdownCut, CountsMarksOutsideCodeAndHtml) {
  struct Case {
    std::string markdown;
    std::size_t marks;
  };
  const Case cases[] = {
      {"plain text\n", 1},        {"a*b* [c](d) & www\n", 11}, {"```\n*****\n```\n", 1},
      {"~~~\n\n*****\n", 1},      {"```\nx\n```\n*\n", 3},     {"<div>*****</div>\n", 1},
      {"<div>\n*****\n\n*\n", 3}, {"<!--\n*****\n-->\n", 1},   {"<!-- * -->\n*\n", 3},
  };
  for (const Case& c : cases) {
    const MarkdownParts cut = CutMarkdown(c.markdown, 1'000'000);
    ASSERT_EQ(cut.parts.size(), 1u);
    EXPECT_EQ(cut.parts[0].marks, c.marks) << c.markdown;
  }
}

}  // namespace
}  // namespace docimage

// Sorting files named on the command line, and the bytes docimage is given.
#include "viewer/files/file_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/files/docimage_run.h"

namespace files {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

struct MarkdownCase {
  const char* name;
  std::string text;
  bool markdown;
};

TEST(LooksLikeMarkdown, FirstLineHeadingOrSeveralMarks) {
  const MarkdownCase cases[] = {
      {"HeadingFirst", "\n\n# Title\ntext\n", true},
      {"SecondLevelFirst", "## Part\n", true},
      {"HashtagIsNoHeading", "#hashtag and more\n", false},
      {"PlainText", "Dear reader,\nthis is a letter.\n", false},
      {"OneHeadingLater", "intro\n# late\n", false},
      {"ThreeMarksLater", "intro\n## a\ntext\n## b\n```\ncode\n", true},
      {"SevenHashesIsNoHeading", "####### x\n", false},
  };
  for (const MarkdownCase& c : cases) EXPECT_EQ(LooksLikeMarkdown(Bytes(c.text)), c.markdown) << c.name;
}

TEST(LooksBinary, NulBytesInTheHead) {
  EXPECT_TRUE(LooksBinary(Bytes(std::string("ELF\0", 4))));
  EXPECT_FALSE(LooksBinary(Bytes("text\twith\x1b[1m escapes\n")));
  std::string late(70 * 1024, 'x');
  late += '\0';
  EXPECT_FALSE(LooksBinary(Bytes(late))) << "only the first 64 KB are looked at";
}

struct LayoutCase {
  const char* name;
  std::string in;
  std::string out;  // "" when the file goes as it is
  bool latin1;
};

TEST(PrepareForLayout, ControlsAsCaretsAndLatin1WhenNotUtf8) {
  const LayoutCase cases[] = {
      {"PlainUtf8", "caf\xC3\xA9 \t\f\r\n", "", false},
      {"EscapeAndBell", "a\x1b[31mb\x07", "a^[[31mb^G", false},
      {"NulAndDelete", std::string("x\0y\x7F", 4), "x^@y^?", false},
      {"Latin1", "caf\xE9\n", "", true},
      {"Latin1WithC1", "\x85q\xE9", "?q\xE9", true},
      {"CutSequenceIsNotUtf8", "ab\xC3", "", true},
  };
  for (const LayoutCase& c : cases) {
    const LayoutInput input = PrepareForLayout(Bytes(c.in));
    EXPECT_EQ(std::string(input.changed.begin(), input.changed.end()), c.out) << c.name;
    EXPECT_EQ(input.latin1, c.latin1) << c.name;
  }
}

TEST(NamedDiagnostics, TheFileNameStandsForStandardInput) {
  EXPECT_EQ(NamedDiagnostics("<stdin>:3:7: warning: a\n<stdin>: note: b\nother <stdin>\n", "docs/a.md"),
            "docs/a.md:3:7: warning: a\ndocs/a.md: note: b\nother <stdin>\n");
}

}  // namespace
}  // namespace files

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/core/digest.h"
#include "viewer/places/opening.h"

namespace places {
namespace {

using viewer_test::ImageBuilder;

ImageBuilder Sectioned() {
  ImageBuilder b;
  for (int i = 1; i <= 60; ++i) b.Line(i == 45 ? "The \x06" "Printer\x05 channel" : "text " + std::to_string(i));
  return b.Section("Starting", 1).Section("Printing", 20).Section("Sending to a file", 40);
}

struct OpeningCase {
  const char* name;
  std::vector<std::string> arguments;
  std::uint16_t line;  // 0: an error is expected
  std::string error;   // part of it
};
void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.name; }

class OpeningTest : public ::testing::TestWithParam<OpeningCase> {};

TEST_P(OpeningTest, OpensThereOrSaysWhyNot) {
  const OpeningCase& c = GetParam();
  image::Document image(Sectioned().Build());
  Edition edition = ReadEdition(image);
  ParsedCommandLine parsed = ParseCommandLine(c.arguments);
  ASSERT_EQ(parsed.error, "");
  StateStore store("");
  Opening opening = ResolveOpening(parsed.command, image, edition, store);
  if (c.line == 0) {
    EXPECT_NE(opening.error.find(c.error), std::string::npos) << opening.error;
    EXPECT_EQ(opening.error.find('\n'), std::string::npos);
  } else {
    EXPECT_EQ(opening.error, "");
    ASSERT_TRUE(opening.line);
    EXPECT_EQ(*opening.line, c.line);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpeningTest,
    ::testing::Values(
        OpeningCase{"Line", {"--line", "33"}, 33, ""},
        OpeningCase{"LastLine", {"--line=60"}, 60, ""},
        OpeningCase{"LineNotANumber", {"--line", "12a"}, 0, "--line needs a line number, not \"12a\""},
        OpeningCase{"LineNegative", {"--line", "-3"}, 0, "not \"-3\""},
        OpeningCase{"LineZero", {"--line", "0"}, 0, "lines count from 1"},
        OpeningCase{"LineBeyondTheEnd", {"--line", "61"}, 0, "the last is line 60 (in section \"Sending to a file\")"},
        OpeningCase{"SectionByPrefix", {"--section", "print"}, 20, ""},
        OpeningCase{"SectionUnknown", {"--section", "Prnting"}, 0, "the nearest is \"Printing\""},
        OpeningCase{"FindCaseBlindAcrossEmphasis", {"--find", "printer CHANNEL"}, 35, ""},
        OpeningCase{"FindEarly", {"--find", "text 3"}, 1, ""},
        OpeningCase{"FindNothing", {"--find", "absent"}, 0, "\"absent\" is not in the document"},
        OpeningCase{"CiteNonsense", {"--cite", "hello"}, 0, "is not a citation"},
        OpeningCase{"CiteBadDigest", {"--cite", "Book / line 3 / xyz"}, 0, "is not a citation"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Opening, ACitationOfThisEditionOpensAtItsLine) {
  image::Document image(Sectioned().Build());
  Edition edition = ReadEdition(image);
  const std::string cite = "text 1 / Printing / line 27 / " + viewer::ShortDigest(edition.digest.Hex());
  Opening opening = ResolveOpening(ParseCommandLine({"--cite", cite}).command, image, edition, StateStore(""));
  EXPECT_EQ(opening.line, 27);
  EXPECT_EQ(opening.notice, "");
  Opening beyond = ResolveOpening(
      ParseCommandLine({"--cite", "x / line 99 / " + viewer::ShortDigest(edition.digest.Hex())}).command, image, edition,
      StateStore(""));
  EXPECT_NE(beyond.error.find("beyond the end"), std::string::npos);
}

TEST(Opening, ACitationOfAnotherEditionFindsItsSectionAndSaysSo) {
  image::Document image(Sectioned().Build());
  Edition edition = ReadEdition(image);
  Opening opening = ResolveOpening(ParseCommandLine({"--cite", "x / Printing / line 7 / 0123456789ab"}).command,
                                   image, edition, StateStore(""));
  EXPECT_EQ(opening.line, 20) << "a line outside the section goes to its start";
  EXPECT_NE(opening.notice.find("0123456789ab"), std::string::npos);
  EXPECT_NE(opening.notice.find("Printing"), std::string::npos);
  Opening lost = ResolveOpening(ParseCommandLine({"--cite", "x / Gone / line 7 / 0123456789ab"}).command, image,
                                edition, StateStore(""));
  EXPECT_EQ(lost.line, 7);
  EXPECT_NE(lost.notice.find("(moved?)"), std::string::npos);
}

TEST(Opening, ACitationOfAnEditionWithAStateKeepsItsDistanceIntoTheSection) {
  testsupport::TempFolder folder;
  image::Document image(Sectioned().Build());
  Edition edition = ReadEdition(image);
  // The cited edition had "Printing" from line 10 (and 30 lines less before it).
  ReadingState other;
  other.digest = "0123456789ab" + std::string(52, '0');
  other.section_starts = {1, 10, 25};
  StateStore store(folder.path.string());
  ASSERT_EQ(store.Load(image, edition, "/bin/x").problem, "");
  ASSERT_EQ(store.Save(other), "");
  Opening opening = ResolveOpening(ParseCommandLine({"--cite", "x / Printing / line 14 / 0123456789ab"}).command,
                                   image, edition, store);
  EXPECT_EQ(opening.line, 24) << "four lines into the section, as in the cited edition";
  EXPECT_NE(opening.notice.find("found in Printing"), std::string::npos) << opening.notice;
}

TEST(Citation, ReadsTitleSectionLineAndDigest) {
  std::optional<Citation> c = ParseCitation("Foundlaw / 7 Printing / line 523 / 3f9a1c07be21");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->section, "7 Printing");
  EXPECT_EQ(c->line, 523);
  EXPECT_EQ(c->short_digest, "3f9a1c07be21");
  EXPECT_EQ(ParseCitation("Foundlaw / line 5 / 3f9a1c07be21")->section, "");
  EXPECT_FALSE(ParseCitation("Foundlaw / line 0 / 3f9a1c07be21"));
  EXPECT_FALSE(ParseCitation("Foundlaw / page 5 / 3f9a1c07be21"));
  EXPECT_FALSE(ParseCitation("Foundlaw / line 5 / 3F9A1C07BE21"));
}

}  // namespace
}  // namespace places

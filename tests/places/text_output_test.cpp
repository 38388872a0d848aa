#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/viewer_fixture.h"
#include "viewer/places/text_output.h"

namespace places {
namespace {

using viewer_test::ImageBuilder;

ImageBuilder Sample() {
  ImageBuilder b;
  b.Compressed()
      .Line("\x06" "Bold\x05 word")
      .Line("-C-shown on screen only")
      .Line("[X:prog]Run it")
      .Line("a\tb")
      .Line("page\x0C" "break~here")
      .Line("x\x84y")                 // a phrase code: " the "
      .Line("\x01" "caf\x82\x7F")     // a literal line: 82h and 7Fh are glyphs, not phrases
      .Line(viewer_test::ColourCellLine({{0x1F, 'A', 3}, {0x1F, '~', 1}}))
      .Line("trailing   ")
      .Section("Intro", 1)
      .Section("Second", 4);
  return b;
}

TEST(TextOutput, LinesAsTheScreenShowsThemWithSectionHeadings) {
  image::Document image(Sample().Build());
  Edition edition = ReadEdition(image);
  EXPECT_EQ(DocumentText(image, edition, {}),
            "# Intro\n"
            "Bold word\n"
            "shown on screen only\n"
            "Run it\n"
            "# Second\n"
            "a        b\n"
            "page breakhere\n"
            "x the y\n"
            "caf\xC3\xA9\xE2\x8C\x82\n"
            "AAA~\n"
            "trailing\n");
}

TEST(TextOutput, Cp437KeepsTheBytesAndASectionLimitsIt) {
  image::Document image(Sample().Build());
  Edition edition = ReadEdition(image);
  TextOptions options;
  options.cp437 = true;
  options.section = 2;
  EXPECT_EQ(DocumentText(image, edition, options),
            "# Second\na        b\npage breakhere\nx the y\ncaf\x82\x7F\nAAA~\ntrailing\n");
  options.section = 1;
  EXPECT_EQ(DocumentText(image, edition, options), "# Intro\nBold word\nshown on screen only\nRun it\n");
}

TEST(TextOutput, ALineCountOfTheDocumentPlusOnePerSection) {
  ImageBuilder builder;
  for (int i = 0; i < 16800; ++i) builder.Line("x");
  image::Document image(builder.NumberedSections(56, 300).Build());
  Edition edition = ReadEdition(image);
  const std::string text = DocumentText(image, edition, {});
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 16800 + 56);
}

TEST(TextOutput, AFailedWriteGivesItsReason) {
  image::Document image(Sample().Build());
  Edition edition = ReadEdition(image);
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_EQ(WriteDocumentText(full, image, edition, {}), ENOSPC);
  close(full);
  EXPECT_EQ(WriteDocumentText(-1, image, edition, {}), EBADF);
}

TEST(Edition, TitleFromTheHeaderOrTheFirstLineWithText) {
  EXPECT_EQ(ReadEdition(image::Document(ImageBuilder().Title("Handbook").NumberedLines(3).Build())).title, "Handbook");
  EXPECT_EQ(ReadEdition(image::Document(ImageBuilder().Lines({"", "   ", "\x06  FOUNDLAW \x05", "x"}).Build())).title,
            "FOUNDLAW");
}

TEST(Edition, SectionsByPrefixCaseBlindAndTheNearestTitle) {
  Edition edition = ReadEdition(image::Document(ImageBuilder()
                                                    .NumberedLines(30)
                                                    .Section("Printing", 1)
                                                    .Section("Print queue", 10)
                                                    .Section("Sending to a file", 20)
                                                    .Build()));
  EXPECT_EQ(edition.FindSection("print"), 1);
  EXPECT_EQ(edition.FindSection("PRINT Q"), 2);
  EXPECT_EQ(edition.FindSection("Send"), 3);
  EXPECT_EQ(edition.FindSection("Sned"), 0);
  EXPECT_EQ(edition.NearestSectionTitle("Sned"), "Sending to a file");
  EXPECT_EQ(edition.SectionLast(2), 19);
  EXPECT_EQ(edition.SectionLast(3), 30);
  EXPECT_EQ(edition.SectionOf(15), 2);
}

}  // namespace
}  // namespace places

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "image/line_layout.h"
#include "platform/cp437.h"
#include "tests/support/viewer_fixture.h"
#include "viewer/places/text_output.h"

namespace places {
namespace {

using viewer_test::ImageBuilder;

// Each line holds one kind of markup. Literals such as "\x06" "Bold" are split because a hex
// escape would otherwise take in the letters B, b or c that follow.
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

// A UTF-8 document's text and titles come out as they are, and with
// --cp437 by code page 437's codes or "?".
TEST(TextOutput, AUtf8DocumentAsItIsOrInCodePage437) {
  ImageBuilder b;
  b.Utf8()
      .Line("\x06\xCE\xB1\xCE\xB2\x05 caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC")
      .Line(viewer_test::ColourCellLine({{0x1F, 0xC9, 1}, {0x1F, 0xCD, 2}}))
      .Section("\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xAC", 1);
  const image::Document image = b.BuildDocument();
  ASSERT_TRUE(image.IsUtf8());
  const Edition edition = ReadEdition(image);
  EXPECT_EQ(DocumentText(image, edition, {}), "# Καλά\nαβ café 日本\n╔══\n");
  TextOptions cp437;
  cp437.cp437 = true;
  EXPECT_EQ(DocumentText(image, edition, cp437), "# ?\xE0??\n\xE0? caf\x82 ??\n\xC9\xCD\xCD\n");
}

TEST(TextOutput, ALineCountOfTheDocumentPlusOnePerSection) {
  ImageBuilder builder;
  for (int i = 0; i < 16800; ++i) builder.Line("x");
  image::Document image(builder.NumberedSections(56, 300).Build());
  Edition edition = ReadEdition(image);
  const std::string text = DocumentText(image, edition, {});
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 16800 + 56);
}

// Lines read as they lie (every byte shows as itself) and lines laid out
// come out as the window's layout shows them, in either kind of image.
TEST(TextOutput, EveryLineAsItsLayoutShowsIt) {
  const std::string lines[] = {"plain words",
                               "caf\x82 \x7F glyphs",  // a phrase code and 7Fh when compressed
                               "trailing  ",
                               "   indented",
                               "a~b",
                               "-C-hidden",
                               "-Conly a dash and C",
                               "[X:prog]Run",
                               "[not a program]",
                               "x\xFFy",
                               "tab\there",
                               "feed\x0C",
                               std::string(255, 'w'),
                               std::string(256, 'v') + "cut",
                               std::string(40, '\t') + "far",
                               ""};
  for (bool compressed : {false, true}) {
    ImageBuilder builder;
    builder.Compressed(compressed).Margin(3);
    for (const std::string& line : lines) builder.Line(line);
    for (bool long_image : {false, true}) {
      const image::Document image = long_image ? builder.BuildLong() : image::Document(builder.Build());
      image::LineDecoderState decoder, layout_decoder;
      for (image::LineNumber n = 1; n <= image.LineCount(); ++n) {
        image::LineLayout layout;
        image::LayOutLine(image.Line(n), compressed, 3, 0x07, layout_decoder, layout, image::LayoutParts::kVisible);
        std::string expected = layout.visible;
        std::replace(expected.begin(), expected.end(), '\x0C', ' ');
        while (!expected.empty() && expected.back() == ' ') expected.pop_back();
        EXPECT_EQ(ShownLineText(image, decoder, n), expected)
            << "line " << n << (compressed ? ", compressed" : "") << (long_image ? ", long image" : "");
      }
    }
  }
}

// A long text goes out whole and in order, in pieces, each line as
// ShownLineText gives it and each section's heading before it: runs of
// plain lines and the lines among them that are not.
TEST(TextOutput, ALongTextWrittenInPiecesIsEveryLineShown) {
  const std::string odd[] = {"trailing ", "a~b",    "-C-hidden",           "[X:p]Run",
                             "caf\x82",   "tab\tx", std::string(300, 'w'), ""};
  ImageBuilder builder;
  for (int i = 0; i < 30000; ++i)
    builder.Line(i % 997 == 5 ? odd[(i / 997) % 8] : "line " + std::to_string(i) + std::string(i % 90, '.'));
  builder.Section("One", 1).Section("Two", 700).Section("Three", 701).Section("Four", 9000);
  const image::Document image = builder.BuildLong();
  const Edition edition = ReadEdition(image);
  for (bool cp437 : {false, true}) {
    std::string expected;
    image::LineDecoderState decoder;
    std::size_t section = 0;
    for (image::LineNumber n = 1; n <= image.LineCount(); ++n) {
      for (; section < edition.section_starts.size() && edition.section_starts[section] == n; ++section)
        expected += "# " + edition.section_titles[section] + "\n";
      const std::string shown = ShownLineText(image, decoder, n);
      expected += (cp437 ? shown : platform::Cp437ToUtf8(shown)) + "\n";
    }
    ASSERT_GT(expected.size(), std::size_t{3} << 19);  // more than one piece
    TextOptions options;
    options.cp437 = cp437;
    EXPECT_TRUE(DocumentText(image, edition, options) == expected) << (cp437 ? "code page 437" : "UTF-8");
    char path[] = "/tmp/docview-text-out-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    EXPECT_EQ(WriteDocumentText(fd, image, edition, options), 0);
    std::string written(expected.size() + 1, '\0');
    EXPECT_EQ(pread(fd, written.data(), written.size(), 0), static_cast<ssize_t>(expected.size()));
    written.resize(expected.size());
    EXPECT_TRUE(written == expected) << (cp437 ? "code page 437" : "UTF-8");
    close(fd);
  }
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

#include "viewer/search/line_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/viewer_fixture.h"
#include "toolkit/toolkit.h"

namespace {

using search::LineHit;
using search::LineScanner;
using viewer_test::ImageBuilder;

// A long image's runs of plain lines are passed over by their stored bytes;
// the lines whose bytes do not show as themselves, each in a run of its
// own among plain ones, still give the hits a classic image's decoded text
// gives.
TEST(LineScanner, ALongImageFindsWhatItsDecodedLinesHold) {
  const std::vector<std::pair<int, std::string>> specials = {
      {300,
       "gr\x06"
       "ani\x05"
       "te"},  // emphasis inside a word
      {900,
       "in\x84"
       "end"},  // a phrase code when compressed
      {1500, "mica\tschist"},  // a Tab is eight blanks
      {2100, "-C-obsidian~"},  // hidden prefix and tilde are text here
      {2700, viewer_test::ColourCellLine({{0x1F, 'Z', 3}})},
      {3300, std::string(250, 'y') + " basalt"},  // cut at 255 characters
      {3900, "Stone Harbor"},
  };
  const char* const patterns[] = {"granite", "the end", "in",     "mica        schist", "mica schist", "-c-obsidian~",
                                  "zzz",     "basa",    "basalt", "stone harbor",       "k",           "ab c"};
  for (bool compressed : {false, true}) {
    ImageBuilder image;
    image.Compressed(compressed);
    int n = 1;
    for (const auto& [line, text] : specials) {
      for (; n < line; ++n) image.Line("ab c");
      image.Line(text);
      ++n;
    }
    for (; n <= 4200; ++n) image.Line("ab c");
    const image::Document classic(image.Build()), long_image = image.BuildLong();
    LineScanner whole(classic), runs(long_image);
    for (const char* text : patterns) {
      const std::string pattern = toolkit::UpperCase(text);
      // From each line on, as a repeat search goes on after a hit.
      for (image::LineNumber from = 1; from <= 4200; from += 97) {
        const LineHit expected = whole.Find(pattern, from, 4200), found = runs.Find(pattern, from, 4200);
        EXPECT_EQ(found.line, expected.line) << text << " from " << from << (compressed ? ", compressed" : "");
        EXPECT_EQ(found.position, expected.position) << text << " from " << from;
      }
    }
    EXPECT_EQ(runs.Find("GRANITE", 1, 4200).line, 300u);
    EXPECT_EQ(runs.Find("ZZZ", 1, 4200).line, 2700u);
    EXPECT_EQ(runs.Find("BASALT", 1, 4200).line, 0u);
  }
}

}  // namespace

// Keeping the place when text is filled to another width.
#include "viewer/files/file_list.h"

#include <gtest/gtest.h>

#include "tests/support/viewer_fixture.h"

namespace files {
namespace {

using viewer_test::ImageBuilder;

TEST(SameTextLine, TheLineThatHoldsTheSameWord) {
  const image::Document narrow = ImageBuilder().Lines({"a b c", "d e", "", "f g h i", "j"}).BuildDocument();
  const image::Document wide = ImageBuilder().Lines({"a b c d", "e", "", "f g h i j"}).BuildDocument();
  struct Case {
    image::LineNumber top, expected;
  };
  // d (the fourth word) stands at the end of the wide first line; the blank
  // line before f goes to the line of f; j to the line that holds it.
  for (const Case c : {Case{1, 1}, Case{2, 1}, Case{3, 4}, Case{4, 4}, Case{5, 4}})
    EXPECT_EQ(SameTextLine(narrow, c.top, wide), c.expected) << "top " << c.top;
  EXPECT_EQ(SameTextLine(wide, 4, narrow), 4u);
  // Beyond the words of the other layout: its last line.
  EXPECT_EQ(SameTextLine(narrow, 5, ImageBuilder().Lines({"a"}).BuildDocument()), 1u);
}

}  // namespace
}  // namespace files

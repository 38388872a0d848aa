#include <gtest/gtest.h>

#include <string>

#include "tests/support/viewer_fixture.h"
#include "viewer/places/relocate.h"

namespace places {
namespace {

using viewer_test::ImageBuilder;

// 40 lines "text 1".."text 40" in sections starting at 1, 11 and 21; the
// second edition has `inserted` lines before the third section, and line 30
// reworded.
ImageBuilder Book(int inserted, bool reworded = false, const char* third = "Third") {
  ImageBuilder b;
  for (int i = 1; i <= 40; ++i) {
    if (i == 21)
      for (int j = 1; j <= inserted; ++j) b.Line("new " + std::to_string(j));
    b.Line(i == 30 && reworded ? "text thirty" : i % 10 == 5 ? "" : "text " + std::to_string(i));
  }
  return b.Section("First", 1).Section("Second", 11).Section(third, static_cast<std::uint16_t>(21 + inserted));
}

struct RelocateCase {
  const char* name;
  int inserted;
  bool reworded;
  const char* third;
  std::uint16_t line;      // in the first edition
  std::uint16_t expected;  // in the second
  bool moved;
};
void PrintTo(const RelocateCase& c, std::ostream* os) { *os << c.name; }

class RelocateTest : public ::testing::TestWithParam<RelocateCase> {};

TEST_P(RelocateTest, FindsThePlaceByItsSectionAndText) {
  const RelocateCase& c = GetParam();
  image::Document before(Book(0).Build());
  places::Edition old_edition = ReadEdition(before);
  image::LineDecoderState decoder;
  Place place = MakePlace(before, decoder, old_edition, c.line);
  image::Document after(Book(c.inserted, c.reworded, c.third).Build());
  Place found = RelocatePlace(place, after, ReadEdition(after));
  EXPECT_EQ(found.line, c.expected);
  EXPECT_EQ(found.moved, c.moved);
  EXPECT_EQ(found.text, place.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelocateTest,
    ::testing::Values(RelocateCase{"Unchanged", 0, false, "Third", 27, 27, false},
                      RelocateCase{"TwentyLinesBeforeItsSection", 20, false, "Third", 27, 47, false},
                      RelocateCase{"BeforeTheInsertion", 20, false, "Third", 12, 12, false},
                      // Blank lines are many: the one at the same distance into the section.
                      RelocateCase{"BlankLineInItsSection", 20, false, "Third", 25, 45, false},
                      RelocateCase{"SectionRenamedTextFoundAnywhere", 20, false, "Renamed", 27, 47, false},
                      RelocateCase{"LineRewordedIsMarkedMovedNearItsPlace", 20, true, "Third", 30, 50, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Relocate, AStateMovesToTheNewEditionAndCountsWhatWasNotFound) {
  image::Document before(Book(0).Build());
  places::Edition old_edition = ReadEdition(before);
  image::LineDecoderState decoder;
  ReadingState state;
  state.digest = old_edition.digest.Hex();
  state.last = MakePlace(before, decoder, old_edition, 22, 8);
  state.bookmarks[2] = MakePlace(before, decoder, old_edition, 30);
  state.bookmarks[4] = MakePlace(before, decoder, old_edition, 3);
  image::Document after(Book(20, true).Build());
  places::Edition new_edition = ReadEdition(after);
  EXPECT_EQ(RelocateState(state, after, new_edition), 1);
  EXPECT_EQ(state.digest, new_edition.digest.Hex());
  EXPECT_EQ(state.last->line, 42);
  EXPECT_EQ(state.last->offset, 8);
  EXPECT_TRUE(state.bookmarks[2]->moved);
  EXPECT_EQ(state.bookmarks[4]->line, 3);
  EXPECT_EQ(state.section_starts, new_edition.section_starts);
}

}  // namespace
}  // namespace places

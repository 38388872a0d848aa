/*
 * Checks the text form of a ReadingState both ways: Sample must come back unchanged from
 * SerializeState and ParseState, and damaged texts must be refused with a reason. Most damaged
 * texts add one bad record to kHead, so that the record is what gets refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "viewer/places/reading_state.h"

namespace places {
namespace {

ReadingState Sample() {
  ReadingState state;
  state.digest = std::string(64, 'a');
  state.title = "Found law";
  // The byte 7Fh here, and the blanks, tab, percent sign and byte 82h below, must all survive a
  // format that separates fields by blanks.
  state.program = "/opt/docs/FD\x7FLAW.EXE";
  state.section_starts = {1, 40, 90};
  state.last = Place{523, 16, 3, "7 Printing", "  The printer % channel", false};
  state.bookmarks[0] = Place{12, 0, 0, "", "", false};
  state.bookmarks[8] = Place{90, 0, 0, "Odd \t title", "caf\x82 - with blanks  ", true};
  state.search_text = "two words";
  return state;
}

TEST(ReadingState, WrittenAndReadBackUnchanged) {
  const ReadingState state = Sample();
  const std::string text = SerializeState(state);
  ReadingState read;
  std::string why;
  ASSERT_TRUE(ParseState(text, read, why)) << why << "\n" << text;
  EXPECT_EQ(read, state);
  // One record per line, blanks only between fields.
  EXPECT_EQ(text.find("\t"), std::string::npos);
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(text.rfind(std::string(kStateMagic) + "\n", 0), 0u);
}

struct DamageCase {
  const char* name;
  std::string text;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamageTest, IsRefusedWithAReason) {
  ReadingState read;
  std::string why;
  EXPECT_FALSE(ParseState(GetParam().text, read, why));
  EXPECT_FALSE(why.empty());
}

const std::string kHead = std::string(kStateMagic) + "\ndigest " + std::string(64, 'b') + "\n";

// BookmarkTwice joins two records that differ only in their line, 12 and 13, so the repeated
// number is what is refused. MissingField has six values where the other marks have seven.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamageTest,
    ::testing::Values(DamageCase{"Empty", ""}, DamageCase{"Garbage", "\x7F" "ELF\x02\x01\x01\n"},
                      DamageCase{"OtherFormat", "docview-state 2\n"},
                      DamageCase{"CutShort", SerializeState(Sample()).substr(0, 200)},
                      DamageCase{"NoDigest", std::string(kStateMagic) + "\ntitle x\n"},
                      DamageCase{"ShortDigest", std::string(kStateMagic) + "\ndigest abc\n"},
                      DamageCase{"LineZero", kHead + "last 0 0 0 0 % %\n"},
                      DamageCase{"LineTooFar", kHead + "last 268435457 0 0 0 % %\n"},
                      DamageCase{"MissingField", kHead + "mark 1 12 0 0 0 %\n"},
                      DamageCase{"BookmarkTen", kHead + "mark 10 12 0 0 0 % %\n"},
                      DamageCase{"BookmarkTwice", kHead + "mark 1 12 0 0 0 % %\nmark 1 13 0 0 0 % %\n"},
                      DamageCase{"BadEscape", kHead + "search a%G0\n"},
                      DamageCase{"EscapeAtTheEnd", kHead + "search a%4\n"},
                      DamageCase{"MovedIsTwo", kHead + "last 5 0 0 2 % %\n"},
                      DamageCase{"TooLarge", kHead + "search " + std::string(kMaxStateFile, 'x') + "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadingState, RecordsOfALaterVersionArePassedOver) {
  ReadingState read;
  std::string why;
  // The unknown record stands first, so the search text is read only if parsing goes on after it.
  ASSERT_TRUE(ParseState(kHead + "colour 7\nsearch x\n", read, why)) << why;
  EXPECT_EQ(read.search_text, "x");
}

}  // namespace
}  // namespace places

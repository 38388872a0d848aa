#include <gtest/gtest.h>

#include <string>

#include "viewer/places/reading_state.h"

namespace places {
namespace {

ReadingState Sample() {
  ReadingState state;
  state.digest = std::string(64, 'a');
  state.title = "Found law";
  state.program = "/opt/docs/FD\x7FLAW.EXE";
  state.section_starts = {1, 40, 90};
  state.last = Place{523, 16, 3, "7 Printing", "  The printer % channel", false};
  state.bookmarks[0] = Place{12, 0, 0, "", "", false};
  state.bookmarks[8] = Place{90, 0, 0, "Odd \t title", "caf\x82 - with blanks  ", true};
  state.search_text = "two words";
  state.history = {{400, 0}, {12, 8}, {523, 16}};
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

INSTANTIATE_TEST_SUITE_P(
    Cases, DamageTest,
    ::testing::Values(
        DamageCase{"Empty", ""},
        DamageCase{"Garbage",
                   "\x7F"
                   "ELF\x02\x01\x01\n"},
        DamageCase{"OtherFormat", "docview-state 2\n"}, DamageCase{"CutShort", SerializeState(Sample()).substr(0, 200)},
        DamageCase{"NoDigest", std::string(kStateMagic) + "\ntitle x\n"},
        DamageCase{"ShortDigest", std::string(kStateMagic) + "\ndigest abc\n"},
        DamageCase{"LineZero", kHead + "last 0 0 0 0 % %\n"},
        DamageCase{"LineTooFar", kHead + "last 268435457 0 0 0 % %\n"},
        DamageCase{"MissingField", kHead + "mark 1 12 0 0 0 %\n"},
        DamageCase{"BookmarkTen", kHead + "mark 10 12 0 0 0 % %\n"},
        DamageCase{"BookmarkTwice", kHead + "mark 1 12 0 0 0 % %\nmark 1 13 0 0 0 % %\n"},
        DamageCase{"BadEscape", kHead + "search a%G0\n"}, DamageCase{"EscapeAtTheEnd", kHead + "search a%4\n"},
        DamageCase{"MovedIsTwo", kHead + "last 5 0 0 2 % %\n"}, DamageCase{"HistoryLineZero", kHead + "back 0 0\n"},
        DamageCase{"HistoryShiftTooWide", kHead + "back 5 256\n"},
        DamageCase{"HistoryOverTwoHundred",
                   [] {
                     std::string text = kHead;
                     for (int i = 1; i <= 201; ++i) text += "back " + std::to_string(i) + " 0\n";
                     return text;
                   }()},
        DamageCase{"TooLarge", kHead + "search " + std::string(kMaxStateFile, 'x') + "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadingState, RecordsOfALaterVersionArePassedOver) {
  ReadingState read;
  std::string why;
  // The unknown record stands first, so the search text is read only if parsing goes on after it.
  ASSERT_TRUE(ParseState(kHead + "colour 7\nsearch x\n", read, why)) << why;
  EXPECT_EQ(read.search_text, "x");
}

// Two viewers of one document: what the file holds (theirs) meets what this
// viewer changed since it read the file (base to ours). Bookmarks are nine
// characters, one a slot: "." is an empty slot, any other character the
// bookmark of that name. The last place and the search are one character
// too ("." for none).
struct MergeCase {
  const char* name;
  std::string base, ours, theirs;  // "marks last search"
  std::string merged;
  int lost = 0;
};
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

Place Named(char name) { return Place{static_cast<image::LineNumber>(name), 0, 0, "", std::string(1, name), false}; }

ReadingState StateOf(const std::string& text) {
  ReadingState state;
  state.digest = std::string(64, 'a');
  for (std::size_t i = 0; i < state.bookmarks.size(); ++i)
    if (text[i] != '.') state.bookmarks[i] = Named(text[i]);
  if (text[10] != '.') state.last = Named(text[10]);
  if (text[12] != '.') state.search_text = std::string(1, text[12]);
  return state;
}

std::string TextOf(const ReadingState& state) {
  std::string text;
  for (const std::optional<Place>& mark : state.bookmarks) text += mark ? mark->text : ".";
  text += ' ';
  text += state.last ? state.last->text : ".";
  text += ' ';
  text += state.search_text.empty() ? "." : state.search_text;
  return text;
}

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, KeepsTheChangesOfBoth) {
  const MergeCase& c = GetParam();
  ReadingState ours = StateOf(c.ours);
  ours.title = "Ours";
  ours.program = "/bin/ours";
  ours.section_starts = {1, 5};
  int lost = -1;
  const ReadingState merged = MergeState(StateOf(c.base), ours, StateOf(c.theirs), lost);
  EXPECT_EQ(TextOf(merged), c.merged);
  EXPECT_EQ(lost, c.lost);
  // The edition's own fields are this viewer's.
  EXPECT_EQ(merged.title, "Ours");
  EXPECT_EQ(merged.program, "/bin/ours");
  EXPECT_EQ(merged.section_starts, ours.section_starts);
}

// The history is this viewer's when it went somewhere since it read the
// file, and the other viewer's otherwise.
TEST(ReadingState, TheHistoryMergesAsTheLastPlaceDoes) {
  ReadingState base, ours, theirs;
  base.history = {{1, 0}};
  theirs.history = {{1, 0}, {7, 0}};
  int lost = 0;
  ours.history = base.history;
  EXPECT_EQ(MergeState(base, ours, theirs, lost).history, theirs.history);
  ours.history = {{1, 0}, {9, 8}};
  EXPECT_EQ(MergeState(base, ours, theirs, lost).history, ours.history);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTest,
    ::testing::Values(
        MergeCase{"NothingChanged", "1........ . .", "1........ . .", "1........ . .", "1........ . ."},
        MergeCase{"TheirAdditionStays", "......... . .", "......... . .", "1........ . .", "1........ . ."},
        MergeCase{"OurAdditionComes", "......... . .", "1........ . .", "......... . .", "1........ . ."},
        MergeCase{"BothAddedInOneSlot", "......... . .", "1........ . .", "2........ . .", "21....... . ."},
        MergeCase{"OursGoesToTheFirstFreeSlot", "......... . .", "..1...... . .", "2.3...... . .", "213...... . ."},
        MergeCase{"BothAddedTheSameOnce", "......... . .", "1........ . .", ".1....... . .", ".1....... . ."},
        MergeCase{"OurRemovalApplies", "12....... . .", "1........ . .", "12....... . .", "1........ . ."},
        MergeCase{"TheirRemovalStays", "12....... . .", "12....... . .", "1........ . .", "1........ . ."},
        MergeCase{"BothRemovedTheSame", "12....... . .", "1........ . .", "1........ . .", "1........ . ."},
        MergeCase{"RemovedHereReplacedThere", "12....... . .", "1........ . .", "13....... . .", "13....... . ."},
        MergeCase{"RemovedThereStillGone", "12....... . .", "12....... . .", ".2....... . .", ".2....... . ."},
        MergeCase{"ReplacedHere", "12....... . .", "13....... . .", "12....... . .", "13....... . ."},
        MergeCase{"RemovalMakesRoomForOurAddition", "123456789 . .", "a23456789 . .", "123456789 . .", "a23456789 . ."},
        MergeCase{"NoRoomLeft", "......... . .", "1........ . .", "23456789b . .", "23456789b . .", 1},
        MergeCase{"OurLastPlaceWins", "......... a .", "......... b .", "......... c .", "......... b ."},
        MergeCase{"TheirLastPlaceWhenOursIsAsRead", "......... a .", "......... a .", "......... c .", "......... c ."},
        MergeCase{"OurSearchWins", "......... . x", "......... . y", "......... . z", "......... . y"},
        MergeCase{"TheirSearchWhenOursIsAsRead", "......... . x", "......... . x", "......... . z", "......... . z"},
        MergeCase{"NothingOnDiskKeepsOurs", "......... . .", "12....... a x", "......... . .", "12....... a x"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace places

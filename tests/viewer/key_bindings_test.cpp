// The command loop's key table: lookup by case, keys that act through
// upper-casing, and agreement with the status rows and the README.
#include "viewer/core/key_bindings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/viewer_fixture.h"

namespace viewer_test {
namespace {

namespace key = platform::key;
namespace scan = platform::scan;
using platform::KeyEvent;
using viewer::Binding;
using viewer::FindBinding;
using viewer::KeyGroup;
using viewer::LetterCase;

std::string CommandOf(const Binding* b) { return b ? std::string(b->command) : "none"; }

// ---- Lookup ------------------------------------------------------------------

struct LookupCase {
  const char* name;
  KeyEvent typed;
  bool after_find;
  const char* command;  // CommandOf the expected row
};
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

Binding Row(std::uint8_t ch, const char* command, LetterCase letter_case) {
  Binding b{false, ch, command, KeyGroup::Finding, "", ""};
  b.letter_case = letter_case;
  return b;
}

// n and N apart, a letter bound in any case, and Enter only after a find.
const std::vector<Binding>& CaseTable() {
  static const std::vector<Binding> table = [] {
    std::vector<Binding> t = {Row('N', "Quit", LetterCase::AnyCase), Row('n', "FindNew", LetterCase::ExactCase),
                              Row('N', "FindRepeat", LetterCase::ExactCase), Row('I', "InfoBox", LetterCase::AnyCase),
                              Row(key::kEnter, "PrintText", LetterCase::AnyCase)};
    t.back().only_after_find = true;
    return t;
  }();
  return table;
}

class LookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LookupTest, FindsTheRowForTheKeyAsTyped) {
  const LookupCase& c = GetParam();
  EXPECT_EQ(CommandOf(FindBinding(CaseTable(), c.typed, c.after_find)), c.command);
}

const std::string kFindNew = "FindNew";
const std::string kFindRepeat = "FindRepeat";
const std::string kInfo = "InfoBox";
const std::string kPrint = "PrintText";

INSTANTIATE_TEST_SUITE_P(
    Cases, LookupTest,
    ::testing::Values(LookupCase{"ExactLowerWinsOverAnyCase", KeyEvent::Char('n'), false, kFindNew.c_str()},
                      LookupCase{"ExactUpperWinsOverAnyCase", KeyEvent::Char('N'), false, kFindRepeat.c_str()},
                      LookupCase{"AnyCaseTakesLower", KeyEvent::Char('i'), false, kInfo.c_str()},
                      LookupCase{"AnyCaseTakesUpper", KeyEvent::Char('I'), false, kInfo.c_str()},
                      LookupCase{"ExtendedCodeOfALetterIsNotThatLetter", KeyEvent::Ext('I'), false, "none"},
                      LookupCase{"EnterOutsideAFindDoesNothing", KeyEvent::Char(key::kEnter), false, "none"},
                      LookupCase{"EnterAfterAFind", KeyEvent::Char(key::kEnter), true, kPrint.c_str()},
                      LookupCase{"UnboundLetter", KeyEvent::Char('z'), false, "none"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Upper-casing --------------------------------------------------------------

// The command loop upper-cases every key, extended keys too: an extended
// code 61h..7Ah acts as the code 20h lower. The table names those keys.
TEST(KeyTable, ExtendedCodesActAsTheirUpperCasedCode) {
  // The counter is an int because an eight-bit one would wrap from 255 to 0 and the loop would not
  // end.
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(CommandOf(FindBinding(viewer::CommandBindings(), KeyEvent::Ext(c), false)),
              CommandOf(FindBinding(viewer::CommandBindings(), KeyEvent::Ext(key::Upper(c)), false)))
        << "scan code " << code;
  }
}

// What one key press led to. The defaulted comparison needs all three members to agree, so a key
// that changes nothing on the screen but calls a hook still differs from one that does nothing.
struct Outcome {
  std::string screen;
  std::string hooks;
  std::optional<int> exit;
  bool operator==(const Outcome&) const = default;
};

// Sections, a page down and a column right, so that every command has
// something to change; then one key.
Outcome Press(KeyEvent typed) {
  ViewerFixture f(ImageBuilder().NumberedLines(120).NumberedSections(3, 40).Output(3));
  f.Key(key::kEnter).Ext(scan::kPgDn).Ext(scan::kRight);
  f.platform.scripted_keyboard.Push(typed);
  Outcome out;
  using viewer::Guard;
  viewer::CommandTable& commands = f.viewer->commands;
  commands.Add({"FindNew", Guard::None, [&] { out.hooks += "find "; }});
  commands.Add({"FindRepeat", Guard::None, [&] { out.hooks += "repeat "; }});
  commands.Add({"SendToFile", Guard::MaySendToFile, [&] { out.hooks += "file "; }});
  commands.Add({"PrintText", Guard::MayPrint, [&] { out.hooks += "print "; }});
  commands.Add({"ChooseProgram", Guard::None, [&] { out.hooks += "programs "; }});
  out.exit = f.StartAndRun();
  out.screen = f.Describe();
  return out;
}

TEST(KeyTable, CommandLoopActsOnUpperCasedKeys) {
  // Codes 61h to 7Ah are tried both as extended codes and as characters. Extended 61h, for one,
  // must do the same as extended 41h. Each side of a comparison gets a new viewer, so no key sees
  // the effects of another.
  for (int code = 'a'; code <= 'z'; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    EXPECT_TRUE(Press(KeyEvent::Ext(c)) == Press(KeyEvent::Ext(key::Upper(c)))) << "scan code " << code;
    EXPECT_TRUE(Press(KeyEvent::Char(c)) == Press(KeyEvent::Char(key::Upper(c)))) << "letter " << static_cast<char>(c);
  }
}

// ---- Agreement ---------------------------------------------------------------

// The README's key table, one "| group | keys | what they do |" line a row.
std::vector<std::string> ReadmeKeyRows() {
  // If the file cannot be opened the loop does not run and the result is empty, which then shows
  // as a mismatch with the expected rows.
  std::ifstream in(DOCVIEW_SOURCE_DIR "/README.md");
  std::vector<std::string> rows;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line == "| Group | Keys | What they do |") {
      inside = true;
      std::getline(in, line);  // the rule under the heading
      continue;
    }
    // The first line that is not a table row ends the reading, so later tables in the README are
    // left out.
    if (inside && !line.starts_with("|")) break;
    if (inside) rows.push_back(line);
  }
  return rows;
}

TEST(KeyTable, ReadmeListsEveryShownKey) {
  std::vector<std::string> expected;
  // Each help row is rebuilt as the exact table line, and the two lists are compared in order. A
  // change of wording, spacing or sequence on one side therefore fails until the other follows.
  for (const viewer::KeyHelpRow& row : viewer::KeyHelpRows(viewer::CommandBindings()))
    expected.push_back("| " + std::string(viewer::GroupName(row.group)) + " | " + row.keys + " | " + std::string(row.description) + " |");
  EXPECT_EQ(ReadmeKeyRows(), expected);
}

// Every key the title and status rows offer is bound, and listed.
TEST(KeyTable, StatusRowHintsAreBoundKeys) {
  ViewerFixture f(ImageBuilder().NumberedLines(50).NumberedSections(2, 20).Output(3));
  // Leaves the menu that two sections open with, so that the rows read below are those of the text
  // view.
  f.Key(key::kEnter);
  f.StartAndRun();
  const std::string rows = f.RowBytes(1) + f.RowBytes(f.StatusRow());
  std::vector<KeyEvent> offered;
  // A hint such as <Q>uit gives the character between the brackets. The assertion stops the test
  // if a bracket holds more than one character.
  for (std::size_t at = rows.find('<'); at != std::string::npos; at = rows.find('<', at + 1)) {
    ASSERT_EQ(rows[at + 2], '>') << rows;
    offered.push_back(KeyEvent::Char(static_cast<std::uint8_t>(rows[at + 1])));
  }
  const struct {
    // These hints have no brackets and are looked up by their text. Codes 18h and 19h are the up
    // and down arrows.
    std::string text;
    std::vector<std::uint8_t> scans;
  } k_named[] = {{"\x18/\x19", {scan::kUp, scan::kDown}}, {"PgUp/Dn", {scan::kPgUp, scan::kPgDn}}, {"Hm", {scan::kHome}}, {"End", {scan::kEnd}}};
  for (const auto& named : k_named) {
    EXPECT_NE(rows.find(named.text), std::string::npos) << named.text;
    for (std::uint8_t s : named.scans) offered.push_back(KeyEvent::Ext(s));
  }
  // The named hints supply 6 keys, which leaves 7 from the brackets. The fixed total catches a
  // hint that has dropped off the rows, which the loop below could not notice.
  EXPECT_EQ(offered.size(), 13u) << rows;
  for (const KeyEvent& k : offered) {
    // Looked up as outside a search, so a key that works only after a find would not do as an
    // offered key.
    const Binding* b = FindBinding(viewer::CommandBindings(), k, false);
    ASSERT_NE(b, nullptr) << "offered key " << int(k.ch) << "/" << int(k.scan);
    EXPECT_FALSE(b->hidden) << b->key_name;
  }
}

}  // namespace
}  // namespace viewer_test

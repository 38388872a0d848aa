// / and ? with regular expressions (Alt-R): line by line, marks on the
// matched characters, a bad expression named, a costly one given up.
#include <gtest/gtest.h>

#include <string>

#include "platform/keys.h"
#include "platform/regex.h"
#include "tests/search/search_fixture.h"

namespace {

using search_test::Document;
using search_test::FindFixture;
namespace key = platform::key;
namespace scan = platform::scan;

int CurrentLine(FindFixture& f) { return static_cast<int>(f.find.PlaceOf(f.find.state.CurrentHit).first.line); }

TEST(RegexFind, AltRIsShownOnThePrompt) {
  FindFixture f(Document(100));
  f.Start();
  f.fx().Ext(scan::kAltR);
  f.fx().Run();
  EXPECT_TRUE(f.StatusSays("Regular expressions for / and ?: on")) << f.Status();
  f.fx().Key('/');
  f.fx().Run();  // the keys run out in the prompt
  EXPECT_TRUE(f.StatusSays(" Find (regular expression): ")) << f.Status();
}

TEST(RegexFind, AltRMakesSlashTakeAnExpression) {
  if (!platform::regex::Available()) GTEST_SKIP() << "no libpcre2-8 here";
  FindFixture f(Document(100, {{20, "colour 42"}, {40, "color 7"}, {60, "colr 9"}}));
  f.Start();
  f.fx().Ext(scan::kAltR).Key('/').Text("colou?r [0-9]+$").Key(key::kEnter);
  f.fx().Run();
  EXPECT_EQ(CurrentLine(f), 20);
  ASSERT_EQ(f.find.state.Hits.size(), 2u);
  // The hit covers "color 7" whole: its first and last characters.
  const search::HitPlace second = f.find.PlaceOf(1);
  EXPECT_EQ(second.first.line, 40u);
  EXPECT_EQ(second.last.column - second.first.column, 6);
  f.fx().Key('n');
  f.fx().Run();
  EXPECT_EQ(CurrentLine(f), 40);
  // Off again: the same text is looked for as it is written.
  f.fx().Ext(scan::kAltR).Key('/').Text("colou?r").Key(key::kEnter);
  f.fx().Run();
  EXPECT_TRUE(f.StatusSays("Not found")) << f.Status();
}

TEST(RegexFind, ABadOrCostlyExpressionIsSaidAndNothingHangs) {
  if (!platform::regex::Available()) GTEST_SKIP() << "no libpcre2-8 here";
  FindFixture f(Document(50, {{10, std::string(40, 'a') + "!"}}));
  f.Start();
  f.fx().Ext(scan::kAltR).Key('/').Text("[a-").Key(key::kEnter);
  f.fx().Run();
  EXPECT_TRUE(f.StatusSays("Regular expression: missing terminating ]")) << f.Status();
  // Backtracking without end on line 10: the search stops there.
  f.fx().Key('/').Text("^(a|a?)+$").Key(key::kEnter);
  f.fx().Run();
  EXPECT_TRUE(f.StatusSays("Regular expression too costly: the search gave up")) << f.Status();
}

}  // namespace

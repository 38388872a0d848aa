#include "viewer/runner/program_line.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

struct ParseCase {
  const char* text;
  const char* name;
  const char* params;
  bool no_pause;
  bool no_swap;
  bool has_command;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.text; }

class ParseProgramLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseProgramLineTest, ReadsTheMarker) {
  const ParseCase& c = GetParam();
  ProgramLine line = ParseProgramLine(c.text);
  EXPECT_EQ(line.ProgramName, c.name);
  EXPECT_EQ(line.ParameterText, c.params);
  EXPECT_EQ(line.NoPauseAfterRun, c.no_pause);
  EXPECT_EQ(line.NoSwapOption, c.no_swap);
  EXPECT_EQ(line.HasCommand, c.has_command);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseProgramLineTest,
    ::testing::Values(
        ParseCase{"[X:prog] Run it", "PROG", "", false, false, true},
        ParseCase{"[X -P -S:edit.com] Edit", "EDIT.COM", "", true, true, true},
        ParseCase{"[X-p-s:x]", "X", "", true, true, true},
        ParseCase{"[X  -s :x]", "X", "", false, true, true},
        // any other letter is passed over, and only two options are read
        ParseCase{"[X -Q -P:x]", "X", "", true, false, true},
        ParseCase{"[X -Q -Q -P:x]", "X", "", false, false, true},
        // the parameter text loses its leading blanks and keeps its case
        ParseCase{"[X:tool   Hello  World ] text", "TOOL", "Hello  World ", false, false, true},
        ParseCase{"[X:tool    ] text", "TOOL", "", false, false, true},
        ParseCase{"[X:MixedCase.Exe a]", "MIXEDCASE.EXE", "a", false, false, true},
        // the first "]" after the ":" ends the command; "]" before it does not
        ParseCase{"[X:a b]c] shown", "A", "b", false, false, true},
        ParseCase{"[X -]x:a]", "A", "", false, false, true},
        ParseCase{"[X:] nothing", "", "", false, false, true},
        // a marker without its ":" or its "]" names nothing
        ParseCase{"[X prog] no colon", "", "", false, false, false},
        ParseCase{"[X:prog no bracket", "", "", false, false, false},
        ParseCase{"[X -P", "", "", true, false, false}));

}  // namespace
}  // namespace runner

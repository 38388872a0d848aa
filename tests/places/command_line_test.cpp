/*
 * Checks how ParseCommandLine turns a list of arguments into either a command or one error
 * message. A table of cases feeds a single parameterised test, which compares the action for a
 * good line and the message for a bad one. Two plain tests cover what the table leaves out: the
 * values passed on with the command, and the usage and version texts. Nothing here opens a
 * document, so line numbers and search texts are checked only for being present, not for being
 * valid.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/places/command_line.h"

namespace places {
namespace {

// The error field also chooses the branch of the test. In a row with an error the action is not
// compared, so View there is only a filler.
struct ParseCase {
  const char* name;
  std::vector<std::string> arguments;
  Action action;
  std::string error;  // a part of the message; "" for a good line
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, GivesTheActionOrOneMessage) {
  const ParseCase& c = GetParam();
  ParsedCommandLine parsed = ParseCommandLine(c.arguments);
  if (c.error.empty()) {
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.command.action, c.action);
  } else {
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    // A message has to begin with the program name and stay on one line, whichever rule was
    // broken.
    EXPECT_EQ(parsed.error.rfind("docview: ", 0), 0u) << parsed.error;
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
  }
}

// Neighbouring rows mark the borders of a rule: "-1" is a colour argument but "--colour" an
// unknown option, and "--text" after "--" is no longer an option. The last argument makes the test
// names, which must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    ::testing::Values(
        ParseCase{"Nothing", {}, Action::View, ""},
        ParseCase{"ColourNumber", {"5"}, Action::View, ""},
        ParseCase{"NegativeColourIsNoOption", {"-1"}, Action::View, ""},
        ParseCase{"Text", {"--text"}, Action::Text, ""},
        ParseCase{"Cp437AloneMeansText", {"--cp437"}, Action::Text, ""},
        ParseCase{"TextOfASection", {"--text", "--section", "Intro"}, Action::Text, ""},
        ParseCase{"ValueAfterEquals", {"--line=12"}, Action::View, ""},
        ParseCase{"HelpWinsOverTheRest", {"--digest", "--help"}, Action::Help, ""},
        ParseCase{"Version", {"--version"}, Action::Version, ""},
        ParseCase{"Digest", {"--digest"}, Action::Digest, ""},
        ParseCase{"Verify", {"--verify"}, Action::Verify, ""},
        ParseCase{"AfterDoubleDashAColour", {"--", "--text"}, Action::View, ""},
        ParseCase{"Unknown", {"--colour"}, Action::View, "unknown option --colour"},
        ParseCase{"UnknownWithValue", {"--lines=3"}, Action::View, "unknown option --lines"},
        ParseCase{"MissingValue", {"--line"}, Action::View, "--line needs a value"},
        ParseCase{"ValueOnAFlag", {"--text=yes"}, Action::View, "--text takes no value"},
        ParseCase{"TwoActions", {"--digest", "--text"}, Action::View, "--digest and --text cannot be combined"},
        ParseCase{"TwoPlaces", {"--line", "3", "--find", "x"}, Action::View, "both say where to open"},
        ParseCase{"PlaceTwice", {"--line", "3", "--line", "4"}, Action::View, "--line is given twice"},
        ParseCase{"LineWithText", {"--text", "--line", "3"}, Action::View, "--line does not go with --text"},
        ParseCase{"PlaceWithDigest", {"--digest", "--find", "x"}, Action::View, "--find does not go with --digest"},
        ParseCase{"Cp437WithDigest", {"--cp437", "--digest"}, Action::View, "--cp437 goes with --text only"},
        ParseCase{"EmptySection", {"--section", ""}, Action::View, "--section needs a title"},
        ParseCase{"EmptyFind", {"--find="}, Action::View, "--find needs a text"}),
    [](const auto& info) { return std::string(info.param.name); });

// The option takes "7" and the rest stays in order. Even "x" passes, since the parser does not
// judge colour arguments, and the line is kept as text.
TEST(CommandLine, ColourArgumentsReachTheViewerAsTheyCame) {
  ParsedCommandLine parsed = ParseCommandLine({"--line", "7", "19", "x"});
  EXPECT_EQ(parsed.command.colour_arguments, (std::vector<std::string>{"19", "x"}));
  EXPECT_EQ(parsed.command.line, "7");
  EXPECT_FALSE(parsed.command.no_arguments);
  EXPECT_TRUE(ParseCommandLine({}).command.no_arguments);
}

TEST(CommandLine, UsageNamesEveryOptionAndTheStateFolder) {
  const std::string usage = UsageText("/somewhere/docview");
  for (const char* option : {"--line", "--section", "--find", "--cite", "--text", "--cp437", "--digest", "--verify",
                             "--help", "--version", "DOCVIEW_STATE", "XDG_STATE_HOME", "/somewhere/docview"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  EXPECT_EQ(VersionText().rfind("docview ", 0), 0u);
  // The bare prefix and newline are 9 characters, so the text must hold more than those.
  EXPECT_GT(VersionText().size(), std::string("docview \n").size());
}

}  // namespace
}  // namespace places

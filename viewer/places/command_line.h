// The viewer's command line. Arguments that begin with "--" are options;
// any other argument is one of the colour arguments the viewer has always
// taken (a single one is a colour scheme number, two or more are ignored).
// "--" alone ends the options.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace places {

enum class Action { View, Text, Links, Digest, Verify, Help, Version };

struct CommandLine {
  Action action = Action::View;
  bool cp437 = false;
  bool raw = false;  // standard input's escape sequences show as text
  // Where to open (at most one of them), or for --text, the one section.
  std::optional<std::string> line, section, find, cite;
  // The colour arguments; for a docview without a document of its own, an
  // optional colour scheme number and the files to show.
  std::vector<std::string> colour_arguments;
  int width = 0;  // --width: the columns Markdown from a file is filled to; 0 when not given
  bool no_arguments = false;  // none at all: in a pipe the text is written
};

struct ParsedCommandLine {
  CommandLine command;
  std::string error;  // one line for standard error; empty when the line is good
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Exit code of a bad command line.
inline constexpr int kUsageExit = 2;
// The line that follows every command-line error.
inline constexpr const char* kUsageHint = "Try 'docview --help' for the options.";
// The line a docview without a document of its own gives when no file is
// named.
inline constexpr const char* kFilesUsage = "Usage: docview [OPTION]... [COLOUR] FILE...";

// The --help text; state_folder is where reading state lives now.
std::string UsageText(const std::string& state_folder);
std::string VersionText();

}  // namespace places

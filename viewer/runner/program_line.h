// Program lines: a line of the document whose text begins with "[X" names
// a program to run. Its hidden marker holds up to two options, a ":", the
// command and a closing "]"; the rest of the line is what the reader sees.
#pragma once

#include <string>
#include <string_view>

namespace runner {

struct ProgramLine {
  std::string ProgramName;    // upper-cased; empty when the line has no command
  std::string ParameterText;  // the command after the program name, leading blanks removed
  bool NoPauseAfterRun = false;  // -P: no key is awaited after a successful run
  bool NoSwapOption = false;     // -S: the program runs without swapping the viewer out
  // False when the marker lacks its ":" or its "]": the line names nothing.
  bool HasCommand = false;
};

bool BeginsAsProgramLine(std::string_view text);

// Reads the marker of a program line's text (as GetLineText gives it with
// its markers kept).
ProgramLine ParseProgramLine(std::string_view text);

}  // namespace runner

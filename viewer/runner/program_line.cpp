/*
 * Takes apart the hidden marker of a program line, from left to right: options, colon, command,
 * closing bracket. For "[X-P:edit  a.txt]Edit" it gives NoPauseAfterRun, the program EDIT and the
 * parameters "a.txt".
 */
#include "viewer/runner/program_line.h"

#include "toolkit/toolkit.h"

namespace runner {

bool BeginsAsProgramLine(std::string_view text) { return text.starts_with("[X"); }

ProgramLine ParseProgramLine(std::string_view text) {
  ProgramLine line;
  std::size_t at = 2;  // just behind "[X"
  for (int option = 0; option < 2; ++option) {
    while (at < text.size() && text[at] == ' ') ++at;
    // Without a dash at stays put, so the second round finds the same character and changes
    // nothing.
    if (at >= text.size() || text[at] != '-') continue;
    ++at;
    if (at < text.size()) {
      char letter = text[at];
      if (letter == 'P' || letter == 'p') line.NoPauseAfterRun = true;
      if (letter == 'S' || letter == 's') line.NoSwapOption = true;
    }
    // Steps over the letter even when it is unknown, so such an option is ignored.
    ++at;
  }
  std::size_t colon = at < text.size() ? text.find(':', at) : std::string_view::npos;
  // Options already read stay set in this early return; HasCommand stays false.
  if (colon == std::string_view::npos) return line;
  std::size_t bracket = text.find(']', colon + 1);
  if (bracket == std::string_view::npos) return line;
  line.HasCommand = true;

  std::string_view command = text.substr(colon + 1, bracket - colon - 1);
  std::size_t blank = command.find(' ');
  if (blank == std::string_view::npos) {
    line.ProgramName = toolkit::UpperCase(command);
    return line;
  }
  line.ProgramName = toolkit::UpperCase(command.substr(0, blank));
  std::string_view rest = command.substr(blank + 1);
  std::size_t first = rest.find_first_not_of(' ');
  // Only leading blanks go; case and trailing blanks are kept.
  if (first != std::string_view::npos) line.ParameterText = std::string(rest.substr(first));
  return line;
}

}  // namespace runner

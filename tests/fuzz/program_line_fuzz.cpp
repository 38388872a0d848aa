// Fuzzes the program-line marker and the splitting of its parameter text:
// the program's name is upper-cased and holds no blank, the parameter text
// starts with no blank, and the parameters split into words that, quoted
// and put back together, split the same again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "tests/fuzz/quoted_words.h"
#include "viewer/runner/program_line.h"

namespace {

[[noreturn]] void Found(const std::string& what, std::string_view text) {
  std::fprintf(stderr, "%s in \"%.*s\"\n", what.c_str(), static_cast<int>(text.size()), text.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  runner::ProgramLine line = runner::ParseProgramLine(text);
  if (!line.HasCommand && !(line.ProgramName.empty() && line.ParameterText.empty())) Found("a command without its marker", text);
  for (char c : line.ProgramName) {
    if (c >= 'a' && c <= 'z') Found("a lower-case program name", text);
    if (c == ' ') Found("a blank in the program name", text);
  }
  if (line.ParameterText.starts_with(' ')) Found("parameters starting with a blank", text);
  std::string fault = fuzzing::RoundTripFault(platform::SplitParameters(line.ParameterText), platform::SplitParameters);
  if (fault.empty()) fault = fuzzing::RoundTripFault(platform::SplitParameters(text), platform::SplitParameters);
  if (!fault.empty()) Found(fault, text);
  return 0;
}

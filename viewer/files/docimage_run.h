// Running the installed docimage, the compiler of Markdown and text, as a
// child process: its own argv (never a shell), the source on its standard
// input, its standard output thrown away and its standard error (the
// diagnostics) passed on with the file's name in place of "<stdin>".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace files {

// The variable that names the docimage to run.
inline constexpr const char* kDocimageVariable = "DOCVIEW_DOCIMAGE";

// DOCVIEW_DOCIMAGE when set, else the docimage beside this program.
std::string DocimageProgram();

struct DocimageRun {
  bool built = false;  // docimage ran and ended with 0
  std::string error;  // one line when not built
};

// Runs `program arguments...` with input on its standard input. Each line
// of its standard error goes to diagnostics_fd (-1: nowhere) with "<stdin>"
// at its start replaced by name.
DocimageRun RunDocimage(const std::string& program, const std::vector<std::string>& arguments,
                        std::span<const std::uint8_t> input, const std::string& name, int diagnostics_fd);

// docimage's lines as they are passed on: "<stdin>" at the start of each
// line becomes name.
std::string NamedDiagnostics(std::string_view text, const std::string& name);

}  // namespace files

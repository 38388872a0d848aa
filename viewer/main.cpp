// docview: the document viewer. Its document is the image bound to its own
// executable. The command line and the image are read and checked before
// the terminal is touched: a bad command line ends the program with one
// line on standard error and exit code 2, a missing or broken image with
// exit code 1. Options that only print (--help, --version, --digest,
// --verify, --text) end there. Every ordinary way out of the viewer ends
// with 0.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "image/image_store.h"
#include "platform/files.h"
#include "platform/printer_channel.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "platform/terminal/terminal.h"
#include "viewer/core/digest.h"
#include "viewer/core/own_document.h"
#include "viewer/core/prompts.h"
#include "viewer/core/viewer.h"
#include "viewer/output/output_commands.h"
#include "viewer/places/command_line.h"
#include "viewer/places/edition.h"
#include "viewer/places/opening.h"
#include "viewer/places/places.h"
#include "viewer/places/state_store.h"
#include "viewer/places/text_output.h"
#include "viewer/runner/program_list.h"
#include "viewer/runner/swap_hooks.h"
#include "viewer/runner/viewer_swap_image.h"
#include "viewer/search/find_commands.h"
#include "viewer/search/search.h"

namespace {

constexpr int kCannotStart = 1;
constexpr int kOutputFailed = 1;
constexpr const char* kOwnExecutable = "/proc/self/exe";

std::string OwnProgramPath() {
  char path[4096];
  const ssize_t n = readlink(kOwnExecutable, path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// One line on standard error.
void Complain(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
}

// A reader of the output that went away ends the program quietly, as it
// ends cat: by the signal a pipe's writer gets.
void EndIfReaderWentAway(int error) {
  if (error != EPIPE) return;
  signal(SIGPIPE, SIG_DFL);
  raise(SIGPIPE);
}

// Writes text to standard output; false (with one line on standard error)
// when it cannot be written whole.
bool PrintOut(std::string_view text, const char* what) {
  if (platform::WriteAll(STDOUT_FILENO, text)) return true;
  const int error = errno;
  EndIfReaderWentAway(error);
  Complain(std::string("docview: cannot write ") + what + ": " + std::strerror(error));
  return false;
}

// Tells docimage that this program is a docview it may bind images to.
// Kept by the linker's section garbage collection too (retain), and by strip.
[[gnu::used, gnu::retain]] const char kViewerMark[] = DOCVIEW_VIEWER_MARK;

}  // namespace

int main(int argc, char** argv) {
  // A reader of the output that went away is seen as a write error, so
  // that the terminal and the reading state are looked after first.
  signal(SIGPIPE, SIG_IGN);
  const places::ParsedCommandLine parsed = places::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    Complain(parsed.error + "\n" + places::kUsageHint);
    return places::kUsageExit;
  }
  const places::CommandLine& command = parsed.command;
  const std::string state_folder = places::StateFolderFromEnvironment();
  switch (command.action) {
    case places::Action::Help:
      return PrintOut(places::UsageText(state_folder.empty() ? "(nowhere: DOCVIEW_STATE is off)" : state_folder),
                      "the help")
                 ? 0
                 : kOutputFailed;
    case places::Action::Version: return PrintOut(places::VersionText(), "the version") ? 0 : kOutputFailed;
    default: break;
  }

  viewer::LoadedDocument loaded = viewer::LoadBoundDocument(kOwnExecutable);
  if (!loaded.document) {
    Complain(std::string("docview: ") + loaded.error);
    return kCannotStart;
  }
  image::Document& document = *loaded.document;
  places::Edition edition = places::ReadEdition(document);
  if (command.action == places::Action::Verify) {
    // A classic image was checked whole when it was read; a long one is
    // read in place, so every part of it is checked now.
    const std::string fault = document.IsLong() ? document.Long()->CheckFully(platform::Sha256) : "";
    if (fault.empty()) return 0;
    Complain(std::string("docview: ") + fault);
    return kCannotStart;
  }
  if (command.action == places::Action::Digest) return PrintOut(edition.digest.Hex() + "\n", "the digest") ? 0 : kOutputFailed;

  places::StateStore store(state_folder);
  const places::Opening opening = places::ResolveOpening(command, document, edition, store);
  if (!opening.error.empty()) {
    Complain(opening.error);
    return places::kUsageExit;
  }
  // In a pipe, as a pager does, the viewer writes the text.
  if (command.action == places::Action::Text || (command.no_arguments && !isatty(STDOUT_FILENO))) {
    places::TextOptions options;
    options.cp437 = command.cp437;
    options.section = opening.section;
    viewer::DamagedLines damaged;
    if (int error = places::WriteDocumentText(STDOUT_FILENO, document, edition, options, &damaged); error != 0) {
      EndIfReaderWentAway(error);
      Complain(std::string("docview: cannot write the text: ") + std::strerror(error));
      return kOutputFailed;
    }
    // The sound lines are out; the holes are named once, at the end.
    if (damaged.Any()) {
      Complain("docview: " + damaged.Message());
      return kOutputFailed;
    }
    return 0;
  }

  std::unique_ptr<platform::TerminalPlatform> terminal;
  try {
    terminal = std::make_unique<platform::TerminalPlatform>();
  } catch (const platform::TerminalError& e) {
    Complain(std::string("docview: ") + e.what());
    return kCannotStart;
  }

  viewer::Viewer viewer(*terminal, std::move(document), command.colour_arguments);
  std::unique_ptr<platform::PrinterChannel> printer = platform::PrinterChannelFromEnvironment();
  viewer::Prompts prompts(viewer);
  output::OutputCommands output(viewer, prompts, *printer);
  output.Install(viewer.commands);
  search::Search text_search(viewer, prompts);
  text_search.Install(viewer.commands);
  search::FindCommands find(viewer, prompts);
  find.Install(viewer.commands, viewer.hooks);

  // Starting programs: the swap-out executor (its exit handler releases the
  // swap file), the runner entry bound to it through the three hooks, and X.
  platform::FileSystem files;
  platform::PosixChildProcesses children(*terminal);
  runner::SwapExecutor swap_executor(*terminal, files, children, runner::ViewerSwapImage(viewer));
  runner::SwappingRunner program_runner(files, children);
  runner::BindSwapHooks(program_runner, swap_executor);
  runner::ProgramList program_list(viewer, program_runner);
  viewer.commands.Add({"ChooseProgram", viewer::Guard::None, [&program_list] { program_list.ChooseProgram(); }});

  places::Places places(viewer, store, std::move(edition), OwnProgramPath());
  places.FindFromTop = [&find](std::string_view text) { return find.FindFromWindow(text, false); };
  places.LatestSearchText = [&find] { return find.state.FindText; };
  places.Install(opening);
  // The latest search of the previous run is there for n and N.
  find.state.FindText = places.state.Reading.search_text;

  viewer.ViewerMain();
}

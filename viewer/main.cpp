// docview: the document viewer. Its document is the image bound to its own
// executable. The image is read and checked before the terminal is touched;
// a missing or broken image ends the program with one line on standard
// error and exit code 1. Every ordinary way out of the viewer ends with 0.
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "image/image_store.h"
#include "platform/files.h"
#include "platform/printer_channel.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "viewer/core/own_document.h"
#include "viewer/core/viewer.h"
#include "viewer/find/find_commands.h"
#include "viewer/output/output_commands.h"
#include "viewer/runner/program_list.h"
#include "viewer/runner/swap_hooks.h"
#include "viewer/runner/viewer_swap_image.h"

namespace {

constexpr int kCannotStart = 1;

// Tells docimage that this program is a docview it may bind images to.
// Kept by the linker's section garbage collection too (retain), and by strip.
[[gnu::used, gnu::retain]] const char kViewerMark[] = DOCVIEW_VIEWER_MARK;

}  // namespace

int main(int argc, char** argv) {
  viewer::LoadedDocument loaded = viewer::LoadBoundDocument("/proc/self/exe");
  if (!loaded.document) {
    std::cerr << "docview: " << loaded.error << "\n";
    return kCannotStart;
  }
  std::vector<std::string> arguments(argv + 1, argv + argc);

  std::unique_ptr<platform::TerminalPlatform> terminal;
  try {
    terminal = std::make_unique<platform::TerminalPlatform>();
  } catch (const platform::TerminalError& e) {
    std::cerr << "docview: " << e.what() << "\n";
    return kCannotStart;
  }

  viewer::Viewer viewer(*terminal, std::move(*loaded.document), std::move(arguments));
  std::unique_ptr<platform::PrinterChannel> printer = platform::PrinterChannelFromEnvironment();
  output::OutputCommands output(viewer, *printer);
  output.Install(viewer.commands);
  finding::FindCommands find(viewer, output.prompts);
  find.Install(viewer.commands);

  // Starting programs: the swap-out executor (its exit handler releases the
  // swap file), the runner entry bound to it through the three hooks, and X.
  platform::FileSystem files;
  platform::PosixChildProcesses children(*terminal);
  runner::SwapExecutor swap_executor(*terminal, files, children, runner::ViewerSwapImage(viewer));
  runner::SwappingRunner program_runner(files, children);
  runner::BindSwapHooks(program_runner, swap_executor);
  runner::ProgramList program_list(viewer, program_runner);
  viewer.commands.ChooseProgram = [&program_list] { program_list.ChooseProgram(); };

  viewer.ViewerMain();
}
